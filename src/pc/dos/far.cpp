// Real-mode addresses: the program's pointers resolved to segment and offset (the far buffers'
// among them), copies, fills and comparisons through segment registers, and what DOS must forget
// after BIOS writes.
#include "pc/dos/interrupt.h"
#include "pc/far_memory.h"

namespace pc::dos {

namespace {

constexpr uint32_t kLinearMask = 0xFFFFF;  // addresses wrap at 1 MiB

// The linker puts the far buffers from 10000h on, so that a pointer to one shows segment 0001h
// in its high word: the interrupt vectors, where no buffer of the program's can lie.
constexpr uint16_t kFarBufferTag = 0x0001;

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

uint16_t farBufferSegment = 0;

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
  if (segment == kFarBufferTag) return Normalise(Linear({farBufferSegment, offset}));
  return Normalise(Linear({segment != 0 ? segment : ProgramSegment(), offset}));
}

void* Pack(FarAddress address) {
  const uint32_t value = (static_cast<uint32_t>(address.segment) << 16) | address.offset;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

// Four bytes a step, then the rest one at a time. DS holds the source's segment meanwhile, so
// every operand is in a register.
void FarCopy(FarAddress to, FarAddress from, uint16_t count) {
  uint32_t source = from.offset;
  uint32_t target = to.offset;
  uint32_t bytes = count;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w[fromSegment], %%ds\n\t"
      "movw %w[toSegment], %%es\n\t"
      "movl %%ecx, %%ebx\n\t"
      "shrl $2, %%ecx\n\t"
      "rep movsl\n\t"
      "movl %%ebx, %%ecx\n\t"
      "andl $3, %%ecx\n\t"
      "rep movsb\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(source), "+D"(target), "+c"(bytes)
      : [fromSegment] "a"(from.segment), [toSegment] "d"(to.segment)
      : "ebx", "memory");
}

bool FarSame(FarAddress left, FarAddress right, uint16_t count) {
  uint32_t source = left.offset;
  uint32_t target = right.offset;
  uint32_t bytes = count;
  uint16_t segment = left.segment;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w[leftSegment], %%ds\n\t"
      "movw %w[rightSegment], %%es\n\t"
      "movl %%ecx, %%ebx\n\t"
      "shrl $2, %%ecx\n\t"
      "cmpl %%ecx, %%ecx\n\t"  // equal so far, should there be no whole word to compare
      "repe cmpsl\n\t"
      "jne 1f\n\t"
      "movl %%ebx, %%ecx\n\t"
      "andl $3, %%ecx\n\t"
      "cmpl %%ecx, %%ecx\n\t"
      "repe cmpsb\n"
      "1:\n\t"
      "sete %%al\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(source), "+D"(target), "+c"(bytes), [leftSegment] "+a"(segment)
      : [rightSegment] "d"(right.segment)
      : "ebx", "memory", "cc");
  return (segment & 0xFF) != 0;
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

namespace pc {

void FarMove(void* to, const void* from, uint16_t bytes) {
  dos::FarCopy(dos::Resolve(to), dos::Resolve(from), bytes);
}

void FarSet(void* to, uint8_t value, uint16_t bytes) {
  dos::FarFill(dos::Resolve(to), value, bytes);
}

bool FarEqual(const void* left, const void* right, uint16_t bytes) {
  return dos::FarSame(dos::Resolve(left), dos::Resolve(right), bytes);
}

}  // namespace pc
