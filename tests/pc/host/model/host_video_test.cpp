// The video BIOS model, memory and ports of each adapter, driven in-process.
#include <gtest/gtest.h>

#include "pc/equipment.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/video.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/video_bios.h"

namespace {

using pc::host::Adapter;

// Starts a fresh machine with only the adapter changed from the default options. Loops call it
// once per case, and the cases rely on the restart: the bell count, for example, must be back at 0
// after a case that rang it.
void Build(Adapter adapter) {
  pc::host::Options options;
  options.adapter = adapter;
  pc::host::InitMachine(options);
}

// Loads AX from the function number and AL, runs the BIOS call, and hands back the registers as
// the call left them, so a caller can read answers as well as send requests.
pc::Registers Video(uint8_t ah, uint8_t al, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Registers regs{pc::MakeWord(ah, al), bx, cx, dx, false};
  pc::CallVideoBios(regs);
  return regs;
}

uint8_t Mode() {
  return pc::ReadMemoryByte(pc::kBiosDataSegment, pc::kBdaVideoMode);
}
uint16_t Shape() {
  return pc::ReadMemoryWord(pc::kBiosDataSegment, pc::kBdaCursorShape);
}
// Assumes 80 columns of two bytes each in the colour text segment: row 24, column 79 is offset 24
// * 160 + 79 * 2 = 3998. The offset is wrong for 40-column modes and the segment is wrong for mode
// 7, so tests of those read memory directly.
uint16_t Cell(int row, int col) {
  return pc::ReadMemoryWord(pc::kColorTextSegment, static_cast<uint16_t>(row * 160 + col * 2));
}
void PutCell(int row, int col, uint16_t cell) {
  pc::WriteMemoryWord(pc::kColorTextSegment, static_cast<uint16_t>(row * 160 + col * 2), cell);
}
// DX carries the row in its high byte and the column in its low byte; BX stays 0, which selects
// page 0.
void SetCursor(int row, int col) {
  Video(pc::kVideoSetCursorPosition, 0, 0, 0,
        pc::MakeWord(static_cast<uint8_t>(row), static_cast<uint8_t>(col)));
}
// The attribute travels in BL. In text modes the cell's own attribute is expected to survive, so
// the default 0x1F differs from the 0x07 of a blank cell and would show up if it were written.
void Teletype(uint8_t ch, uint8_t attribute = 0x1F) {
  Video(pc::kVideoTeletype, ch, attribute);
}
// Takes the position from the captured screen and not from the BIOS data area, so each cursor
// check also covers the capture.
std::pair<int, int> Cursor() {
  pc::host::TextScreen screen = pc::host::CaptureTextScreen();
  return {screen.cursorRow, screen.cursorColumn};
}
// Fills every cell with a character of its own, so that moved rows can be told apart.
void FillNumbered() {
  // The attribute byte is row + 1, which identifies the row; the character runs from 0x30 to 0x6F
  // and repeats every 64 cells. Cell (1, 0) becomes 0x0240, since 80 % 64 = 16. No character is a
  // space, so a blanked cell can't pass for a filled one.
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      PutCell(row, col, static_cast<uint16_t>(((row + 1) << 8) | (0x30 + (row * 80 + col) % 64)));
}
// Must stay the same formula as in FillNumbered, because tests use it to say where a cell's
// content came from.
uint16_t Numbered(int row, int col) {
  return static_cast<uint16_t>(((row + 1) << 8) | (0x30 + (row * 80 + col) % 64));
}

struct StartCase {
  Adapter adapter;
  uint8_t mode;
  uint16_t segment;
  uint16_t shape;
  uint16_t equipmentVideo;
};

TEST(HostVideo, PowerOnStateOfEachAdapter) {
  const StartCase cases[] = {
      {Adapter::kVga, 3, 0xB800, 0x0607, 2},      {Adapter::kVgaMono, 7, 0xB000, 0x0B0C, 3},
      {Adapter::kEga, 3, 0xB800, 0x0607, 2},      {Adapter::kCga, 3, 0xB800, 0x0607, 2},
      {Adapter::kHercules, 7, 0xB000, 0x0B0C, 3}, {Adapter::kMda, 7, 0xB000, 0x0B0C, 3},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(pc::host::AdapterName(c.adapter));
    Build(c.adapter);
    EXPECT_EQ(Mode(), c.mode);
    EXPECT_EQ(Shape(), c.shape);
    EXPECT_EQ((pc::ReadEquipmentWord() & pc::kEquipmentVideoMask) >> pc::kEquipmentVideoShift,
              c.equipmentVideo);
    // Walks the 80 x 25 cells, 4000 bytes, each expected to be a space in attribute 0x07. ASSERT
    // ends the test at the first wrong cell instead of reporting up to 2000 of them.
    for (uint16_t offset = 0; offset < 4000; offset += 2)
      ASSERT_EQ(pc::ReadMemoryWord(c.segment, offset), 0x0720) << offset;
    pc::host::TextScreen screen = pc::host::CaptureTextScreen();
    EXPECT_EQ(screen.cursorRow, 0);
    EXPECT_EQ(screen.cursorColumn, 0);
    EXPECT_FALSE(screen.cursorHidden);
    EXPECT_EQ(screen.cells[24][79], 0x0720);
  }
}

TEST(HostVideo, EquipmentOptionSetsTheWholeWord) {
  pc::host::Options options;
  options.equipment = 0x1234;
  pc::host::InitMachine(options);
  EXPECT_EQ(pc::ReadEquipmentWord(), 0x1234);
}

struct ModeCase {
  Adapter adapter;
  uint8_t mode;
  bool accepted;
};

TEST(HostVideo, ModeSetsPerAdapter) {
  const ModeCase cases[] = {
      {Adapter::kVga, 0, true},          {Adapter::kVga, 1, true},
      {Adapter::kVga, 2, true},          {Adapter::kVga, 7, true},
      {Adapter::kVga, 0x0E, true},       {Adapter::kVga, 0x13, false},
      {Adapter::kVgaMono, 7, true},      {Adapter::kVgaMono, 3, true},
      {Adapter::kEga, 0x0E, true},       {Adapter::kEga, 7, false},
      {Adapter::kCga, 2, true},          {Adapter::kCga, 0x0E, false},
      {Adapter::kCga, 7, false},         {Adapter::kHercules, 3, false},
      {Adapter::kHercules, 0x0E, false}, {Adapter::kMda, 3, false},
      {Adapter::kMda, 0, false},         {Adapter::kMda, 7, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(pc::host::AdapterName(c.adapter)) + " mode " + std::to_string(c.mode));
    Build(c.adapter);
    // Read before the mode set, because the power-on mode depends on the adapter and a refused
    // mode must leave it in place.
    const uint8_t before = Mode();
    const uint16_t textSegment = before == 7 ? pc::kMonoTextSegment : pc::kColorTextSegment;
    // The marker cell, cursor shape and cursor position all differ from their values after a mode
    // set. An accepted mode must reset them and a refused one must keep them, so neither outcome
    // can be mistaken for the other.
    pc::WriteMemoryWord(textSegment, 0, 0x4E41);
    Video(pc::kVideoSetCursorShape, 0, 0, 0x0102);
    SetCursor(5, 6);
    Video(pc::kVideoSetMode, c.mode);
    if (c.accepted) {
      EXPECT_EQ(Mode(), c.mode);
      EXPECT_EQ(Shape(), c.mode == 7 ? 0x0B0C : 0x0607);
      EXPECT_EQ(Cursor(), std::make_pair(0, 0));
      // Graphics mode 0x0E has no text cells to compare, so only the text modes are checked for a
      // cleared screen.
      if (c.mode <= 3 || c.mode == 7) {
        const uint16_t segment = c.mode == 7 ? pc::kMonoTextSegment : pc::kColorTextSegment;
        EXPECT_EQ(pc::ReadMemoryWord(segment, 0), 0x0720);
        // The last cell of the page: 40 * 25 * 2 - 2 = 1998 in modes 0 and 1, 80 * 25 * 2 - 2 =
        // 3998 in the others.
        EXPECT_EQ(pc::ReadMemoryWord(segment, c.mode <= 1 ? 1998 : 3998), 0x0720);
      }
    } else {
      EXPECT_EQ(Mode(), before);
      EXPECT_EQ(Shape(), 0x0102);
      EXPECT_EQ(Cursor(), std::make_pair(5, 6));
      EXPECT_EQ(pc::ReadMemoryWord(textSegment, 0), 0x4E41);
    }
  }
}

TEST(HostVideo, ModeNumberWithBitSevenKeepsVideoMemory) {
  Build(Adapter::kVga);
  PutCell(0, 0, 0x1E41);
  // 0x82 is mode 2 with bit 7 set. The machine starts in mode 3, so reading back 2 proves that the
  // mode changed and that the flag bit was not stored with it.
  Video(pc::kVideoSetMode, 0x82);
  EXPECT_EQ(Mode(), 2);
  EXPECT_EQ(Cell(0, 0), 0x1E41);
}

struct MemoryCase {
  Adapter adapter;
  uint16_t segment;
  uint16_t offset;
  bool backed;
};

// Cases sit on both sides of the limits. CGA memory ends at B800:3FFF and MDA memory at B000:0FFF,
// while BFFF:000F and B000:FFFF both name linear BFFFFh, the last byte before C0000h.
TEST(HostVideo, VideoMemoryBackingPerAdapter) {
  const MemoryCase cases[] = {
      {Adapter::kVga, 0xA000, 0, true},       {Adapter::kVga, 0xB400, 0, true},
      {Adapter::kVga, 0xBFFF, 15, true},      {Adapter::kEga, 0xA000, 0, true},
      {Adapter::kCga, 0xA000, 0, false},      {Adapter::kCga, 0xB800, 0x3FFF, true},
      {Adapter::kCga, 0xB800, 0x4000, false}, {Adapter::kCga, 0xB000, 0, false},
      {Adapter::kHercules, 0xB400, 0, true},  {Adapter::kHercules, 0xB000, 0xFFFF, true},
      {Adapter::kHercules, 0xA000, 0, false}, {Adapter::kMda, 0xB000, 0x0FFF, true},
      {Adapter::kMda, 0xB400, 0, false},      {Adapter::kMda, 0xB000, 0x1000, false},
      {Adapter::kMda, 0xB800, 0, false},      {Adapter::kMda, 0x9000, 0xFFFF, true},
      {Adapter::kMda, 0xC000, 0, false},      {Adapter::kVga, 0xF000, 0xFFF0, false},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(std::string(pc::host::AdapterName(c.adapter)) + " " + std::to_string(c.segment) +
                 ":" + std::to_string(c.offset));
    Build(c.adapter);
    // A write to an address without memory must be dropped, and the read then gives 0xFF; 0x55
    // can't be confused with that.
    pc::WriteMemoryByte(c.segment, c.offset, 0x55);
    EXPECT_EQ(pc::ReadMemoryByte(c.segment, c.offset), c.backed ? 0x55 : 0xFF);
  }
}

TEST(HostVideo, MemoryAddressesBySegmentAndOffsetAndWrapsAtOneMegabyte) {
  Build(Adapter::kVga);
  pc::WriteMemoryWord(0x1234, 0x0005, 0xBEEF);
  // 1234:0005 is linear 12345h, and so is 1000:2345; 1230:0046 is the byte after it. The word is
  // stored low byte first, so they hold 0xEF and 0xBE.
  EXPECT_EQ(pc::ReadMemoryByte(0x1000, 0x2345), 0xEF);
  EXPECT_EQ(pc::ReadMemoryByte(0x1230, 0x0046), 0xBE);
  pc::WriteMemoryByte(0xFFFF, 0x0010, 0x5A);  // linear 100000h wraps to 0
  EXPECT_EQ(pc::ReadMemoryByte(0x0000, 0x0000), 0x5A);
}

struct PortCase {
  Adapter adapter;
  bool readsBack;
};

TEST(HostVideo, SequencerIndexPortPerAdapter) {
  const PortCase cases[] = {
      {Adapter::kVga, true},  {Adapter::kVgaMono, true},   {Adapter::kEga, false},
      {Adapter::kCga, false}, {Adapter::kHercules, false}, {Adapter::kMda, false},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(pc::host::AdapterName(c.adapter));
    Build(c.adapter);
    // Two different values, so that a port returning a constant can't pass as one that reads back.
    for (uint8_t value : {0x02, 0x04}) {
      pc::OutPortByte(pc::kSequencerIndexPort, value);
      EXPECT_EQ(pc::InPortByte(pc::kSequencerIndexPort), c.readsBack ? value : 0xFF);
    }
  }
}

struct CombinationCase {
  Adapter adapter;
  bool answers;
  uint8_t display;
};

TEST(HostVideo, DisplayCombinationPerAdapter) {
  const CombinationCase cases[] = {
      {Adapter::kVga, true, 0x08}, {Adapter::kVgaMono, true, 0x07}, {Adapter::kEga, false, 0},
      {Adapter::kCga, false, 0},   {Adapter::kHercules, false, 0},  {Adapter::kMda, false, 0},
  };
  for (const CombinationCase& c : cases) {
    SCOPED_TRACE(pc::host::AdapterName(c.adapter));
    Build(c.adapter);
    // BX starts as 0xFFFF so that an adapter that doesn't answer is seen to leave BL alone. AL =
    // 0x1A is the sign that the function exists.
    pc::Registers regs = Video(pc::kVideoDisplayCombination, 0x00, 0xFFFF);
    EXPECT_EQ(pc::LowByte(regs.ax), c.answers ? 0x1A : 0x00);
    EXPECT_EQ(pc::LowByte(regs.bx), c.answers ? c.display : 0xFF);
  }
}

TEST(HostVideo, CursorShapeAndPositionLiveInTheBiosDataArea) {
  Build(Adapter::kVga);
  Video(pc::kVideoSetCursorShape, 0, 0, pc::kCursorHidden);
  EXPECT_EQ(Shape(), pc::kCursorHidden);
  EXPECT_TRUE(pc::host::CaptureTextScreen().cursorHidden);
  Video(pc::kVideoSetCursorShape, 0, 0, 0x0D0E);
  EXPECT_FALSE(pc::host::CaptureTextScreen().cursorHidden);
  SetCursor(12, 34);
  // Row 12 is 0x0C in the high byte and column 34 is 0x22 in the low byte.
  EXPECT_EQ(pc::ReadMemoryWord(pc::kBiosDataSegment, 0x50), 0x0C22);
  EXPECT_EQ(Cursor(), std::make_pair(12, 34));
}

TEST(HostVideo, TeletypeWritesKeepingTheCellAttributeAndMovesOn) {
  Build(Adapter::kVga);
  PutCell(2, 3, 0x4F20);
  SetCursor(2, 3);
  Teletype('A', 0x1F);
  EXPECT_EQ(Cell(2, 3), 0x4F41);
  EXPECT_EQ(Cursor(), std::make_pair(2, 4));
  SetCursor(2, 5);
  Teletype(0x01);  // a control character with no action is written as its glyph
  Teletype(0xCD);
  EXPECT_EQ(Cell(2, 5), 0x0701);
  EXPECT_EQ(Cell(2, 6), 0x07CD);
  EXPECT_EQ(Cursor(), std::make_pair(2, 7));
}

struct ControlCase {
  uint8_t character;
  int row, col;
  int expectRow, expectCol;
};

// Backspace stops at column 0 and doesn't climb to the previous row; line feed keeps the column
// and carriage return keeps the row. The full-screen comparison catches a control character that
// is also drawn.
TEST(HostVideo, TeletypeControlCharactersMoveTheCursorAndWriteNothing) {
  const ControlCase cases[] = {
      {7, 10, 10, 10, 10}, {8, 10, 10, 10, 9}, {8, 10, 0, 10, 0},
      {10, 10, 7, 11, 7},  {13, 10, 7, 10, 0},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.character);
    Build(Adapter::kVga);
    FillNumbered();
    SetCursor(c.row, c.col);
    Teletype(c.character);
    EXPECT_EQ(Cursor(), std::make_pair(c.expectRow, c.expectCol));
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) ASSERT_EQ(Cell(row, col), Numbered(row, col));
    EXPECT_EQ(pc::host::BellCount(), c.character == 7 ? 1 : 0);
  }
}

