// The DOS program's door to the BIOS and DOS interrupts, and real-mode addresses.
#pragma once
#include <stdint.h>

#include "pc/registers.h"

namespace pc::dos {

// The registers an interrupt takes and gives back. DS and ES are loaded for the call too
// (the program's own segment unless the call needs another) and come back as the handler
// left them; the program's own come back after the call whatever the handler did.
struct CpuRegisters {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
  uint16_t si;
  uint16_t di;
  uint16_t ds;
  uint16_t es;
  uint16_t flags;
};

constexpr uint16_t kCarryFlag = 0x0001;

// The segment the program runs in: code, data and stack.
inline uint16_t ProgramSegment() {
  uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// A record with every register 0 but DS and ES, which hold the program's segment.
inline CpuRegisters ProgramRegisters(uint16_t ax) {
  CpuRegisters regs = {};
  regs.ax = ax;
  regs.ds = ProgramSegment();
  regs.es = regs.ds;
  return regs;
}

inline bool Carry(const CpuRegisters& regs) {
  return (regs.flags & kCarryFlag) != 0;
}

// A real-mode address. Normalised: offset below 16.
struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};

// A pointer of the program: an address in its own segment when the high word is 0, in the far
// buffers' block when it is 1, otherwise a large block's far address with the segment in the
// high word, the offset in the low word.
FarAddress Resolve(const void* pointer);
void* Pack(FarAddress address);
FarAddress Normalise(uint32_t linear);
uint32_t Linear(FarAddress address);

// Copies, fills or compares at most 32 KB, which must not run past the end of either segment.
void FarCopy(FarAddress to, FarAddress from, uint16_t count);
void FarFill(FarAddress to, uint8_t value, uint16_t count);
bool FarSame(FarAddress left, FarAddress right, uint16_t count);

// The block of the far buffers (pc/far_memory.h), 0 while the program holds none: taken from
// DOS, zero-filled, right after the program has shrunk its own memory (false when DOS has not
// that much free), and given back as the program ends (memory_block.cpp).
extern uint16_t farBufferSegment;
bool TakeFarBuffers();
void GiveBackFarBuffers();

// DOS must forget what it has buffered of the diskettes before it next touches a file: the
// program wrote sectors through the BIOS behind its back.
void NoteBiosWrite();
// Before DOS touches a file.
void NoteDosAccess();
// After a BIOS write (CX and DX as interrupt 13h took them) that succeeded: a new boot sector
// is a new layout that DOS must take before it next touches the diskette.
void NoteSectorsWritten(uint16_t cx, uint16_t dx, FarAddress sectors);
// Tells DOS the layouts of the boot sectors written since it was last told.
void TellDosNewLayouts();

}  // namespace pc::dos

// In start.S; the record's address comes in EAX.
extern "C" {
__attribute__((regparm(1))) void Interrupt10(pc::dos::CpuRegisters* regs);
__attribute__((regparm(1))) void Interrupt11(pc::dos::CpuRegisters* regs);
__attribute__((regparm(1))) void Interrupt13(pc::dos::CpuRegisters* regs);
__attribute__((regparm(1))) void Interrupt16(pc::dos::CpuRegisters* regs);
__attribute__((regparm(1))) void Interrupt21(pc::dos::CpuRegisters* regs);
__attribute__((regparm(1))) void Interrupt2F(pc::dos::CpuRegisters* regs);
// A far call to the XMS driver at xmsEntry (offset in the low word, segment in the high word).
__attribute__((regparm(1))) void XmsDriverCall(pc::dos::CpuRegisters* regs);
extern uint32_t xmsEntry;
}
