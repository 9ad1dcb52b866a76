// Real-mode memory: 640 KB of RAM, the adapter's video memory, nothing elsewhere.
#include "pc/memory.h"

#include <array>

#include "pc/host/model/adapter.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/machine_state.h"
#include "pc/registers.h"

namespace pc::host {
namespace {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kConventionalMemory = 0xA0000;  // 640 KB
constexpr uint8_t kFloatingBus = 0xFF;

std::array<uint8_t, kMemorySize> memory;
// Where the adapter's video memory lies; set when the machine is built.
uint32_t videoStart = 0;
uint32_t videoSize = 0;
// Anything written since the memory was last cleared (it starts out zero).
bool written = false;

uint32_t Linear(uint16_t segment, uint16_t offset) {
  return ((uint32_t{segment} << 4) + offset) & (kMemorySize - 1);
}

bool Backed(uint32_t address) {
  return address < kConventionalMemory || address - videoStart < videoSize;
}

bool InVideoMemory(uint32_t address) {
  return address - videoStart < videoSize;
}

// Both bytes of the word at segment:offset (linear `address`) are in memory that is there,
// one after the other: no wrap of the offset or of the address space between them.
bool WordInPlace(uint16_t offset, uint32_t address) {
  return offset != 0xFFFF && address + 1 < kMemorySize && Backed(address) && Backed(address + 1);
}

}  // namespace

void ClearMemory() {
  // Memory never written stays untouched: neither the time to clear it nor the pages are spent.
  if (written) memory.fill(0);
  written = false;
  const AdapterInfo& adapter = CurrentAdapter();
  videoStart = adapter.memoryStart;
  videoSize = adapter.memorySize;
}

}  // namespace pc::host

namespace pc {

uint8_t ReadMemoryByte(uint16_t segment, uint16_t offset) {
  uint32_t address = host::Linear(segment, offset);
  return host::Backed(address) ? host::memory[address] : host::kFloatingBus;
}

void WriteMemoryByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t address = host::Linear(segment, offset);
  if (host::InVideoMemory(address)) host::NoteBeforeScreenChange();
  if (host::Backed(address)) {
    host::memory[address] = value;
    host::written = true;
  }
}

uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset) {
  uint32_t address = host::Linear(segment, offset);
  // The common case at once.
  if (host::WordInPlace(offset, address))
    return MakeWord(host::memory[address + 1], host::memory[address]);
  return MakeWord(ReadMemoryByte(segment, static_cast<uint16_t>(offset + 1)),
                  ReadMemoryByte(segment, offset));
}

void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) {
  uint32_t address = host::Linear(segment, offset);
  if (host::InVideoMemory(address)) host::NoteBeforeScreenChange();
  if (host::WordInPlace(offset, address)) {
    host::memory[address] = static_cast<uint8_t>(value & 0xFF);
    host::memory[address + 1] = static_cast<uint8_t>(value >> 8);
    host::written = true;
    return;
  }
  WriteMemoryByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
  WriteMemoryByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace pc
