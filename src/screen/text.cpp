// Text output through the video BIOS, attributes and the colour scheme.
#include "screen/text.h"

#include "pc/memory.h"
#include "pc/video_bios.h"

// Sends characters, cursor moves, scrolls and mode changes to the video BIOS through
// VideoInterrupt, and reads or writes single words of memory directly. Characters take their
// colour from TextAttribute, which is filled from ColorScheme or built by SetTextAttribute.
// displayKind has to be set before SelectColorScheme, which picks the scheme and loads the normal
// attribute.
ColorSchemeFields ColorScheme;
uint16_t TextAttribute;
uint16_t savedAttribute;
int16_t displayKind;
uint16_t savedCursorShape;

namespace {

// With intensity 1, SetHighlight yields 0x1F for normal text and 0x4F for highlighted text.
constexpr ColorSchemeFields kColorScheme = {
    pc::kColorTextSegment,  // videoSegment
    1,                      // normalBackground: blue
    7,                      // normalForeground: light grey
    4,                      // highlightBackground: red
    7,                      // highlightForeground
    1,                      // intensity
    0,                      // blink
    0x4F,                   // alertAttribute: bright white on red
    0x1E,                   // statusAttribute: yellow on blue
};

// Highlighting here is reverse video: 0x07 for normal text, 0x70 for highlighted text.
constexpr ColorSchemeFields kMonochromeScheme = {
    pc::kMonoTextSegment,  // videoSegment
    0,                     // normalBackground: black
    7,                     // normalForeground
    7,                     // highlightBackground
    0,                     // highlightForeground
    0,                     // intensity
    0,                     // blink
    0x70,                  // alertAttribute: black on light grey
    0x0F,                  // statusAttribute: bright white on black
};

constexpr uint16_t kClearAttribute = 0x07;
constexpr int kScreenColumns = 80;
constexpr int kLastRow = 24;
constexpr int kLastColumn = 79;

uint16_t Function(uint8_t function, uint8_t low) {
  return pc::MakeWord(function, low);
}

// The BIOS takes a screen position as one word, row in the high byte and column in the low byte.
uint16_t RowColumn(int row, int column) {
  return pc::MakeWord(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

}  // namespace

uint16_t VideoInterrupt(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  pc::Registers regs = {ax, bx, cx, dx, false};
  pc::CallVideoBios(regs);
  return regs.ax;
}

// Function 09h writes the character with its attribute but leaves the cursor in place; the
// teletype call then writes it again and moves the cursor on. Codes below 32 skip the first step,
// so that bell, carriage return and line feed act instead of showing as glyphs.
void PutChar(int ch) {
  uint8_t character = static_cast<uint8_t>(ch);
  if (character >= 32)
    VideoInterrupt(Function(pc::kVideoWriteCharAttr, character), TextAttribute, 1, 0);
  VideoInterrupt(Function(pc::kVideoTeletype, character), TextAttribute, 0, 0);
}

void SetCursor(int row, int column) {
  VideoInterrupt(Function(pc::kVideoSetCursorPosition, 0), 0, 0, RowColumn(row, column));
}

void ClearScreen() {
  SetCursor(0, 0);
  // A line count of 0 blanks the whole window, here 0,0 to 24,79, always in light grey on black
  // whatever TextAttribute holds.
  VideoInterrupt(Function(pc::kVideoScrollUp, 0), pc::MakeWord(kClearAttribute, 0), 0,
                 RowColumn(kLastRow, kLastColumn));
}

// Writes 80 - column spaces in one BIOS call, in the current TextAttribute. The cursor stays at
// the given position.
void ClearToEndOfLine(int row, int column) {
  SetCursor(row, column);
  VideoInterrupt(Function(pc::kVideoWriteCharAttr, ' '), TextAttribute,
                 static_cast<uint16_t>(kScreenColumns - column), 0);
}

void ScrollWindowUp(int top, int left, int bottom, int right, int lines, int attribute) {
  VideoInterrupt(Function(pc::kVideoScrollUp, static_cast<uint8_t>(lines)),
                 pc::MakeWord(static_cast<uint8_t>(attribute), 0), RowColumn(top, left),
                 RowColumn(bottom, right));
}

void HideCursor() {
  VideoInterrupt(Function(pc::kVideoSetCursorShape, 0), 0, pc::kCursorHidden, 0);
}

// savedCursorShape must have been filled before the cursor was first hidden; DisktwinMain does
// this at start-up.
void RestoreCursorShape() {
  VideoInterrupt(Function(pc::kVideoSetCursorShape, 0), 0, savedCursorShape, 0);
}

// Background 4, foreground 7, intensity 1 and blink 0 give 0x40 | 0x07 | 0x08 = 0x4F. Colours are
// cut to three bits, and the high byte becomes 0, which keeps output on display page 0.
void SetTextAttribute(int background, int foreground, int intensity, int blink) {
  uint16_t value = static_cast<uint16_t>(((background & 0x07) << 4) | (foreground & 0x07));
  if (intensity != 0) value |= 0x08;
  if (blink != 0) value |= 0x80;
  TextAttribute = value;
}

void SelectColorScheme() {
  ColorScheme = (displayKind >= 0 && displayKind <= 2) ? kColorScheme : kMonochromeScheme;
  // The cells are where the mode in use keeps them, even when the display kind and the mode
  // disagree (a monochrome kind while a colour mode is up): saved regions must come back.
  ColorScheme.videoSegment =
      CurrentVideoMode() == pc::kModeMdaText ? pc::kMonoTextSegment : pc::kColorTextSegment;
  SetHighlight(0);  // the normal attribute
}

// There is one save slot, shared with UseStatusAttribute: a second call before the caller restores
// TextAttribute overwrites the first saved value.
void UseAlertAttribute(int beep) {
  savedAttribute = TextAttribute;
  TextAttribute = ColorScheme.alertAttribute;
  if ((beep & 0xFF) != 0) PutChar(7);
}

void UseStatusAttribute() {
  savedAttribute = TextAttribute;
  TextAttribute = ColorScheme.statusAttribute;
}

void SetHighlight(int on) {
  if (on != 0) {
    SetTextAttribute(ColorScheme.highlightBackground, ColorScheme.highlightForeground,
                     ColorScheme.intensity, ColorScheme.blink);
  } else {
    SetTextAttribute(ColorScheme.normalBackground, ColorScheme.normalForeground,
                     ColorScheme.intensity, ColorScheme.blink);
  }
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  return pc::ReadMemoryWord(segment, offset);
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  pc::WriteMemoryWord(segment, offset, value);
}

void SetVideoMode(int mode) {
  VideoInterrupt(Function(pc::kVideoSetMode, static_cast<uint8_t>(mode)), 0, 0, 0);
}

uint8_t CurrentVideoMode() {
  return pc::ReadMemoryByte(pc::kBiosDataSegment, pc::kBdaVideoMode);
}
