// Interrupt 13h. The DMA controller can't move a transfer across a 64 KB page: a transfer
// that would cross one is split at the page, and the one sector that straddles it moves
// through a buffer of the program's own.
#include "pc/diskette_bios.h"

#include "pc/dos/interrupt.h"

namespace pc {

namespace {

constexpr uint32_t kDmaPage = 0x10000;

// Twice a sector: one of its halves lies within one DMA page wherever the program was loaded.
uint8_t bounceArea[2 * kSectorSize];

bool CrossesDmaPage(uint32_t linear, uint32_t bytes) {
  return bytes > 0 && (linear & (kDmaPage - 1)) + bytes > kDmaPage;
}

dos::FarAddress BounceBuffer() {
  const dos::FarAddress first = dos::Resolve(bounceArea);
  if (!CrossesDmaPage(dos::Linear(first), kSectorSize)) return first;
  return dos::Resolve(bounceArea + sizeof bounceArea / 2);
}

// One call of the BIOS with ES:BX at `place`; through the bounce buffer when `bounce` (one
// sector).
void Issue(Registers& regs, dos::FarAddress place, bool bounce) {
  const uint8_t function = HighByte(regs.ax);
  dos::FarAddress used = place;
  if (bounce) {
    used = BounceBuffer();
    if (function == kDisketteWrite) dos::FarCopy(used, place, kSectorSize);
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

  if (bounce && function == kDisketteRead && !regs.carry) dos::FarCopy(place, used, kSectorSize);
}

}  // namespace

void CallDisketteBios(Registers& regs, void* buffer) {
  const uint8_t function = HighByte(regs.ax);
  const bool transfer = function == kDisketteRead || function == kDisketteWrite;
  const uint8_t count = transfer ? LowByte(regs.ax) : 0;
  const dos::FarAddress caller = dos::Resolve(buffer);
  const uint32_t linear = dos::Linear(caller);
  if (!CrossesDmaPage(linear, static_cast<uint32_t>(count) * kSectorSize)) {
    Issue(regs, caller, false);
    return;
  }
  // The sectors wholly before the page's end, the one across it, and the rest, each in a
  // call of its own; AL comes back with the sectors moved in all.
  uint8_t moved = 0;
  Registers piece = regs;
  while (moved < count) {
    const uint32_t at = linear + moved * kSectorSize;
    const uint32_t room = (kDmaPage - (at & (kDmaPage - 1))) / kSectorSize;
    const bool straddles = room == 0;
    uint8_t sectors = straddles ? 1 : static_cast<uint8_t>(count - moved);
    if (!straddles && sectors > room) sectors = static_cast<uint8_t>(room);
    piece = regs;
    piece.ax = MakeWord(function, sectors);
    piece.cx = static_cast<uint16_t>((regs.cx & 0xFFC0) | ((regs.cx + moved) & 0x3F));
    Issue(piece, dos::Normalise(at), straddles);
    if (HighByte(piece.ax) != kDisketteOk) break;
    moved = static_cast<uint8_t>(moved + sectors);
  }
  regs = piece;
  regs.ax = MakeWord(HighByte(piece.ax), moved);
}

}  // namespace pc
