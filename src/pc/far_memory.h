// The program's large buffers, which may lie outside the memory it addresses itself.
#pragma once
#include <stdint.h>

// FAR_BUFFER marks a zero-filled buffer that the program never reads or writes directly. In the
// DOS program such buffers lie in one block taken from DOS when it starts, outside its 64 KB
// segment, and given back when it ends; elsewhere they are ordinary arrays. A pointer into a far
// buffer may be moved within it like any other, handed to the services that take a buffer (the
// diskette BIOS's ES:BX, the block copies of pc/memory_block.h) and to the calls below, but it
// is never dereferenced.
#if defined(DISKTWIN_REAL_MODE)
#define FAR_BUFFER __attribute__((section(".far")))
#else
#define FAR_BUFFER
#endif

namespace pc {

// Each place may lie in a far buffer or in the program's own memory; ranges don't overlap.
void FarMove(void* to, const void* from, uint16_t bytes);
void FarSet(void* to, uint8_t value, uint16_t bytes);
bool FarEqual(const void* left, const void* right, uint16_t bytes);

}  // namespace pc
