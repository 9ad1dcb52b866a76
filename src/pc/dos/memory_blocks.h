// The large blocks of the DOS program as the file library and the exit see them: each in
// extended memory through the XMS driver, or in DOS memory.
#pragma once
#include <stdint.h>

#include "pc/dos/interrupt.h"
#include "pc/memory_block.h"

namespace pc {

struct MemoryBlock {
  bool used;
  uint16_t handle;   // the XMS handle, or 0 for a block in DOS memory
  uint16_t segment;  // a block in DOS memory: its segment, its bytes from offset 0
  uint32_t size;     // bytes asked for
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

// Copies between a block in extended memory and conventional memory at a linear address.
void MoveFromExtended(uint32_t to, const MemoryBlock* block, uint32_t offset, uint32_t bytes);
void MoveToExtended(MemoryBlock* block, uint32_t offset, uint32_t from, uint32_t bytes);

// Gives back every block still held, and the transfer buffer: a handle of the XMS driver that
// is not given back stays taken until the machine restarts.
void GiveBackAllBlocks();

}  // namespace pc::dos
