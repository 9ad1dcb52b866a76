// Large blocks: in extended memory through the XMS driver when there is one and it has room,
// otherwise in DOS memory (functions 48h and 49h). A block pointer is one of the records below.
//
// A block in extended memory is reached only through the driver's moves (function 0Bh), which
// copy between it and conventional memory. The file library reads and writes such a block
// through a transfer buffer in DOS memory, taken with the first block in extended memory and
// given back with the last, so that the program's own segment doesn't grow for it.
#include "pc/memory_block.h"

#include "pc/dos/interrupt.h"
#include "pc/dos/memory_blocks.h"

// From the linker script: the far buffers' paragraphs.
extern "C" char __far_paragraphs[];

namespace pc {

namespace {

constexpr uint32_t kParagraph = 16;
constexpr uint32_t kMaximumParagraphs = 0xFFFF;
constexpr uint16_t kPiece = 0x8000;  // the most one far copy, fill or driver move takes
constexpr uint32_t kKilobyte = 1024;
constexpr int kMaxBlocks = 24;

// Interrupt 2Fh: is an XMS driver there (AL = 80h), and its entry (ES:BX).
constexpr uint16_t kXmsInstalled = 0x4300;
constexpr uint8_t kXmsPresent = 0x80;
constexpr uint16_t kXmsEntry = 0x4310;
// The driver's functions (AH), each answering AX = 1 when done, 0 with the error in BL.
constexpr uint8_t kXmsQueryFree = 0x08;  // AX: largest free block in KB, DX: all free KB
constexpr uint8_t kXmsAllocate = 0x09;   // DX: KB; DX: the handle
constexpr uint8_t kXmsFree = 0x0A;       // DX: the handle
constexpr uint8_t kXmsMove = 0x0B;       // DS:SI: the move's record

// Function 0Bh's record. A handle of 0 stands for conventional memory, the offset then being a
// real-mode address (segment in the high word). The length must be even.
struct XmsMoveRecord {
  uint32_t length;
  uint16_t sourceHandle;
  uint32_t sourceOffset;
  uint16_t targetHandle;
  uint32_t targetOffset;
} __attribute__((packed));

MemoryBlock blocks[kMaxBlocks];
bool xmsChecked = false;
bool xmsPresent = false;
uint16_t transferSegment = 0;  // 0 while no block lies in extended memory
int extendedBlocks = 0;

uint16_t DosAllocate(uint32_t paragraphs) {
  if (paragraphs > kMaximumParagraphs) return 0;
  dos::CpuRegisters cpu = dos::ProgramRegisters(0x4800);
  cpu.bx = static_cast<uint16_t>(paragraphs);
  Interrupt21(&cpu);
  return dos::Carry(cpu) ? 0 : cpu.ax;
}

void DosFree(uint16_t segment) {
  dos::CpuRegisters cpu = dos::ProgramRegisters(0x4900);
  cpu.es = segment;
  Interrupt21(&cpu);
}

void FillLinear(uint32_t target, uint32_t bytes) {
  for (uint32_t done = 0; done < bytes;) {
    const uint32_t rest = bytes - done;
    const uint16_t piece = rest < kPiece ? static_cast<uint16_t>(rest) : kPiece;
    dos::FarFill(dos::Normalise(target + done), 0, piece);
    done += piece;
  }
}

// Copies in pieces that a far copy takes from normalised addresses.
void CopyLinear(uint32_t target, uint32_t source, uint32_t bytes) {
  for (uint32_t done = 0; done < bytes;) {
    const uint32_t rest = bytes - done;
    const uint16_t piece = rest < kPiece ? static_cast<uint16_t>(rest) : kPiece;
    dos::FarCopy(dos::Normalise(target + done), dos::Normalise(source + done), piece);
    done += piece;
  }
}

uint32_t LinearOf(const MemoryBlock* block, uint32_t offset) {
  return dos::Linear({block->segment, 0}) + offset;
}

// The driver's function with DX; true when it answers AX = 1.
bool Xms(uint8_t function, uint16_t& dx) {
  dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(function, 0));
  cpu.dx = dx;
  XmsDriverCall(&cpu);
  dx = cpu.dx;
  return cpu.ax == 1;
}

bool XmsThere() {
  if (xmsChecked) return xmsPresent;
  xmsChecked = true;
  dos::CpuRegisters cpu = dos::ProgramRegisters(kXmsInstalled);
  Interrupt2F(&cpu);
  if (LowByte(cpu.ax) != kXmsPresent) return false;
  cpu = dos::ProgramRegisters(kXmsEntry);
  Interrupt2F(&cpu);
  xmsEntry = (static_cast<uint32_t>(cpu.es) << 16) | cpu.bx;
  xmsPresent = true;
  return true;
}

// Function 0Bh: `length` bytes (even) between the block with the handle, from `offset` on, and
// conventional memory at a linear address; into the block when `toBlock`.
void XmsMove(uint32_t length, bool toBlock, uint16_t handle, uint32_t offset, uint32_t linear) {
  const dos::FarAddress at = dos::Normalise(linear);
  const uint32_t memory = (static_cast<uint32_t>(at.segment) << 16) | at.offset;
  XmsMoveRecord move = {length, 0, memory, handle, offset};
  if (!toBlock) move = {length, handle, offset, 0, memory};
  const dos::FarAddress record = dos::Resolve(&move);
  dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(kXmsMove, 0));
  cpu.ds = record.segment;
  cpu.si = record.offset;
  XmsDriverCall(&cpu);
}

