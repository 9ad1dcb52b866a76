/*
 * Shows the emulated PC's text page on a display and feeds the host's key events to the program as
 * keystrokes. ReadKey draws and then waits, while Tick polls without waiting and redraws at
 * intervals; both open the display on first use and pass events through Handle. Each drawing turns
 * the captured page into a frame, compares it with the frame last sent and writes just the
 * differences. What the display holds now (page, notice or plain menu) is remembered, because that
 * comparison is valid only over a page. The host menu runs its own input loop inside Handle, so
 * the caller gets control back once it closes.
 */
#include "pc/host/program/full_screen.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "pc/host/model/cp437.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/model/video.h"
#include "pc/host/program/host_menu.h"
#include "pc/host/program/options.h"
#include "pc/video_bios.h"

namespace pc::host {
namespace {

// Limits only the redraws made from Tick, to about ten a second; key waits and resizes draw at
// once.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Draw writes exactly two of these lines, so its loop bound must change with this array.
constexpr const char* kTooSmallLines[] = {
    "DISKTWIN needs a terminal of at least 80 columns and 25 lines.",
    "Please enlarge this one, or press F12 for the host menu.",
};
constexpr const char* kPlainMenuTitle = "DISKTWIN host menu (Up, Down, Enter; Escape goes back)";
// Written over the top edge of the box; the blanks at its ends keep the words off the frame line.
constexpr const char* kMenuTitle = " DISKTWIN host ";

// The host menu's box: bright white on black, the selected line in reverse.
constexpr uint8_t kMenuForeground = 15;

using Frame = DisplayCell[kTextRows][kMaxColumns];

// A cell of the page. Monochrome attributes are reverse, invisible, underline or normal, each
// maybe bright; bit 7 blinks.
DisplayCell PageCell(uint16_t cell, bool mono) {
  // The high byte is the attribute, the low byte the character: 0x1F41 gives 'A' in foreground 15
  // on background 1, not blinking.
  const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
  DisplayCell out;
  out.glyph = Cp437ToUnicode(static_cast<uint8_t>(cell & 0xFF));
  out.foreground = attribute & 0x0F;
  out.background = (attribute >> 4) & 0x07;
  out.style = (attribute & 0x80) ? kCellBlink : 0;
  if (!mono) return out;
  const uint8_t bright = attribute & 0x08;
  // The mask 0x77 drops the bright and blink bits, so 0x70, 0x78 and 0xF0 all count as reverse,
  // and 0x00, 0x08 and 0x80 as invisible.
  if ((attribute & 0x77) == 0x70) {
    out.foreground = 0;
    out.background = 7;
  } else if ((attribute & 0x77) == 0x00) {
    out.foreground = 0;
    out.background = 0;
  } else {
    // Attribute 0x09 gives 7 | 8 = 15 and, with its low three bits equal to 1, an underline.
    out.foreground = static_cast<uint8_t>(7 | bright);
    out.background = 0;
    if ((attribute & 0x07) == 0x01) out.style |= kCellUnderline;
  }
  return out;
}

// A cursor of half the character cell or more shows as a block.
CursorShape PageCursor(const TextScreen& screen) {
  if (screen.cursorHidden) return CursorShape::kHidden;
  const int cellLines = screen.mode == kModeMdaText ? 14 : 8;
  // The start line is in the high byte and the end line in the low one. With 8 lines to a cell,
  // 0x0607 covers 2 lines and is an underline, while 0x0007 covers all 8 and is a block.
  const int start = (screen.cursorShape >> 8) & 0x1F;
  const int end = screen.cursorShape & 0x1F;
  return end - start + 1 >= cellLines / 2 ? CursorShape::kBlock : CursorShape::kUnderline;
}

// The cells of a line of text (UTF-8) in the display's own colours.
std::vector<DisplayCell> PlainLine(const std::string& text, uint8_t style = kCellPlain) {
  // One cell per decoded character, not per byte, so the cell count can be compared with a width
  // in columns.
  std::vector<DisplayCell> cells;
  for (char32_t glyph : DecodeUtf8(text)) {
    DisplayCell cell;
    cell.glyph = glyph;
    cell.style = style;
    cells.push_back(cell);
  }
  return cells;
}

class FullScreenFrontEnd : public FrontEnd {
 public:
  FullScreenFrontEnd(std::unique_ptr<Display> display, std::unique_ptr<InputSource> input)
      : display_(std::move(display)), input_(std::move(input)) {}

