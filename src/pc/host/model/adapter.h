// The display adapters the emulated PC can have, as constant records.
#pragma once
#include <stdint.h>

#include "pc/host/program/options.h"

namespace pc::host {

enum class SequencerPort {
  kAbsent,     // no sequencer: the port floats and reads FFh
  kWriteOnly,  // EGA: the index register takes writes but reads FFh
  kReadBack,   // VGA: the index register reads back what was written
};

struct AdapterInfo {
  Adapter adapter;
  bool monochromeDisplay;
  uint32_t modes;          // bit n set: video mode n can be set
  uint8_t startMode;       // the mode the BIOS leaves at power-on
  uint8_t equipmentVideo;  // initial video mode field of the equipment word (bits 4-5)
  uint32_t memoryStart;    // linear address of the adapter's video memory
  uint32_t memorySize;     // bytes, from memoryStart
  SequencerPort sequencer;
  uint8_t displayCode;  // answer of the display combination function; 0: not supported
};

constexpr uint32_t ModeBit(uint8_t mode) {
  return uint32_t{1} << mode;
}

constexpr uint32_t kColorTextModes = ModeBit(0) | ModeBit(1) | ModeBit(2) | ModeBit(3);

constexpr AdapterInfo kAdapters[] = {
    {Adapter::kVga, false, kColorTextModes | ModeBit(7) | ModeBit(0x0E), 3, 2, 0xA0000, 0x20000,
     SequencerPort::kReadBack, 0x08},
    {Adapter::kVgaMono, true, kColorTextModes | ModeBit(7) | ModeBit(0x0E), 7, 3, 0xA0000, 0x20000,
     SequencerPort::kReadBack, 0x07},
    {Adapter::kEga, false, kColorTextModes | ModeBit(0x0E), 3, 2, 0xA0000, 0x20000,
     SequencerPort::kWriteOnly, 0},
    {Adapter::kCga, false, kColorTextModes, 3, 2, 0xB8000, 0x4000, SequencerPort::kAbsent, 0},
    {Adapter::kHercules, true, ModeBit(7), 7, 3, 0xB0000, 0x10000, SequencerPort::kAbsent, 0},
    {Adapter::kMda, true, ModeBit(7), 7, 3, 0xB0000, 0x1000, SequencerPort::kAbsent, 0},
};

const AdapterInfo& AdapterRecord(Adapter adapter);

// The adapter of the machine built by InitMachine.
const AdapterInfo& CurrentAdapter();

}  // namespace pc::host
