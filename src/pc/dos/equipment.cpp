// Interrupt 11h.
#include "pc/equipment.h"

#include "pc/dos/interrupt.h"

namespace pc {

// Returns the equipment word that interrupt 11h leaves in AX.
uint16_t ReadEquipmentWord() {
  dos::CpuRegisters cpu = dos::ProgramRegisters(0);
  Interrupt11(&cpu);
  return cpu.ax;
}

}  // namespace pc
