/*
 * Carries out the video BIOS calls on emulated memory. The mode, active page, cursor positions and
 * cursor shape live in the BIOS data area, not in variables here; the functions read them back,
 * find the mode's layout in kModes and turn page, row and column into an offset in video memory.
 * SetVideoMode sets up that state, and ResetVideo calls it for a new machine. CaptureTextScreen
 * reads the same state into a snapshot. Cells are written with WriteMemoryWord, which first
 * reports pending printed text unless EnterVideoBios(true) is in force.
 */
#include "pc/host/model/video.h"

#include "pc/host/model/adapter.h"
#include "pc/host/model/front_end.h"
#include "pc/host/model/machine_state.h"
#include "pc/memory.h"
#include "pc/video_bios.h"

namespace pc::host {
namespace {

struct ModeInfo {
  uint8_t mode;
  bool text;
  uint8_t columns;
  uint16_t segment;
  uint16_t pageSize;     // bytes of one display page
  uint16_t clearBytes;   // video memory the mode set clears
  uint16_t cursorShape;  // default shape after the mode set
  uint16_t crtcPort;
};

constexpr ModeInfo kModes[] = {
    {kMode40x25Mono, true, 40, kColorTextSegment, 0x0800, 0x4000, 0x0607, 0x3D4},
    {kMode40x25Color, true, 40, kColorTextSegment, 0x0800, 0x4000, 0x0607, 0x3D4},
    {kMode80x25Mono, true, 80, kColorTextSegment, 0x1000, 0x4000, 0x0607, 0x3D4},
    {kMode80x25Color, true, 80, kColorTextSegment, 0x1000, 0x4000, 0x0607, 0x3D4},
    {kModeMdaText, true, 80, kMonoTextSegment, 0x1000, 0x1000, 0x0B0C, 0x3B4},
    {kModeEga640x200, false, 80, kEgaGraphicsSegment, 0x4000, 0x0000, 0x0607, 0x3D4},
};

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kClearAttribute = 0x07;
constexpr uint8_t kBellCharacter = 7;
constexpr uint8_t kBackspaceCharacter = 8;
constexpr uint8_t kLineFeedCharacter = 10;
constexpr uint8_t kCarriageReturnCharacter = 13;
constexpr int kPages = 8;

int bells = 0;

const ModeInfo* FindMode(uint8_t mode) {
  for (const ModeInfo& info : kModes)
    if (info.mode == mode) return &info;
  return nullptr;
}

uint8_t Bda(uint16_t offset) {
  return ReadMemoryByte(kBiosDataSegment, offset);
}
uint16_t BdaWord(uint16_t offset) {
  return ReadMemoryWord(kBiosDataSegment, offset);
}

const ModeInfo& CurrentMode() {
  // A mode byte with no entry, such as one the program wrote itself, is treated as 80x25 colour,
  // the entry at index 3; reordering kModes would change that.
  const ModeInfo* info = FindMode(Bda(kBdaVideoMode));
  return info != nullptr ? *info : kModes[3];
}

// A cell takes two bytes, character low and attribute high. With 80 columns, page 1, row 2, column
// 5 is at 1000h + 320 + 10 = 114Ah.
uint16_t CellOffset(const ModeInfo& mode, uint8_t page, int row, int column) {
  return static_cast<uint16_t>(page * mode.pageSize + row * mode.columns * 2 + column * 2);
}

// The cell functions take the mode, looked up once for all the cells of one call.
uint16_t ReadCell(const ModeInfo& mode, uint8_t page, int row, int column) {
  return ReadMemoryWord(mode.segment, CellOffset(mode, page, row, column));
}

void WriteCell(const ModeInfo& mode, uint8_t page, int row, int column, uint16_t cell) {
  if (!mode.text) return;  // characters are not drawn into graphics memory
  WriteMemoryWord(mode.segment, CellOffset(mode, page, row, column), cell);
}

uint8_t ValidPage(uint8_t page) {
  // A page past the last counts as page 0, which keeps cursor accesses within the eight words of
  // the BIOS data area.
  return page < kPages ? page : 0;
}

void CursorOf(uint8_t page, int& row, int& column) {
  uint16_t position = BdaWord(static_cast<uint16_t>(kBdaCursorPosition + ValidPage(page) * 2));
  row = position >> 8;
  column = position & 0xFF;
}

void StoreCursor(uint8_t page, int row, int column) {
  WriteMemoryWord(kBiosDataSegment, static_cast<uint16_t>(kBdaCursorPosition + ValidPage(page) * 2),
                  static_cast<uint16_t>((row << 8) | column));
}

// Scrolls the rectangle up on `page`, blanking `lines` rows (all of them for 0) at its bottom.
void ScrollRectangle(uint8_t page, int lines, uint8_t attribute, int top, int left, int bottom,
                     int right) {
  const ModeInfo& mode = CurrentMode();
  const int lastColumn = mode.columns - 1;
  // The far corner is clipped to the screen; a rectangle that is then empty changes nothing.
  if (bottom > kTextRows - 1) bottom = kTextRows - 1;
  if (right > lastColumn) right = lastColumn;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  // Rows go from top to bottom because each takes its cells from a row further down, which must
  // not be overwritten yet. Scrolling rows 0-24 by 1 copies row 1 to row 0 first; row 24, whose
  // source would be 25, gets blanks in `attribute`.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      int source = row + lines;
      uint16_t cell = source <= bottom ? ReadCell(mode, page, source, column)
                                       : static_cast<uint16_t>((attribute << 8) | kBlank);
      WriteCell(mode, page, row, column, cell);
    }
  }
}

}  // namespace

