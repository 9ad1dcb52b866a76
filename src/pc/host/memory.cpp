// Real-mode memory: 640 KB of RAM, the adapter's video memory, nothing elsewhere.
#include "pc/memory.h"

#include <array>

#include "pc/host/adapter.h"
#include "pc/host/machine_state.h"
#include "pc/registers.h"

namespace pc::host {
namespace {

// Emulates the real-mode address space as one 1 MB array. An access turns segment and offset into
// a linear address, then checks that RAM or the current adapter backs it; elsewhere reads give FFh
// and writes are dropped. Words go through the byte calls, so each half is checked on its own.
constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kConventionalMemory = 0xA0000;  // 640 KB
constexpr uint8_t kFloatingBus = 0xFF;

std::array<uint8_t, kMemorySize> memory;

// The mask wraps addresses at 1 MB: FFFF:0010 adds up to 100000h and becomes 0.
uint32_t Linear(uint16_t segment, uint16_t offset) {
  return ((uint32_t{segment} << 4) + offset) & (kMemorySize - 1);
}

bool Backed(uint32_t address) {
  if (address < kConventionalMemory) return true;
  const AdapterInfo& adapter = CurrentAdapter();
  // The first test keeps the unsigned subtraction from wrapping for addresses below the adapter's
  // memory.
  return address >= adapter.memoryStart && address - adapter.memoryStart < adapter.memorySize;
}

}  // namespace

void ClearMemory() {
  memory.fill(0);
}

}  // namespace pc::host

namespace pc {

uint8_t ReadMemoryByte(uint16_t segment, uint16_t offset) {
  uint32_t address = host::Linear(segment, offset);
  return host::Backed(address) ? host::memory[address] : host::kFloatingBus;
}

void WriteMemoryByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t address = host::Linear(segment, offset);
  if (host::Backed(address)) host::memory[address] = value;
}

uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset) {
  // The cast keeps the high byte in the same segment: at offset FFFFh it comes from offset 0.
  return MakeWord(ReadMemoryByte(segment, static_cast<uint16_t>(offset + 1)),
                  ReadMemoryByte(segment, offset));
}

void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) {
  WriteMemoryByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
  WriteMemoryByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace pc
