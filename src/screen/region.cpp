// Saved screen regions, framed boxes, the status line and the key-help line.
#include "screen/region.h"

#include <stdio.h>
#include <string.h>

#include "screen/format.h"
#include "screen/text.h"

// Draws framed boxes and message lines through PrintAt, and copies screen cells to and from save
// areas by reading and writing video memory directly. The saving half finds the cells through
// ColorScheme.videoSegment, so SelectColorScheme must have run first. Boxes are drawn in the
// current TextAttribute, while the status and key-help lines borrow another attribute and put the
// old one back through savedAttribute.
FAR_BUFFER ScreenCell workAreaSave[ScreenSaveCells(22, 78)];

namespace {

struct BoxStyle {
  uint8_t topLeft;
  uint8_t topRight;
  uint8_t bottomLeft;
  uint8_t bottomRight;
  uint8_t horizontal;
  uint8_t vertical;
  const char* titleFormat;
};

constexpr BoxStyle kBoxStyles[] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, "\xB4 %s \xC3"},  // single line
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, "\xB5 %s \xC6"},  // double line
};

constexpr uint8_t kShadowColumn = 0xDB;  // full block
constexpr uint8_t kShadowRow = 0xDF;     // upper half block
constexpr int kTitleSize = 80;           // decorated title: at most 79 characters
constexpr int kStatusRow = 2;
constexpr int kStatusColumn = 4;
constexpr int kStatusWidth = 74;
constexpr int kKeyHelpRow = 24;
constexpr int kScreenColumns = 80;

// A text row takes 160 bytes, two for each of 80 cells; row 2, column 4 is at 2 * 160 + 4 * 2 =
// 328.
uint16_t CellOffset(int row, int column) {
  return static_cast<uint16_t>(row * 160 + column * 2);
}

void PutCharAt(int row, int column, int character) {
  PrintAt(row, column, "%c", character);
}

}  // namespace

// A save area is a far buffer: each row moves through one of the program's own.
void SaveRegion(ScreenCell* save, int top, int left, int height, int width) {
  // The row buffer holds 80 cells, so width may be at most 78 once the two frame columns are
  // added.
  ScreenCell row[kScreenColumns];
  const int cells = width + 2;
  for (int i = 0; i <= height + 1; ++i) {
    for (int j = 0; j < cells; ++j)
      row[j] = PeekWord(ColorScheme.videoSegment, CellOffset(top + i, left + j));
    // Rows are packed width + 2 cells apart, so RestoreRegion must be given the same width and
    // height.
    pc::FarMove(save + i * cells, row, static_cast<uint16_t>(cells * sizeof(ScreenCell)));
  }
}

void RestoreRegion(const ScreenCell* save, int top, int left, int height, int width) {
  ScreenCell row[kScreenColumns];
  const int cells = width + 2;
  for (int i = 0; i <= height + 1; ++i) {
    pc::FarMove(row, save + i * cells, static_cast<uint16_t>(cells * sizeof(ScreenCell)));
    for (int j = 0; j < cells; ++j)
      PokeWord(ColorScheme.videoSegment, CellOffset(top + i, left + j), row[j]);
  }
}

// Covers rows 0 to 23 in full width; the key-help line on row 24 is not part of it.
void SaveWorkArea() {
  SaveRegion(workAreaSave, 0, 0, 22, 78);
}

void RestoreWorkArea() {
  RestoreRegion(workAreaSave, 0, 0, 22, 78);
}

void SaveShadowBox(ScreenCell* save, const ShadowBox& box) {
  SaveRegion(save, box.top, box.left, box.height + 1, box.width + 1);
}

void RestoreShadowBox(const ScreenCell* save, const ShadowBox& box) {
  RestoreRegion(save, box.top, box.left, box.height + 1, box.width + 1);
}

void DrawShadowBox(const ShadowBox& box) {
  constexpr int kDoubleLine = 1;
  constexpr int kWithShadow = 1;
  DrawBox(box.top, box.left, box.height, box.width, kDoubleLine, nullptr, kWithShadow);
}

void DrawBox(int top, int left, int height, int width, int style, const char* title, int shadow) {
  const BoxStyle& box = kBoxStyles[style == 0 ? 0 : 1];
  int bottom = top + height + 1;
  int right = left + width + 1;

  PutCharAt(top, left, box.topLeft);
  for (int c = left + 1; c <= left + width; ++c) {
    PutCharAt(top, c, box.horizontal);
    PutCharAt(bottom, c, box.horizontal);
  }
  PutCharAt(top, right, box.topRight);

  if (title != nullptr) {
    char text[kTitleSize];
    snprintf(text, sizeof text, box.titleFormat, title);
    int n = static_cast<int>(strlen(text));
    // Centres the decorated title over the inside: width 78, left 0 and 20 characters give 39 - 10
    // + 0 + 1 = column 30.
    PrintAt(top, width / 2 - n / 2 + left + 1, text);
  }

  for (int r = top + 1; r <= top + height; ++r) {
    PutCharAt(r, left, box.vertical);
    PutCharAt(r, right, box.vertical);
  }
  PutCharAt(bottom, left, box.bottomLeft);
  PutCharAt(bottom, right, box.bottomRight);

  if (shadow != 0) {
    uint16_t kept = TextAttribute;
    // Foreground 0 on the normal background makes the full blocks black, and the half blocks black
    // above and background below.
    TextAttribute = static_cast<uint16_t>(ColorScheme.normalBackground << 4);
    for (int r = top + 1; r <= bottom; ++r) PutCharAt(r, right + 1, kShadowColumn);
    for (int c = left + 2; c <= right + 1; ++c) PutCharAt(bottom + 1, c, kShadowRow);
    TextAttribute = kept;
  }

  // Scrolling by 0 lines blanks the inside. It comes after the shadow has put TextAttribute back,
  // so the inside gets the frame's colours.
  ScrollWindowUp(top + 1, left + 1, top + height, left + width, 0, TextAttribute);
}

void ShowStatusLine(const char* text) {
  UseStatusAttribute();
  PrintAt(kStatusRow, kStatusColumn, text);
  // Spaces up to column 77 wipe what a longer earlier message left behind.
  for (int i = static_cast<int>(strlen(text)); i < kStatusWidth; ++i) PutChar(' ');
  TextAttribute = savedAttribute;
}

void ClearKeyHelpLine() {
  ClearToEndOfLine(kKeyHelpRow, 0);
}

void ShowKeyHelp(const char* text) {
  UseAlertAttribute(0);
  ClearKeyHelpLine();
  PrintAt(kKeyHelpRow, (kScreenColumns - static_cast<int>(strlen(text))) / 2, text);
  TextAttribute = savedAttribute;
}
