// Real-mode memory through the FS register, a byte at a time at its normalised address.
#include "pc/memory.h"

#include "pc/dos/interrupt.h"

namespace pc {

namespace {

// The sum is made on the linear address, so a word at offset FFFFh doesn't wrap within its
// segment: 1234:FFFF with `after` 1 is linear 22340h, normalised 2234:0000.
dos::FarAddress At(uint16_t segment, uint16_t offset, uint32_t after) {
  return dos::Normalise(dos::Linear({segment, offset}) + after);
}

uint8_t ReadByteAt(dos::FarAddress address) {
  uint8_t value;
  // Load and access are one asm statement, so no other code comes between them to change FS; the
  // offset is widened because the address register is a 32-bit one.
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(address.segment), "r"(static_cast<uint32_t>(address.offset))
               : "memory");
  return value;
}

void WriteByteAt(dos::FarAddress address, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(address.segment), "r"(static_cast<uint32_t>(address.offset)), "q"(value)
               : "memory");
}

}  // namespace

uint8_t ReadMemoryByte(uint16_t segment, uint16_t offset) {
  return ReadByteAt(At(segment, offset, 0));
}

void WriteMemoryByte(uint16_t segment, uint16_t offset, uint8_t value) {
  WriteByteAt(At(segment, offset, 0), value);
}

uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset) {
  // The high byte lies at the higher address, as the processor stores words.
  return MakeWord(ReadByteAt(At(segment, offset, 1)), ReadByteAt(At(segment, offset, 0)));
}

void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) {
  WriteByteAt(At(segment, offset, 0), LowByte(value));
  WriteByteAt(At(segment, offset, 1), HighByte(value));
}

}  // namespace pc
