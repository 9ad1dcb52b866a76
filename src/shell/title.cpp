// The title page shown once at start-up.
#include "shell/title.h"

#include <string.h>

#include "screen/format.h"
#include "screen/region.h"
#include "screen/text.h"
#include "shell/state.h"

namespace {

// Characters written from a starting cell, in one attribute.
struct CellRun {
  // Zero-based screen position, passed to PrintAt as it is.
  int16_t row;
  int16_t column;
  const char* cells;  // null ends a table
};

constexpr char kPrompt[] = "PRESS (ANY KEY) TO CONTINUE";
constexpr int kPromptRow = 24;
// Bit 7 of the attribute; added to the colour scheme's alert attribute 0x4F it gives 0xCF.
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kRuleCharacter = 0xC4;
constexpr int kRuleColumn = 5;
// From column 5, 70 characters reach column 74, which leaves a gap on both sides inside the frame.
constexpr int kRuleLength = 70;
constexpr int kBell = 7;

// Foregrounds on the scheme's normal background.
constexpr uint16_t kRuleForeground = 0x04;      // red
constexpr uint16_t kArtForeground = 0x0E;       // yellow
constexpr uint16_t kNoticeForeground = 0x0B;    // light cyan
// The background must be black here because it plays the part of the shadow in the lower half of
// these cells.
constexpr uint16_t kHighlightAttribute = 0x0E;  // yellow on black, whatever the scheme

// The "disk backup" logo: rows 5-7 from column 11, plus the tail of the p on row 8.
constexpr int kArtColumn = 11;
constexpr int kArtRow = 5;
// The spaces are written too, and blank whatever lies beneath them. Row 5 has a space at column
// 17, where kArtShadow puts a half block, so the shadow has to be drawn after these strings.
constexpr const char* kArtBand[] = {
    "     \xDB \xDF      \xDB       \xDB              \xDB                 ",
    "  \xDC\xDF\xDF\xDB \xDB \xDC\xDB\xDF\xDF \xDB \xDC\xDF    \xDB\xDF\xDF\xDC \xDC\xDF\xDF\xDB "
    "\xDC\xDF\xDF\xDF \xDB \xDC\xDF \xDB  \xDB \xDB\xDF\xDF\xDC    ",
    "  \xDF\xDC\xDC\xDB \xDB \xDC\xDC\xDB\xDF \xDB\xDF\xDF\xDC    \xDB\xDC\xDC\xDF "
    "\xDF\xDC\xDC\xDB "
    "\xDF\xDC\xDC\xDC \xDB\xDF\xDF\xDC \xDF\xDC\xDC\xDB \xDB\xDC\xDC\xDF    ",
};
constexpr CellRun kArtTail = {8, 58, "\xDF"};

// Cells where a letter's lower edge meets its own drop shadow: yellow over black.
constexpr CellRun kArtHighlights[] = {
    {6, 15, "\xDF"},     {6, 22, "\xDF\xDF"}, {6, 34, "\xDF\xDF"}, {6, 40, "\xDF"},
    {6, 45, "\xDF\xDF"}, {6, 59, "\xDF\xDF"}, {7, 23, "\xDF"},     {7, 26, "\xDF\xDF"},
    {7, 49, "\xDF\xDF"}, {0, 0, nullptr},
};

// The logo's drop shadow, half a row down and one column right.
constexpr CellRun kArtShadow[] = {
    {5, 17, "\xDC"},         {5, 19, "\xDC"},         {5, 26, "\xDC"},
    {5, 34, "\xDC"},         {5, 49, "\xDC"},         {6, 17, "\xDB"},
    {6, 19, "\xDC"},         {6, 24, "\xDC"},         {6, 26, "\xDB"},
    {6, 29, "\xDC"},         {6, 42, "\xDC"},         {6, 47, "\xDC"},
    {6, 49, "\xDB"},         {6, 52, "\xDC"},         {6, 54, "\xDC"},
    {6, 57, "\xDC"},         {7, 17, "\xDB"},         {7, 19, "\xDB"},
    {7, 24, "\xDC"},         {7, 37, "\xDB"},         {7, 42, "\xDB"},
    {7, 57, "\xDB"},         {7, 62, "\xDB"},         {8, 15, "\xDF\xDF\xDF"},
    {8, 19, "\xDF"},         {8, 21, "\xDF\xDF\xDF"}, {8, 26, "\xDF"},
    {8, 29, "\xDF"},         {8, 34, "\xDF\xDF\xDF"}, {8, 40, "\xDF\xDF\xDF"},
    {8, 45, "\xDF\xDF\xDF"}, {8, 49, "\xDF"},         {8, 52, "\xDF"},
    {8, 55, "\xDF\xDF\xDF"}, {8, 59, "\xDB\xDF\xDF"}, {0, 0, nullptr},
};

constexpr char kTagline[] = "Halvorine";

// COPY/BACKUP in block letters, rows 11-15 from column 3.
constexpr int kTitleRow = 11;
constexpr int kTitleColumn = 3;
constexpr const char* kTitleLetters[] = {
    "\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB  \xDB   \xDB     \xDB  "
    "\xDB\xDB\xDB\xDB\xDB   \xDB\xDB\xDB   \xDB\xDB\xDB\xDB\xDB  \xDB   \xDB  \xDB   \xDB  "
    "\xDB\xDB\xDB\xDB\xDB",
    "\xDB      \xDB   \xDB  \xDB   \xDB  \xDB   \xDB    \xDB   \xDB   \xDB  \xDB   \xDB  \xDB      "
    "\xDB  \xDB   \xDB   \xDB  \xDB   \xDB",
    "\xDB      \xDB   \xDB  \xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB   \xDB    "
    "\xDB\xDB\xDB\xDB\xDB  "
    "\xDB\xDB\xDB\xDB\xDB  \xDB      \xDB\xDB\xDB    \xDB   \xDB  \xDB\xDB\xDB\xDB\xDB",
    "\xDB      \xDB   \xDB  \xDB        \xDB    \xDB     \xDB   \xDB  \xDB   \xDB  \xDB      \xDB  "
    "\xDB   \xDB   \xDB  \xDB",
    "\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB  \xDB        \xDB   \xDB      \xDB\xDB\xDB\xDB\xDB "
    " "
    "\xDB   \xDB  \xDB\xDB\xDB\xDB\xDB  \xDB   \xDB  \xDB\xDB\xDB\xDB\xDB  \xDB",
};

// Shadow of the block letters, half a row down and one column right. The first letter's top bar
// fills columns 3 to 7 of row 11, so its shadow shows as a lower half block at column 8, then as
// upper half blocks on row 12. Row 16 holds what falls below the last row of letters. The entry
// with null cells ends the table.
constexpr CellRun kTitleShadow[] = {
    {11, 8, "\xDC"},
    {11, 15, "\xDC"},
    {11, 22, "\xDC"},
    {11, 25, "\xDC"},
    {11, 29, "\xDC"},
    {11, 35, "\xDC"},
    {11, 42, "\xDC"},
    {11, 48, "\xDC"},
    {11, 56, "\xDC"},
    {11, 59, "\xDC"},
    {11, 63, "\xDC"},
    {11, 66, "\xDC"},
    {11, 70, "\xDC"},
    {11, 77, "\xDC"},
    {12, 4, "\xDB\xDF\xDF\xDF\xDF"},
    {12, 11, "\xDB\xDF\xDF"},
    {12, 15, "\xDB"},
    {12, 18, "\xDB\xDF\xDF"},
    {12, 22, "\xDB"},
    {12, 25, "\xDB"},
    {12, 29, "\xDB"},
    {12, 34, "\xDC\xDF"},
    {12, 38, "\xDB\xDF\xDF"},
    {12, 42, "\xDB"},
    {12, 45, "\xDC\xDF\xDF"},
    {12, 49, "\xDC"},
    {12, 52, "\xDB\xDF\xDF\xDF\xDF"},
    {12, 59, "\xDB"},
    {12, 62, "\xDC\xDF"},
    {12, 66, "\xDB"},
    {12, 70, "\xDB"},
    {12, 73, "\xDB\xDF\xDF"},
    {12, 77, "\xDB"},
    {13, 4, "\xDB"},
    {13, 11, "\xDB"},
    {13, 15, "\xDB"},
    {13, 22, "\xDB"},
    {13, 29, "\xDB"},
    {13, 33, "\xDC\xDF"},
    {13, 42, "\xDB"},
    {13, 49, "\xDB"},
    {13, 52, "\xDB"},
    {13, 61, "\xDC\xDF"},
    {13, 66, "\xDB"},
    {13, 70, "\xDB"},
    {13, 77, "\xDB"},
    {14, 4, "\xDB"},
    {14, 11, "\xDB"},
    {14, 15, "\xDB"},
    {14, 18, "\xDB\xDF\xDF\xDF\xDF"},
    {14, 25, "\xDF"},
    {14, 27, "\xDB\xDF\xDF"},
    {14, 32, "\xDC\xDF"},
    {14, 38, "\xDB\xDF\xDF"},
    {14, 42, "\xDB"},
    {14, 45, "\xDB\xDF\xDF"},
    {14, 49, "\xDB"},
    {14, 52, "\xDB"},
    {14, 59, "\xDB\xDF"},
    {14, 62, "\xDC"},
    {14, 66, "\xDB"},
    {14, 70, "\xDB"},
    {14, 73, "\xDB\xDF\xDF\xDF\xDF"},
    {15, 8, "\xDC"},
    {15, 15, "\xDB"},
    {15, 18, "\xDB"},
    {15, 27, "\xDB"},
    {15, 31, "\xDC\xDF"},
    {15, 42, "\xDB"},
    {15, 45, "\xDB"},
    {15, 49, "\xDB"},
    {15, 56, "\xDC"},
    {15, 59, "\xDB"},
    {15, 63, "\xDC"},
    {15, 70, "\xDB"},
    {15, 73, "\xDB"},
    {16, 4, "\xDF\xDF\xDF\xDF\xDF"},
    {16, 11, "\xDF\xDF\xDF\xDF\xDF"},
    {16, 18, "\xDF"},
    {16, 27, "\xDF"},
    {16, 31, "\xDF"},
    {16, 38, "\xDF\xDF\xDF\xDF\xDF"},
    {16, 45, "\xDF"},
    {16, 49, "\xDF"},
    {16, 52, "\xDF\xDF\xDF\xDF\xDF"},
    {16, 59, "\xDF"},
    {16, 63, "\xDF"},
    {16, 66, "\xDF\xDF\xDF\xDF\xDF"},
    {16, 73, "\xDF"},
    {0, 0, nullptr},
};

// The 57 characters fill columns 12 to 68, and the outer spaces keep the text apart from the rule
// on either side.
constexpr char kNotice[] = " Makes working backups of bootable diagnostic diskettes. ";
constexpr int kNoticeRow = 21;
constexpr int kNoticeColumn = 12;

// Foreground 0x0B on the colour scheme's blue gives 0x1B. Unlike SetTextAttribute, this keeps the
// foreground's intensity bit, which the yellow and light cyan need.
uint16_t OnNormalBackground(uint16_t foreground) {
  return static_cast<uint16_t>((ColorScheme.normalBackground << 4) | foreground);
}

void DrawRun(const CellRun& run) {
  PrintAt(run.row, run.column, "%s", run.cells);
}

// Stops at the first entry whose cells pointer is null, so a table without that entry would be
// read past its end.
void DrawRuns(const CellRun* runs) {
  for (; runs->cells != nullptr; ++runs) DrawRun(*runs);
}

// Fills three rows in a row: 1 to 3 for the top band, 20 to 22 for the bottom one.
void DrawRules(int firstRow) {
  for (int row = firstRow; row < firstRow + 3; ++row) {
    SetCursor(row, kRuleColumn);
    for (int i = 0; i < kRuleLength; ++i) PutChar(kRuleCharacter);
  }
}

}  // namespace