  // Draws first, so that what the program printed is visible while it waits. Events that queue no
  // keystroke, such as a resize or F12, just send the loop round again.
  uint16_t ReadKey() override {
    Start();
    Draw(false);
    for (;;) {
      if (!typedAhead_.empty()) {
        const uint16_t ax = typedAhead_.front();
        typedAhead_.pop_front();
        return ax;
      }
      Handle(input_->Next(-1));
    }
  }

  // Takes in everything pending, so keys typed while the program is busy are kept for later
  // ReadKey calls. F12 here holds Tick until the menu closes.
  void Tick() override {
    Start();
    for (InputEvent event = input_->Next(0); event.kind != InputEvent::kNone;
         event = input_->Next(0))
      Handle(event);
    if (std::chrono::steady_clock::now() - lastDraw_ >= kRedrawInterval) Draw(false);
  }

  void Bell() override { display_->Bell(); }

  void Close() override {
    if (started_) display_->Close();
  }

  bool WentFullScreen() const override { return started_; }

 private:
  // What the display holds now. Any value but kPage makes ShowFrame draw the whole page.
  enum class Shown { kNothing, kPage, kNotice, kPlainMenu };

  void Start() {
    if (started_) return;
    // Set before Open, so Close and WentFullScreen already treat the display as started if EndRun
    // is reached from here.
    started_ = true;
    std::string why;
    if (!display_->Open(why)) EndRun(kExitUsage, why);
  }

  // Asks for the size on every call and hands it back to the caller; a display of exactly the
  // page's size is large enough.
  bool TooSmall(int& columns, int& rows) const {
    display_->Size(columns, rows);
    return columns < kMaxColumns || rows < kTextRows;
  }

  // A key goes to the program, unless the page can't be seen; F12 opens the host menu.
  void Handle(const InputEvent& event) {
    if (event.kind == InputEvent::kResize) {
      Draw(true);
      return;
    }
    if (event.kind != InputEvent::kKey) return;
    const HostKey key = DecodeKeyEvent(event.key);
    int columns = 0, rows = 0;
    // Keystrokes made while the page is hidden by the notice are dropped, not queued; F12 is still
    // obeyed below.
    if (key.kind == HostKey::kKeystroke && !TooSmall(columns, rows)) typedAhead_.push_back(key.ax);
    if (key.kind == HostKey::kHostMenu) {
      RunHostMenu();
      Draw(true);
    }
  }

  // The page, or the notice when the display is too small for it. `repaint`: everything is
  // drawn anew.
  void Draw(bool repaint) {
    lastDraw_ = std::chrono::steady_clock::now();
    int columns = 0, rows = 0;
    if (TooSmall(columns, rows)) {
      // The notice doesn't change, so without this return every timed redraw would clear and
      // rewrite it.
      if (shown_ == Shown::kNotice && !repaint) return;
      display_->Clear(repaint);
      for (int row = 0; row < 2 && row < rows; ++row) WriteLine(row, kTooSmallLines[row], columns);
      display_->SetCursor(0, 0, CursorShape::kHidden);
      display_->Flush();
      shown_ = Shown::kNotice;
      return;
    }
    const TextScreen screen = CaptureTextScreen();
    Frame frame;
    PageFrame(screen, frame);
    ShowFrame(frame, screen.mode, repaint);
    display_->SetCursor(screen.cursorRow, screen.cursorColumn, PageCursor(screen));
    display_->Flush();
  }

  static void PageFrame(const TextScreen& screen, Frame& frame) {
    const bool mono = screen.mode == kModeMdaText;
    for (int row = 0; row < kTextRows; ++row)
      for (int column = 0; column < kMaxColumns; ++column)
        frame[row][column] = PageCell(screen.cells[row][column], mono);
  }

