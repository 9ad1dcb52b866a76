// Real-mode addresses: the program's pointers resolved to segment and offset, copies and
// fills through segment registers, and what DOS must forget after BIOS writes.
#include "pc/dos/interrupt.h"

namespace pc::dos {

namespace {

constexpr uint32_t kLinearMask = 0xFFFFF;  // addresses wrap at 1 MiB

bool dosTouchedFiles = false;   // since the last disk reset
bool biosWroteSectors = false;  // since the last disk reset

// Function 0Dh: DOS writes every buffer it holds that the program changed and forgets them all.
void ResetDisks() {
  CpuRegisters regs = ProgramRegisters(0x0D00);
  Interrupt21(&regs);
  dosTouchedFiles = false;
  biosWroteSectors = false;
}

}  // namespace

FarAddress Normalise(uint32_t linear) {
  linear &= kLinearMask;
  return {static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0x0F)};
}

uint32_t Linear(FarAddress address) {
  return ((static_cast<uint32_t>(address.segment) << 4) + address.offset) & kLinearMask;
}

FarAddress Resolve(const void* pointer) {
  const uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
  const uint16_t segment = static_cast<uint16_t>(value >> 16);
  const uint16_t offset = static_cast<uint16_t>(value & 0xFFFF);
  return Normalise(Linear({segment != 0 ? segment : ProgramSegment(), offset}));
}

void* Pack(FarAddress address) {
  const uint32_t value = (static_cast<uint32_t>(address.segment) << 16) | address.offset;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

void FarCopy(FarAddress to, FarAddress from, uint16_t count) {
  uint32_t source = from.offset;
  uint32_t target = to.offset;
  uint32_t bytes = count;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w[fromSegment], %%ds\n\t"
      "movw %w[toSegment], %%es\n\t"
      "rep movsb\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(source), "+D"(target), "+c"(bytes)
      : [fromSegment] "a"(from.segment), [toSegment] "d"(to.segment)
      : "memory");
}

void FarFill(FarAddress to, uint8_t value, uint16_t count) {
  uint32_t target = to.offset;
  uint32_t bytes = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[toSegment], %%es\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+D"(target), "+c"(bytes)
      : "a"(value), [toSegment] "d"(to.segment)
      : "memory");
}

// Before a BIOS write: what DOS still holds unwritten goes out first, so that it can't land
// later over the sectors the program writes.
void NoteBiosWrite() {
  if (dosTouchedFiles) ResetDisks();
  biosWroteSectors = true;
}

// Before DOS opens a file: the buffers it kept from before the BIOS writes are stale, and so
// is the layout of a diskette that got a new boot sector.
void NoteDosAccess() {
  if (biosWroteSectors) {
    ResetDisks();
    TellDosNewLayouts();
  }
  dosTouchedFiles = true;
}

}  // namespace pc::dos
