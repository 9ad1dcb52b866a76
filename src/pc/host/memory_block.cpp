// Large zero-filled blocks from the host heap, every block accounted for.
#include "pc/memory_block.h"

#include <cstdlib>
#include <unordered_set>

#include "pc/host/memory_blocks.h"

namespace pc {
namespace {

std::unordered_set<void*>& LiveBlocks() {
  static std::unordered_set<void*> blocks;
  return blocks;
}

host::BlockCounters counters;
uint32_t failCountdown = 0;  // 0: no failure planned

}  // namespace

void* AllocateZeroedBlock(uint32_t bytes) {
  if (failCountdown != 0 && --failCountdown == 0) {
    ++counters.refused;
    return nullptr;
  }
  // A block of 0 bytes is still a block of its own, to be given back like any other.
  void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (block == nullptr) {
    ++counters.refused;
    return nullptr;
  }
  LiveBlocks().insert(block);
  ++counters.allocations;
  ++counters.outstanding;
  return block;
}

void* BlockAddress(void* block, uint32_t offset) {
  return static_cast<uint8_t*>(block) + offset;
}

void FreeBlock(void* block) {
  if (block == nullptr) return;
  if (LiveBlocks().erase(block) == 0) {
    ++counters.badFrees;
    return;
  }
  std::free(block);
  ++counters.frees;
  --counters.outstanding;
}

namespace host {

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
