// Large zero-filled blocks from the host heap, every block accounted for.
#include "pc/memory_block.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "pc/host/model/memory_blocks.h"

namespace pc {

struct MemoryBlock {
  uint8_t* bytes;
  uint32_t size;
};

namespace {

std::unordered_set<MemoryBlock*>& LiveBlocks() {
  static std::unordered_set<MemoryBlock*> blocks;
  return blocks;
}

host::BlockCounters counters;
uint32_t failCountdown = 0;  // 0: no failure planned

// A range outside the block is the caller's fault, which no caller can be allowed to get away
// with: it would read or write whatever lies beyond.
void CheckRange(const MemoryBlock* block, uint32_t offset, uint32_t bytes) {
  if (block == nullptr || offset > block->size || bytes > block->size - offset) {
    std::fprintf(stderr, "disktwin: %u bytes at %u lie outside a block of %u\n", bytes, offset,
                 block != nullptr ? block->size : 0);
    std::abort();
  }
}

}  // namespace

MemoryBlock* AllocateZeroedBlock(uint32_t bytes) {
  if (failCountdown != 0 && --failCountdown == 0) {
    ++counters.refused;
    return nullptr;
  }
  // A block of 0 bytes is still a block of its own, to be given back like any other.
  auto* storage = static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1));
  auto* block = storage != nullptr ? new (std::nothrow) MemoryBlock{storage, bytes} : nullptr;
  if (block == nullptr) {
    std::free(storage);
    ++counters.refused;
    return nullptr;
  }
  LiveBlocks().insert(block);
  ++counters.allocations;
  ++counters.outstanding;
  return block;
}

void FreeBlock(MemoryBlock* block) {
  if (block == nullptr) return;
  if (LiveBlocks().erase(block) == 0) {
    ++counters.badFrees;
    return;
  }
  std::free(block->bytes);
  delete block;
  ++counters.frees;
  --counters.outstanding;
}

void CopyFromBlock(void* to, const MemoryBlock* block, uint32_t offset, uint32_t bytes) {
  CheckRange(block, offset, bytes);
  if (bytes > 0) std::memcpy(to, block->bytes + offset, bytes);
}

void CopyToBlock(MemoryBlock* block, uint32_t offset, const void* from, uint32_t bytes) {
  CheckRange(block, offset, bytes);
  if (bytes > 0) std::memcpy(block->bytes + offset, from, bytes);
}

bool BlockEquals(const MemoryBlock* block, uint32_t offset, const void* with, uint32_t bytes) {
  CheckRange(block, offset, bytes);
  return bytes == 0 || std::memcmp(block->bytes + offset, with, bytes) == 0;
}

namespace host {

uint8_t* BlockBytes(MemoryBlock* block, uint32_t offset, uint32_t bytes) {
  CheckRange(block, offset, bytes);
  return block->bytes + offset;
}

const uint8_t* BlockBytes(const MemoryBlock* block, uint32_t offset, uint32_t bytes) {
  CheckRange(block, offset, bytes);
  return block->bytes + offset;
}

BlockCounters GetBlockCounters() {
  return counters;
}

void ClearBlockCounters() {
  counters = BlockCounters{};
  counters.outstanding = static_cast<uint32_t>(LiveBlocks().size());
}

void FailAllocation(uint32_t nth) {
  failCountdown = nth;
}

}  // namespace host
}  // namespace pc
