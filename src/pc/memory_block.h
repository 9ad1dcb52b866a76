// Large zero-filled memory blocks (may exceed 64 KB).
#pragma once
#include <stdint.h>

namespace pc {

// A zero-filled block of `bytes` bytes, or null when it can't be taken.
void* AllocateZeroedBlock(uint32_t bytes);
void FreeBlock(void* block);

// The place `offset` bytes into a block (offset at most its size). A block can be larger than
// one 64 KB segment, where plain pointer arithmetic wraps: step into a block only through this.
void* BlockAddress(void* block, uint32_t offset);

}  // namespace pc
