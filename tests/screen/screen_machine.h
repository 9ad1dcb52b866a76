// In-process checks of the screen layer: a fresh emulated PC and readers of its text memory.
#pragma once
#include <stdint.h>

#include <string>

#include "pc/host/model/machine.h"
#include "pc/host/model/video.h"
#include "pc/memory.h"
#include "screen/text.h"

namespace screen_test {

// A fresh machine with the given adapter, the scheme of `kind` chosen and the screen cleared.
inline void StartMachine(int16_t kind = 2, pc::host::Adapter adapter = pc::host::Adapter::kVga) {
  pc::host::Options options;
  options.adapter = adapter;
  pc::host::InitMachine(options);
  displayKind = kind;
  SelectColorScheme();
  ClearScreen();
}

inline uint16_t Cell(int row, int column) {
  return pc::ReadMemoryWord(ColorScheme.videoSegment,
                            static_cast<uint16_t>(row * 160 + column * 2));
}
inline uint8_t CharAt(int row, int column) {
  return Cell(row, column) & 0xFF;
}
inline uint8_t AttrAt(int row, int column) {
  return Cell(row, column) >> 8;
}

// The characters of `length` cells from (row, column), wrapping into the next rows.
inline std::string TextAt(int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    int cell = row * 80 + column + i;
    text += static_cast<char>(CharAt(cell / 80, cell % 80));
  }
  return text;
}

inline int CursorRow() {
  return pc::ReadMemoryByte(pc::kBiosDataSegment, 0x51);
}
inline int CursorColumn() {
  return pc::ReadMemoryByte(pc::kBiosDataSegment, 0x50);
}

}  // namespace screen_test