// Paints the page in layers, each overwriting cells of the ones before, so the order of the steps
// matters. It then waits for a key and returns it. TextAttribute is left at the notice's colours,
// and DisktwinMain goes on to draw the main screen's frame in them.
KeyCode ShowTitleScreen() {
  ClearScreen();
  HideCursor();
  UseAlertAttribute(0);
  ClearKeyHelpLine();
  // Added after the line is cleared, so that only the cells of the prompt blink and the rest of
  // the bar stays steady.
  TextAttribute |= kBlinkBit;
  // The prompt has 27 characters, so it starts at (80 - 27) / 2 = column 26.
  PrintAt(kPromptRow, (80 - static_cast<int>(strlen(kPrompt))) / 2, kPrompt);
  TextAttribute = savedAttribute;

  TextAttribute = OnNormalBackground(kRuleForeground);
  // DrawBox blanks its inside, rows 1 to 22, so it must come before everything drawn there. The
  // frame ends on row 23 and leaves the prompt on row 24 alone.
  DrawBox(0, 0, 22, 78, 0, nullptr, 0);
  DrawRules(1);

  TextAttribute = OnNormalBackground(kArtForeground);
  for (int i = 0; i < 3; ++i) PrintAt(kArtRow + i, kArtColumn, kArtBand[i]);
  DrawRun(kArtTail);
  PrintAt(9, 24, kTagline);
  for (int i = 0; i < 5; ++i) PrintAt(kTitleRow + i, kTitleColumn, kTitleLetters[i]);
  PrintAt(17, 33, "Version %s", versionText);

  TextAttribute = kHighlightAttribute;
  // Writes the same half blocks again with a black background: the upper half stays yellow and the
  // lower half turns into shadow, which one cell can show only through its two colours.
  DrawRuns(kArtHighlights);

  // Foreground 0 draws the shadow blocks in black, with the normal background in the open half of
  // each half block.
  TextAttribute = OnNormalBackground(0);
  DrawRuns(kArtShadow);
  DrawRuns(kTitleShadow);

  TextAttribute = OnNormalBackground(kRuleForeground);
  DrawRules(20);

  TextAttribute = OnNormalBackground(kNoticeForeground);
  // Goes over the middle one of the three rules just drawn, leaving short pieces of it at both
  // ends.
  PrintAt(kNoticeRow, kNoticeColumn, kNotice);

  // Sounds the bell once the page is complete; as a control code it draws nothing.
  PutChar(kBell);
  return ReadKey();
}
