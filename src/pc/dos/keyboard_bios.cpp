// Interrupt 16h.
#include "pc/keyboard_bios.h"

#include "pc/dos/interrupt.h"

namespace pc {

// Function 0 waits for a key: AH scan code, AL character.
uint16_t ReadKeystroke() {
  dos::CpuRegisters cpu = dos::ProgramRegisters(0x0000);
  Interrupt16(&cpu);
  return cpu.ax;
}

}  // namespace pc
