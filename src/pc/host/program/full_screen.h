// The full-screen front end, the same for every host system: the key loop, the redraw pacing,
// the host menu (F12), the notice of a screen too small for the page with its plain host menu,
// the colours of a monochrome page and the cursor's shape. Each system gives it a display to
// draw on and an input source to read keys from: two small adapters (the terminal through
// ncurses, the Windows console, a web page).
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "pc/host/model/front_end.h"
#include "pc/host/program/key_event.h"

namespace pc::host {

// Display styles of a cell, as bits.
constexpr uint8_t kCellUnderline = 0x01;
constexpr uint8_t kCellBlink = 0x02;
constexpr uint8_t kCellReverse = 0x04;  // foreground and background swapped
constexpr uint8_t kCellPlain = 0x08;    // in the display's own colours, which the cell doesn't give

// One character cell as the display is to show it.
struct DisplayCell {
  char32_t glyph = U' ';   // Unicode; the page's code page 437 already mapped
  uint8_t foreground = 7;  // PC colour numbers (blue in bit 0, red in bit 2), 0-15
  uint8_t background = 0;  // 0-7
  uint8_t style = 0;       // kCell... bits
  bool operator==(const DisplayCell& other) const {
    return glyph == other.glyph && foreground == other.foreground &&
           background == other.background && style == other.style;
  }
  bool operator!=(const DisplayCell& other) const { return !(*this == other); }
};

enum class CursorShape { kHidden, kUnderline, kBlock };

class Display {
 public:
  virtual ~Display() = default;
  // Takes the screen over; false, with the screen left as it was, when this one can't show a
  // page: `why` then says so (the run ends with it).
  virtual bool Open(std::string& why) = 0;
  // Gives the screen back as it was found. Called once, also after a failed Open.
  virtual void Close() = 0;
  // The size it shows now, in character cells.
  virtual void Size(int& columns, int& rows) = 0;
  // Blanks the whole display in its own colours. `repaint`: what it believes it shows is
  // forgotten, so that the next Flush sends every cell again.
  virtual void Clear(bool repaint) = 0;
  // Writes `count` cells of row `row` from `column` on; all lie within Size().
  virtual void Write(int row, int column, const DisplayCell* cells, int count) = 0;
  // Places the cursor and gives it its shape (the place doesn't count when kHidden).
  virtual void SetCursor(int row, int column, CursorShape shape) = 0;
  // Shows what was written and the cursor.
  virtual void Flush() = 0;
  // The speaker; also called before Open and after Close.
  virtual void Bell() = 0;
};

struct InputEvent {
  enum Kind { kNone, kKey, kResize } kind = kNone;
  KeyEvent key;  // for kKey
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // The next event, waiting up to `waitMs` milliseconds for one: 0 only looks, -1 waits as long
  // as it takes. kNone when none came. The waiting is the system's own (a page's event loop
  // goes on meanwhile). Called only while the display is open.
  virtual InputEvent Next(int waitMs) = 0;
};

// The front end over the two adapters, started (the display opened) at the first key wait or
// tick.
std::unique_ptr<FrontEnd> MakeFullScreenFrontEnd(std::unique_ptr<Display> display,
                                                 std::unique_ptr<InputSource> input);

}  // namespace pc::host