bool CursorShapeHidden(uint16_t shape) {
  uint8_t start = static_cast<uint8_t>(shape >> 8);
  uint8_t end = static_cast<uint8_t>(shape & 0xFF);
  // Hidden when bit 5 of the start byte is set or the start line is greater than the end line:
  // 2000h and 0706h are hidden, 0607h shows.
  return (start & 0x20) != 0 || (start & 0x1F) > (end & 0x1F);
}

bool SetVideoMode(uint8_t mode, bool clear) {
  const ModeInfo* info = FindMode(mode);
  // Refused before anything is written, so a failed call leaves the old mode as it was.
  if (info == nullptr || mode >= 32 || (CurrentAdapter().modes & ModeBit(mode)) == 0) return false;
  WriteMemoryByte(kBiosDataSegment, kBdaVideoMode, mode);
  WriteMemoryWord(kBiosDataSegment, kBdaColumns, info->columns);
  WriteMemoryWord(kBiosDataSegment, kBdaPageSize, info->pageSize);
  WriteMemoryWord(kBiosDataSegment, kBdaPageStart, 0);
  for (int page = 0; page < kPages; ++page) StoreCursor(static_cast<uint8_t>(page), 0, 0);
  WriteMemoryByte(kBiosDataSegment, kBdaActivePage, 0);
  WriteMemoryWord(kBiosDataSegment, kBdaCrtcPort, info->crtcPort);
  WriteMemoryByte(kBiosDataSegment, kBdaLastRow, kTextRows - 1);
  WriteMemoryWord(kBiosDataSegment, kBdaCursorShape, info->cursorShape);
  if (!clear) {
    // video memory stays as it is
  } else if (info->text) {
    const uint16_t blank = (kClearAttribute << 8) | kBlank;
    for (uint16_t offset = 0; offset < info->clearBytes; offset += 2)
      WriteMemoryWord(info->segment, offset, blank);
  } else {
    // The counter is 32 bits wide because a 16-bit one would wrap to 0 before reaching 10000h and
    // the loop would never end.
    for (uint32_t offset = 0; offset < 0x10000; ++offset)
      WriteMemoryByte(info->segment, static_cast<uint16_t>(offset), 0);
  }
  return true;
}

void SetCursorShape(uint16_t shape) {
  WriteMemoryWord(kBiosDataSegment, kBdaCursorShape, shape);
}

