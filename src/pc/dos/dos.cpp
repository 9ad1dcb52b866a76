// Interrupt 21h: version and exit.
#include "pc/dos.h"

#include "pc/dos/interrupt.h"
#include "pc/dos/memory_blocks.h"

namespace pc {

uint16_t DosGetVersion() {
  dos::CpuRegisters cpu = dos::ProgramRegisters(0x3000);
  Interrupt21(&cpu);
  return cpu.ax;
}

void DosExit(uint8_t status) {
  // Whatever path led here, no block outlives the program.
  dos::GiveBackAllBlocks();
  // DOS goes on with the diskettes: it must know what the program wrote behind its back.
  dos::NoteDosAccess();
  dos::GiveBackFarBuffers();
  dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(0x4C, status));
  Interrupt21(&cpu);
  for (;;) {
  }
}

}  // namespace pc