TEST(HostVideo, TeletypeWrapsAtTheLineEndAndScrollsBelowRow24) {
  Build(Adapter::kVga);
  FillNumbered();
  SetCursor(23, 79);
  Teletype('X');
  EXPECT_EQ(Cursor(), std::make_pair(24, 0));
  EXPECT_EQ(Cell(23, 79), (Numbered(23, 79) & 0xFF00) | 'X');
  EXPECT_EQ(Cell(0, 0), Numbered(0, 0));  // no scroll yet

  // Writing in the last cell scrolls at once, after the character is stored: 'Y' ends up in row
  // 23, and the 'X' written earlier moves from row 23 to row 22.
  SetCursor(24, 79);
  Teletype('Y');
  EXPECT_EQ(Cursor(), std::make_pair(24, 0));
  EXPECT_EQ(Cell(23, 79), (Numbered(24, 79) & 0xFF00) | 'Y');  // the written row moved up
  EXPECT_EQ(Cell(0, 0), Numbered(1, 0));
  EXPECT_EQ(Cell(22, 79), (Numbered(23, 79) & 0xFF00) | 'X');
  // Only the character byte is compared; the attribute given to the new bottom row is not pinned
  // down here.
  for (int col = 0; col < 80; ++col) EXPECT_EQ(Cell(24, col) & 0xFF, 0x20);

  // A line feed on row 24 scrolls too, keeping the column. This is the second scroll, so the top
  // row now shows what was filled in as row 2.
  SetCursor(24, 5);
  Teletype(10);
  EXPECT_EQ(Cursor(), std::make_pair(24, 5));
  EXPECT_EQ(Cell(0, 0), Numbered(2, 0));
}

