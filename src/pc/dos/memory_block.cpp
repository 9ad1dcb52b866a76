// Large blocks in DOS memory (functions 48h and 49h), reached through their segments. A block
// pointer is the block's far address: segment in the high word, offset 0 in the low word.
#include "pc/memory_block.h"

#include "pc/dos/interrupt.h"

namespace pc {

namespace {

constexpr uint32_t kParagraph = 16;
constexpr uint32_t kMaximumParagraphs = 0xFFFF;
constexpr uint16_t kPiece = 0x8000;  // the most one far copy or fill moves

uint32_t LinearOf(const MemoryBlock* block, uint32_t offset) {
  return dos::Linear(dos::Resolve(block)) + offset;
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

}  // namespace

MemoryBlock* AllocateZeroedBlock(uint32_t bytes) {
  // A block of 0 bytes is still a block of its own, to be given back like any other.
  const uint32_t paragraphs = bytes == 0 ? 1 : bytes / kParagraph + (bytes % kParagraph != 0);
  if (paragraphs > kMaximumParagraphs) return nullptr;
  dos::CpuRegisters cpu = dos::ProgramRegisters(0x4800);
  cpu.bx = static_cast<uint16_t>(paragraphs);
  Interrupt21(&cpu);
  if (dos::Carry(cpu)) return nullptr;

  const dos::FarAddress block = {cpu.ax, 0};
  const uint32_t size = paragraphs * kParagraph;
  for (uint32_t done = 0; done < size;) {
    const uint32_t rest = size - done;
    const uint16_t piece = rest < kPiece ? static_cast<uint16_t>(rest) : kPiece;
    dos::FarFill(dos::Normalise(dos::Linear(block) + done), 0, piece);
    done += piece;
  }
  return static_cast<MemoryBlock*>(dos::Pack(block));
}

void FreeBlock(MemoryBlock* block) {
  // Only a block's own address, with its segment in the high word, goes back to DOS.
  const uint16_t segment = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(block) >> 16);
  if (segment == 0) return;
  dos::CpuRegisters cpu = dos::ProgramRegisters(0x4900);
  cpu.es = segment;
  Interrupt21(&cpu);
}

void CopyFromBlock(void* to, const MemoryBlock* block, uint32_t offset, uint32_t bytes) {
  CopyLinear(dos::Linear(dos::Resolve(to)), LinearOf(block, offset), bytes);
}

void CopyToBlock(MemoryBlock* block, uint32_t offset, const void* from, uint32_t bytes) {
  CopyLinear(LinearOf(block, offset), dos::Linear(dos::Resolve(from)), bytes);
}

}  // namespace pc
