// Real-mode memory by segment and offset (segment * 16 + offset, wrapping at 1 MiB).
#pragma once
#include <stdint.h>

namespace pc {

uint8_t ReadMemoryByte(uint16_t segment, uint16_t offset);
void WriteMemoryByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset);  // little-endian
void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value);

// BIOS data area.
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBdaDisketteStatus = 0x0041;  // byte: status of the last diskette operation
constexpr uint16_t kBdaVideoMode = 0x0049;       // byte: current video mode
constexpr uint16_t kBdaCursorShape = 0x0060;     // word: start line (high), end line (low)

// Video memory segments.
constexpr uint16_t kColorTextSegment = 0xB800;
constexpr uint16_t kMonoTextSegment = 0xB000;
constexpr uint16_t kHerculesPage1Segment = 0xB400;
constexpr uint16_t kEgaGraphicsSegment = 0xA000;

}  // namespace pc
