// Text output, attributes and the colour scheme.
#pragma once
#include <stdint.h>

struct ColorSchemeFields {
  uint16_t videoSegment;
  uint16_t normalBackground;
  uint16_t normalForeground;
  uint16_t highlightBackground;
  uint16_t highlightForeground;
  uint16_t intensity;
  uint16_t blink;
  uint16_t alertAttribute;
  uint16_t statusAttribute;
};

extern ColorSchemeFields ColorScheme;
extern uint16_t TextAttribute;   // low byte: PC attribute; high byte: display page (0)
extern uint16_t savedAttribute;  // the one slot of UseAlertAttribute / UseStatusAttribute
extern int16_t displayKind;      // 0-2 colour, anything else monochrome
constexpr int16_t kMonochromeDisplayKind = 3;  // 80x25 monochrome, also where forced
extern uint16_t savedCursorShape;

uint16_t VideoInterrupt(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);
void PutChar(int ch);
void SetCursor(int row, int column);
void ClearScreen();
void ClearToEndOfLine(int row, int column);
void ScrollWindowUp(int top, int left, int bottom, int right, int lines, int attribute);
void HideCursor();
void RestoreCursorShape();
void SetTextAttribute(int background, int foreground, int intensity, int blink);
void SelectColorScheme();
void UseAlertAttribute(int beep);
void UseStatusAttribute();
void SetHighlight(int on);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);

// The video mode: set through the BIOS, read back from the BIOS data area.
void SetVideoMode(int mode);
uint8_t CurrentVideoMode();
