// Interrupt 10h.
#include "pc/video_bios.h"

#include "pc/dos/interrupt.h"

namespace pc {

// Passes AX through DX to the interrupt, then replaces all of regs with the results, carry
// included.
void CallVideoBios(Registers& regs) {
  dos::CpuRegisters cpu = dos::ProgramRegisters(regs.ax);
  cpu.bx = regs.bx;
  cpu.cx = regs.cx;
  cpu.dx = regs.dx;
  Interrupt10(&cpu);
  regs = {cpu.ax, cpu.bx, cpu.cx, cpu.dx, dos::Carry(cpu)};
}

}  // namespace pc