// A block in extended memory of `bytes` bytes and one to spare, zero-filled; false when the
// driver has no room for it or the transfer buffer can't be had.
bool TakeExtended(MemoryBlock& block, uint32_t bytes) {
  if (!XmsThere()) return false;
  const uint32_t kilobytes = (bytes + 1 + kKilobyte - 1) / kKilobyte;
  dos::CpuRegisters cpu = dos::ProgramRegisters(MakeWord(kXmsQueryFree, 0));
  XmsDriverCall(&cpu);
  if (kilobytes > cpu.ax) return false;  // the largest free block
  if (transferSegment == 0) {
    transferSegment = DosAllocate(dos::kTransferBytes / kParagraph);
    if (transferSegment == 0) return false;
  }
  uint16_t handle = static_cast<uint16_t>(kilobytes);
  if (!Xms(kXmsAllocate, handle)) {
    if (extendedBlocks == 0) {
      DosFree(transferSegment);
      transferSegment = 0;
    }
    return false;
  }
  block.handle = handle;
  ++extendedBlocks;
  // The block is filled from the transfer buffer, zeroed for it.
  const uint32_t zeros = dos::Linear({transferSegment, 0});
  FillLinear(zeros, dos::kTransferBytes);
  const uint32_t size = kilobytes * kKilobyte;
  for (uint32_t done = 0; done < size;) {
    const uint32_t rest = size - done;
    const uint32_t piece = rest < dos::kTransferBytes ? rest : dos::kTransferBytes;
    XmsMove(piece, true, handle, done, zeros);
    done += piece;
  }
  return true;
}

bool TakeConventional(MemoryBlock& block, uint32_t bytes) {
  // A block of 0 bytes is still a block of its own, to be given back like any other.
  const uint32_t paragraphs = bytes == 0 ? 1 : bytes / kParagraph + (bytes % kParagraph != 0);
  block.segment = DosAllocate(paragraphs);
  if (block.segment == 0) return false;
  FillLinear(LinearOf(&block, 0), paragraphs * kParagraph);
  return true;
}

bool Used(const MemoryBlock& block) {
  return block.handle != 0 || block.segment != 0;
}

bool Held(const MemoryBlock* block) {
  for (const MemoryBlock& candidate : blocks)
    if (&candidate == block) return Used(candidate);
  return false;
}

}  // namespace

MemoryBlock* AllocateZeroedBlock(uint32_t bytes) {
  MemoryBlock* block = nullptr;
  for (MemoryBlock& candidate : blocks)
    if (!Used(candidate) && block == nullptr) block = &candidate;
  if (block == nullptr) return nullptr;
  if (!TakeExtended(*block, bytes) && !TakeConventional(*block, bytes)) return nullptr;
  return block;
}