  // Sends the cells of `frame` that differ from those shown, a run of them at a time.
  void ShowFrame(const Frame& frame, uint8_t mode, bool repaint) {
    // The differences can be trusted only if the last thing drawn was a page in the same mode;
    // otherwise every row is sent.
    if (repaint || shown_ != Shown::kPage || mode != shownMode_) {
      display_->Clear(repaint);
      for (int row = 0; row < kTextRows; ++row) display_->Write(row, 0, frame[row], kMaxColumns);
    } else {
      for (int row = 0; row < kTextRows; ++row) {
        int column = 0;
        while (column < kMaxColumns) {
          if (frame[row][column] == shownFrame_[row][column]) {
            ++column;
            continue;
          }
          // If columns 3, 4, 5 and 9 differ, this makes two writes: three cells from column 3,
          // then one cell from column 9.
          int end = column + 1;
          while (end < kMaxColumns && frame[row][end] != shownFrame_[row][end]) ++end;
          display_->Write(row, column, &frame[row][column], end - column);
          column = end;
        }
      }
    }
    // Must follow the writes: the next comparison takes this copy as what the display shows, menu
    // box included.
    std::memcpy(shownFrame_, frame, sizeof shownFrame_);
    shownMode_ = mode;
    shown_ = Shown::kPage;
  }

  // A line of plain text from the left edge, cut (never wrapped) to `width` cells.
  void WriteLine(int row, const std::string& text, int width, uint8_t style = kCellPlain) {
    std::vector<DisplayCell> cells = PlainLine(text, style);
    if (static_cast<int>(cells.size()) > width) cells.resize(static_cast<size_t>(width));
    if (!cells.empty()) display_->Write(row, 0, cells.data(), static_cast<int>(cells.size()));
  }

  // Reads the input itself, so keys pressed here go to the menu and never into typedAhead_. It
  // ends on F12 or when HostMenuKey returns true.
  void RunHostMenu() {
    int selected = 0;
    bool repaint = false;
    for (;;) {
      // Fetched anew each round, so a label that changes while the menu is open is shown as it now
      // stands.
      const std::vector<std::string> labels = HostMenuLabels();
      ShowMenu(labels, selected, repaint);
      repaint = false;
      const InputEvent event = input_->Next(-1);
      if (event.kind == InputEvent::kResize) {
        repaint = true;
        continue;
      }
      if (event.kind != InputEvent::kKey) continue;
      const HostKey key = DecodeKeyEvent(event.key);
      if (key.kind == HostKey::kHostMenu) return;
      if (key.kind == HostKey::kKeystroke &&
          HostMenuKey(key.ax, static_cast<int>(labels.size()), selected))
        return;
    }
  }

  void ShowMenu(const std::vector<std::string>& items, int selected, bool repaint) {
    int columns = 0, rows = 0;
    // Tested each round, so a resize switches an open menu between its boxed and plain forms.
    if (TooSmall(columns, rows)) {
      ShowPlainMenu(items, selected, columns, rows, repaint);
      return;
    }
    const TextScreen screen = CaptureTextScreen();
    Frame frame;
    PageFrame(screen, frame);
    // The box is drawn into this local frame, not the machine's page, so moving the selection
    // sends just the changed cells.
    MenuBox(items, selected, frame);
    ShowFrame(frame, screen.mode, repaint);
    display_->SetCursor(0, 0, CursorShape::kHidden);
    display_->Flush();
  }

