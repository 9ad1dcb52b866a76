// Large zero-filled memory blocks (may exceed 64 KB).
#pragma once
#include <stdint.h>

namespace pc {

// A zero-filled block of `bytes` bytes, or null when it can't be taken.
void* AllocateZeroedBlock(uint32_t bytes);
void FreeBlock(void* block);

}  // namespace pc
