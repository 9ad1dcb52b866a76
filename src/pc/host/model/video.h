// The video adapter and its BIOS as a typed model over the BIOS data area and video memory.
#pragma once
#include <stdint.h>

namespace pc::host {

constexpr int kTextRows = 25;
constexpr int kMaxColumns = 80;

// Each returns what the BIOS function does; the interrupt 10h handler only decodes registers.
// False, nothing changed, when the adapter lacks the mode. `clear` false keeps video memory
// (mode numbers with bit 7 set).
bool SetVideoMode(uint8_t mode, bool clear = true);
void SetCursorShape(uint16_t shape);
void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
void ScrollWindowUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);
void WriteCharAndAttribute(uint8_t character, uint8_t attribute, uint8_t page, uint16_t count);
void TeletypeOutput(uint8_t character, uint8_t page);
bool DisplayCombination(uint8_t& activeDisplay);  // false when the adapter lacks the function

// The power-on state: start mode set, bell count zero.
void ResetVideo();
int BellCount();

// A picture of the active text page for front ends and the screen log.
struct TextScreen {
  uint8_t mode = 0;
  int columns = 0;                         // 80 or 40; 0 in a graphics mode (cells all blank)
  uint16_t cells[kTextRows][kMaxColumns];  // character low, attribute high
  int cursorRow = 0;
  int cursorColumn = 0;
  uint16_t cursorShape = 0;
  bool cursorHidden = false;
};
TextScreen CaptureTextScreen();

// A shape whose start line has bit 5 set, or starts below its end line, shows no cursor.
bool CursorShapeHidden(uint16_t shape);

}  // namespace pc::host