TEST(HostVideo, WriteCharacterAndAttributeFillsCellsFromTheCursor) {
  Build(Adapter::kVga);
  FillNumbered();
  SetCursor(4, 78);
  // BL holds the attribute and CX the count. Three cells from column 78 run over the line end into
  // row 5, and the cursor doesn't move.
  Video(pc::kVideoWriteCharAttr, 0xDB, 0x004E, 3);
  EXPECT_EQ(Cell(4, 77), Numbered(4, 77));
  EXPECT_EQ(Cell(4, 78), 0x4EDB);
  EXPECT_EQ(Cell(4, 79), 0x4EDB);
  EXPECT_EQ(Cell(5, 0), 0x4EDB);
  EXPECT_EQ(Cell(5, 1), Numbered(5, 1));
  EXPECT_EQ(Cursor(), std::make_pair(4, 78));
  SetCursor(24, 79);
  Video(pc::kVideoWriteCharAttr, 'Z', 0x0070, 500);  // stops at the end of the screen
  EXPECT_EQ(Cell(24, 79), 0x705A);
  EXPECT_EQ(Cell(0, 0), Numbered(0, 0));
}

struct ScrollCase {
  uint8_t lines;
  int top, left, bottom, right;
};

TEST(HostVideo, ScrollWindowUpChangesOnlyTheWindow) {
  const ScrollCase cases[] = {
      {1, 5, 10, 9, 20}, {3, 0, 0, 24, 79}, {0, 2, 2, 4, 4}, {9, 5, 10, 9, 20}, {2, 24, 0, 24, 79},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines at " + std::to_string(c.top));
    Build(Adapter::kVga);
    FillNumbered();
    SetCursor(7, 7);
    // BH = 0x31 is the attribute for blanked cells; CX and DX hold the top-left and bottom-right
    // corners, both inside the window.
    Video(pc::kVideoScrollUp, c.lines, 0x3100,
          pc::MakeWord(static_cast<uint8_t>(c.top), static_cast<uint8_t>(c.left)),
          pc::MakeWord(static_cast<uint8_t>(c.bottom), static_cast<uint8_t>(c.right)));
    const int height = c.bottom - c.top + 1;
    // A count of 0, or one above the window's height, blanks the whole window: 9 lines in rows 5
    // to 9 act as 5.
    const int lines = c.lines == 0 || c.lines > height ? height : c.lines;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        uint16_t expected = Numbered(row, col);
        // Inside the window a cell takes the content from `lines` rows below, or a blank if that
        // lies past the bottom. With 1 line in rows 5 to 9, row 5 shows row 6 and row 9 is blank.
        if (row >= c.top && row <= c.bottom && col >= c.left && col <= c.right)
          expected = row + lines <= c.bottom ? Numbered(row + lines, col) : 0x3120;
        ASSERT_EQ(Cell(row, col), expected) << row << "," << col;
      }
    }
    EXPECT_EQ(Cursor(), std::make_pair(7, 7));
  }
}

TEST(HostVideo, FortyColumnModesWrapAtColumn39) {
  Build(Adapter::kCga);
  Video(pc::kVideoSetMode, 1);
  SetCursor(0, 39);
  Teletype('Q');
  // Column 39 of row 0 is at 39 * 2 = 78, and with 40 columns the next row starts at 80, not 160.
  EXPECT_EQ(pc::ReadMemoryWord(pc::kColorTextSegment, 78), 0x0751);
  EXPECT_EQ(Cursor(), std::make_pair(1, 0));
  pc::host::TextScreen screen = pc::host::CaptureTextScreen();
  EXPECT_EQ(screen.columns, 40);
  EXPECT_EQ(screen.cells[0][39], 0x0751);
}

}  // namespace
