// Interrupt 13h, with the transfers that would cross a 64 KB DMA page moved through a buffer
// of the program's own.
#include "pc/diskette_bios.h"

#include "pc/dos/interrupt.h"

namespace pc {

namespace {

constexpr uint32_t kDmaPage = 0x10000;
constexpr unsigned kBounceSectors = 1;

// Twice the largest transfer it takes: one of its halves lies within one DMA page wherever
// the program was loaded.
uint8_t bounceArea[2 * kBounceSectors * kSectorSize];

bool CrossesDmaPage(uint32_t linear, uint32_t bytes) {
  return bytes > 0 && (linear & (kDmaPage - 1)) + bytes > kDmaPage;
}

dos::FarAddress BounceBuffer(uint32_t bytes) {
  const dos::FarAddress first = dos::Resolve(bounceArea);
  if (!CrossesDmaPage(dos::Linear(first), bytes)) return first;
  return dos::Resolve(bounceArea + sizeof bounceArea / 2);
}

}  // namespace

void CallDisketteBios(Registers& regs, void* buffer) {
  const uint8_t function = HighByte(regs.ax);
  const bool transfer = function == kDisketteRead || function == kDisketteWrite;
  const uint32_t bytes = transfer ? static_cast<uint32_t>(LowByte(regs.ax)) * kSectorSize : 0;
  const dos::FarAddress caller = dos::Resolve(buffer);
  dos::FarAddress used = caller;
  const bool bounce = CrossesDmaPage(dos::Linear(caller), bytes);
  if (bounce) {
    if (bytes > kBounceSectors * kSectorSize) {
      // More than the program's buffer holds: the BIOS's own answer.
      regs.ax = MakeWord(kDisketteDmaBoundary, 0);
      regs.carry = true;
      return;
    }
    used = BounceBuffer(bytes);
    if (function == kDisketteWrite) dos::FarCopy(used, caller, static_cast<uint16_t>(bytes));
  }
  if (function == kDisketteWrite) dos::NoteBiosWrite();

  dos::CpuRegisters cpu = dos::ProgramRegisters(regs.ax);
  cpu.bx = used.offset;
  cpu.cx = regs.cx;
  cpu.dx = regs.dx;
  cpu.es = used.segment;
  Interrupt13(&cpu);
  const Registers asked = regs;
  regs = {cpu.ax, cpu.bx, cpu.cx, cpu.dx, dos::Carry(cpu)};
  if (function == kDisketteWrite && !regs.carry) dos::NoteSectorsWritten(asked.cx, asked.dx, used);

  if (bounce && function == kDisketteRead && !regs.carry)
    dos::FarCopy(caller, used, static_cast<uint16_t>(bytes));
}

}  // namespace pc
