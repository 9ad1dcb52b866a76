// Watching the large memory blocks (pc/memory_block.h) from tests and host options.
#pragma once
#include <stdint.h>

#include "pc/memory_block.h"

namespace pc::host {

// The host's own view of `bytes` bytes of a block from `offset` on, for the file library's
// transfers (the range lies within the block).
uint8_t* BlockBytes(MemoryBlock* block, uint32_t offset, uint32_t bytes);
const uint8_t* BlockBytes(const MemoryBlock* block, uint32_t offset, uint32_t bytes);

struct BlockCounters {
  uint32_t outstanding = 0;  // taken and not yet given back
  uint32_t allocations = 0;  // blocks handed out
  uint32_t frees = 0;        // blocks given back
  uint32_t refused = 0;      // requests answered with null
  uint32_t badFrees = 0;     // a block given back twice, or never handed out (ignored)
};

BlockCounters GetBlockCounters();

// Clears the counters (blocks still held stay valid and can be given back later).
void ClearBlockCounters();

// The `nth` request from now (1 = the next) is answered with null; 0 cancels.
void FailAllocation(uint32_t nth);

}  // namespace pc::host
