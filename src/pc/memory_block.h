// Large zero-filled memory blocks (may exceed 64 KB).
#pragma once
#include <stdint.h>

namespace pc {

// A block of memory of the machine's own: it may lie outside what the program can address
// (extended memory, say), so its bytes are reached only through the copies below and through
// the file library's block transfers (pc/file.h).
struct MemoryBlock;

// A zero-filled block of `bytes` bytes, or null when it can't be taken.
MemoryBlock* AllocateZeroedBlock(uint32_t bytes);
// Gives the block back; null is nothing to give back.
void FreeBlock(MemoryBlock* block);

// Copies `bytes` bytes between the block, from `offset` bytes into it, and the program's own
// memory. The range lies within the block.
void CopyFromBlock(void* to, const MemoryBlock* block, uint32_t offset, uint32_t bytes);
void CopyToBlock(MemoryBlock* block, uint32_t offset, const void* from, uint32_t bytes);
// Whether `bytes` bytes of the block from `offset` on equal those at `with` (which may lie in a
// far buffer, pc/far_memory.h). The range lies within the block.
bool BlockEquals(const MemoryBlock* block, uint32_t offset, const void* with, uint32_t bytes);

}  // namespace pc