void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  StoreCursor(page, row, column);
}

void ScrollWindowUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
  ScrollRectangle(Bda(kBdaActivePage), lines, attribute, top, left, bottom, right);
}

void WriteCharAndAttribute(uint8_t character, uint8_t attribute, uint8_t page, uint16_t count) {
  page = ValidPage(page);
  int row = 0, column = 0;
  CursorOf(page, row, column);
  const ModeInfo& mode = CurrentMode();
  const int columns = mode.columns;
  const uint16_t cell = static_cast<uint16_t>((attribute << 8) | character);
  // The stored cursor doesn't move. From column 78 of 80, a count of 4 fills columns 78 and 79,
  // then 0 and 1 of the next row; cells past the last row are dropped, with no scroll.
  for (uint16_t i = 0; i < count && row < kTextRows; ++i) {
    WriteCell(mode, page, row, column, cell);
    if (++column >= columns) {
      column = 0;
      ++row;
    }
  }
}

void TeletypeOutput(uint8_t character, uint8_t page) {
  page = ValidPage(page);
  int row = 0, column = 0;
  CursorOf(page, row, column);
  const ModeInfo& mode = CurrentMode();
  const int columns = mode.columns;
  // SetCursorPosition stores what it is given, so the position may lie outside the mode's screen;
  // it is pulled back to the last row or column first.
  if (row >= kTextRows) row = kTextRows - 1;
  if (column >= columns) column = columns - 1;
  // The new bottom row of a scroll takes the attribute of the cell the cursor was on.
  const uint16_t under = ReadCell(mode, page, row, column);
  const uint8_t attribute = static_cast<uint8_t>(under >> 8);
  switch (character) {
    case kBellCharacter:
      ++bells;
      CurrentFrontEnd().Bell();
      return;
    case kBackspaceCharacter:
      if (column > 0) --column;
      break;
    case kLineFeedCharacter:
      ++row;
      break;
    case kCarriageReturnCharacter:
      column = 0;
      break;
    default: {
      // Only the character byte changes; the cell keeps its attribute.
      WriteCell(mode, page, row, column, static_cast<uint16_t>((under & 0xFF00) | character));
      if (++column >= columns) {
        column = 0;
        ++row;
      }
      break;
    }
  }
  // Reached by a line feed on the last row or a character in its last column. One printed at row
  // 24, column 79 moves on to row 25, so the page scrolls by one and the cursor ends at row 24,
  // column 0.
  if (row >= kTextRows) {
    ScrollRectangle(page, 1, attribute, 0, 0, kTextRows - 1, columns - 1);
    row = kTextRows - 1;
  }
  StoreCursor(page, row, column);
}

bool DisplayCombination(uint8_t& activeDisplay) {
  // Code 0 means the adapter gives no answer; `activeDisplay` is then left as it was.
  if (CurrentAdapter().displayCode == 0) return false;
  activeDisplay = CurrentAdapter().displayCode;
  return true;
}

void ResetVideo() {
  bells = 0;
  SetVideoMode(CurrentAdapter().startMode);
}

int BellCount() {
  return bells;
}

TextScreen CaptureTextScreen() {
  TextScreen screen;
  const ModeInfo& mode = CurrentMode();
  screen.mode = Bda(kBdaVideoMode);
  screen.columns = mode.text ? mode.columns : 0;
  const uint8_t page = Bda(kBdaActivePage);
  // In a graphics mode screen.columns is 0, so all cells come out 0; in a 40-column mode those
  // from column 40 on do.
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kMaxColumns; ++column)
      screen.cells[row][column] = column < screen.columns ? ReadCell(mode, page, row, column) : 0;
  CursorOf(page, screen.cursorRow, screen.cursorColumn);
  screen.cursorShape = BdaWord(kBdaCursorShape);
  screen.cursorHidden = CursorShapeHidden(screen.cursorShape) || !mode.text;
  return screen;
}

}  // namespace pc::host