  // The host menu as a framed box over the middle of the page.
  static void MenuBox(const std::vector<std::string>& items, int selected, Frame& frame) {
    std::vector<std::vector<DisplayCell>> labels;
    int width = static_cast<int>(std::strlen(kMenuTitle)) + 4;
    for (const std::string& item : items) {
      labels.push_back(PlainLine(item, 0));
      width = std::max(width, static_cast<int>(labels.back().size()) + 6);
    }
    // A 20-character label asks for 26 columns: the two edges, and two blanks on either side. The
    // height adds the two edges and a blank row above and below the items.
    width = std::min(width, kMaxColumns);
    const int height = static_cast<int>(items.size()) + 4;
    const int top = (kTextRows - height) / 2;
    const int left = (kMaxColumns - width) / 2;
    // Cells off the page are skipped, since a menu taller than the page makes `top` negative.
    auto put = [&](int row, int column, char32_t glyph, uint8_t style) {
      if (row < 0 || row >= kTextRows || column < 0 || column >= kMaxColumns) return;
      DisplayCell& cell = frame[row][column];
      cell.glyph = glyph;
      cell.foreground = kMenuForeground;
      cell.background = 0;
      cell.style = style;
    };
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const bool edgeRow = row == 0 || row == height - 1;
        const bool edgeColumn = column == 0 || column == width - 1;
        // Interior cells stay blank, which hides the page behind the box.
        uint8_t code = ' ';
        if (edgeRow && edgeColumn)
          code = row == 0 ? (column == 0 ? 0xDA : 0xBF) : (column == 0 ? 0xC0 : 0xD9);
        else if (edgeRow)
          code = 0xC4;
        else if (edgeColumn)
          code = 0xB3;
        put(top + row, left + column, Cp437ToUnicode(code), 0);
      }
    }
    const int titleLength = static_cast<int>(std::strlen(kMenuTitle));
    for (int i = 0; i < titleLength; ++i)
      put(top, left + (width - titleLength) / 2 + i, static_cast<char32_t>(kMenuTitle[i]), 0);
    for (size_t i = 0; i < labels.size(); ++i) {
      const uint8_t style = static_cast<int>(i) == selected ? kCellReverse : 0;
      const int row = top + 2 + static_cast<int>(i);
      // The blanks go first, so the selected line is a full bar: in a box 26 wide it covers
      // columns 2 to 23, and the text starts at column 3.
      for (int column = 2; column < width - 2; ++column) put(row, left + column, U' ', style);
      for (size_t c = 0; c < labels[i].size() && 3 + static_cast<int>(c) < width - 2; ++c)
        put(row, left + 3 + static_cast<int>(c), labels[i][c].glyph, style);
    }
  }

  // The host menu as plain lines, for a display too small for the page: Quit now must stay
  // within reach.
  void ShowPlainMenu(const std::vector<std::string>& items, int selected, int columns, int rows,
                     bool repaint) {
    const int width = columns > 1 ? columns - 1 : 1;  // lines are cut, never wrapped
    display_->Clear(repaint);
    WriteLine(0, kPlainMenuTitle, width);
    // Items start at row 2 and those that don't fit are left out: with 10 rows, the first 8 are
    // shown.
    for (size_t i = 0; i < items.size() && static_cast<int>(i) + 2 < rows; ++i) {
      const bool current = static_cast<int>(i) == selected;
      WriteLine(static_cast<int>(i) + 2, (current ? "> " : "  ") + items[i], width,
                current ? kCellPlain | kCellReverse : kCellPlain);
    }
    display_->SetCursor(0, 0, CursorShape::kHidden);
    display_->Flush();
    shown_ = Shown::kPlainMenu;  // the page or the notice is drawn whole when the menu closes
  }

  std::unique_ptr<Display> display_;
  std::unique_ptr<InputSource> input_;
  // Keystrokes in the order typed: Handle adds at the back, ReadKey takes from the front.
  std::deque<uint16_t> typedAhead_;
  bool started_ = false;
  std::chrono::steady_clock::time_point lastDraw_;
  Shown shown_ = Shown::kNothing;
  uint8_t shownMode_ = 0;
  // Describes the display only while shown_ is kPage.
  Frame shownFrame_;
};

}  // namespace

// Takes ownership of both; the display isn't opened until the first ReadKey or Tick.
std::unique_ptr<FrontEnd> MakeFullScreenFrontEnd(std::unique_ptr<Display> display,
                                                 std::unique_ptr<InputSource> input) {
  return std::make_unique<FullScreenFrontEnd>(std::move(display), std::move(input));
}

}  // namespace pc::host
