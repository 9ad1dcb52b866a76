// The large blocks of the DOS program as the file library and the exit see them: each in
// extended memory through the XMS driver, or in DOS memory.
#pragma once
#include <stdint.h>

#include "pc/dos/interrupt.h"
#include "pc/memory_block.h"

namespace pc {

// A record of 0s is free.
struct MemoryBlock {
  uint16_t handle;   // the XMS handle, or 0 for a block in DOS memory
  uint16_t segment;  // a block in DOS memory: its segment, its bytes from offset 0
};

}  // namespace pc

namespace pc::dos {

// The bytes one move through the transfer buffer takes at most (a block in extended memory is
// read and written through it).
constexpr uint16_t kTransferBytes = 0x8000;

inline bool InExtendedMemory(const MemoryBlock* block) {
  return block->handle != 0;
}

// The transfer buffer, held while a block in extended memory exists.
FarAddress TransferBuffer();

// Copies `bytes` bytes between the block in extended memory with the XMS handle, from `offset`
// bytes into it, and conventional memory at a linear address: into the block when `toBlock`.
void MoveExtended(uint16_t handle, uint32_t offset, uint32_t linear, uint32_t bytes, bool toBlock);

// Gives back every block still held, and the transfer buffer: a handle of the XMS driver that
// is not given back stays taken until the machine restarts.
void GiveBackAllBlocks();

}  // namespace pc::dos