void FreeBlock(MemoryBlock* block) {
  if (!Held(block)) return;
  if (dos::InExtendedMemory(block)) {
    uint16_t handle = block->handle;
    Xms(kXmsFree, handle);
    if (--extendedBlocks == 0) {
      DosFree(transferSegment);
      transferSegment = 0;
    }
  } else {
    DosFree(block->segment);
  }
  *block = MemoryBlock{};
}

void CopyFromBlock(void* to, const MemoryBlock* block, uint32_t offset, uint32_t bytes) {
  const uint32_t target = dos::Linear(dos::Resolve(to));
  if (dos::InExtendedMemory(block))
    dos::MoveExtended(block->handle, offset, target, bytes, false);
  else
    CopyLinear(target, LinearOf(block, offset), bytes);
}

void CopyToBlock(MemoryBlock* block, uint32_t offset, const void* from, uint32_t bytes) {
  const uint32_t source = dos::Linear(dos::Resolve(from));
  if (dos::InExtendedMemory(block))
    dos::MoveExtended(block->handle, offset, source, bytes, true);
  else
    CopyLinear(LinearOf(block, offset), source, bytes);
}

// A block in extended memory is compared a piece at a time through the transfer buffer, which
// no file transfer uses meanwhile; one in DOS memory in place.
bool BlockEquals(const MemoryBlock* block, uint32_t offset, const void* with, uint32_t bytes) {
  const uint32_t other = dos::Linear(dos::Resolve(with));
  const bool extended = dos::InExtendedMemory(block);
  for (uint32_t done = 0; done < bytes;) {
    const uint32_t rest = bytes - done;
    const uint16_t piece = rest < kPiece ? static_cast<uint16_t>(rest) : kPiece;
    const uint32_t mine =
        extended ? dos::Linear(dos::TransferBuffer()) : LinearOf(block, offset + done);
    if (extended) dos::MoveExtended(block->handle, offset + done, mine, piece, false);
    if (!dos::FarSame(dos::Normalise(mine), dos::Normalise(other + done), piece)) return false;
    done += piece;
  }
  return true;
}

}  // namespace pc

namespace pc::dos {

FarAddress TransferBuffer() {
  return {transferSegment, 0};
}

void MoveExtended(uint16_t handle, uint32_t offset, uint32_t linear, uint32_t bytes, bool toBlock) {
  uint8_t word[2];
  for (uint32_t done = 0; done < bytes;) {
    const uint32_t rest = bytes - done;
    uint32_t piece = (rest < kPiece ? rest : kPiece) & ~1u;
    uint32_t memory = linear + done;
    const bool single = piece == 0;
    if (single) {
      // The driver moves even lengths only: the last byte of an odd count goes through a word
      // of the block (every block has a byte to spare), read first and written back whole.
      memory = Linear(Resolve(word));
      if (toBlock) {
        XmsMove(2, false, handle, offset + done, memory);
        FarCopy(Resolve(word), Normalise(linear + done), 1);
      }
      piece = 2;
    }
    XmsMove(piece, toBlock, handle, offset + done, memory);
    if (single && !toBlock) FarCopy(Normalise(linear + done), Resolve(word), 1);
    done += piece;
  }
}

void GiveBackAllBlocks() {
  for (MemoryBlock& block : blocks) FreeBlock(&block);
}

bool TakeFarBuffers() {
  const uint16_t paragraphs = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__far_paragraphs));
  if (paragraphs == 0) return true;
  farBufferSegment = DosAllocate(paragraphs);
  if (farBufferSegment == 0) return false;
  FillLinear(Linear({farBufferSegment, 0}), paragraphs * kParagraph);
  return true;
}

void GiveBackFarBuffers() {
  if (farBufferSegment == 0) return;
  DosFree(farBufferSegment);
  farBufferSegment = 0;
}

}  // namespace pc::dos
