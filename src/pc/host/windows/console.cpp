// The full-screen front end of a Windows console: the emulated text page drawn cell for cell
// (a console cell is a character and a PC attribute), console key events turned into the
// pairs a PC keyboard gives, the host menu on F12, and the console put back as it was.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "pc/host/model/cp437.h"
#include "pc/host/model/front_end.h"
#include "pc/host/model/keyboard.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/model/video.h"
#include "pc/host/program/host_menu.h"
#include "pc/host/program/options.h"
#include "pc/video_bios.h"

namespace pc::host {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

uint16_t Named(const char* name) {
  return FindNamedKey(name)->ax;
}

// What the console showed before the run, put back on every way out.
struct SavedConsole {
  bool saved = false;
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO buffer = {};
  CONSOLE_CURSOR_INFO cursor = {};
  SMALL_RECT region = {};
  std::vector<CHAR_INFO> cells;
};
SavedConsole savedConsole;

void RestoreConsole() {
  SavedConsole& saved = savedConsole;
  if (!saved.saved) return;
  saved.saved = false;
  if (!saved.cells.empty()) {
    const COORD size = {static_cast<SHORT>(saved.region.Right - saved.region.Left + 1),
                        static_cast<SHORT>(saved.region.Bottom - saved.region.Top + 1)};
    SMALL_RECT region = saved.region;
    WriteConsoleOutputW(saved.output, saved.cells.data(), size, COORD{0, 0}, &region);
  }
  SetConsoleTextAttribute(saved.output, saved.buffer.wAttributes);
  SetConsoleCursorInfo(saved.output, &saved.cursor);
  SetConsoleCursorPosition(saved.output, saved.buffer.dwCursorPosition);
  SetConsoleMode(saved.input, saved.inputMode);
  SetConsoleMode(saved.output, saved.outputMode);
}

BOOL WINAPI OnConsoleEvent(DWORD) {
  RestoreConsole();
  return FALSE;  // and the default handling ends the process
}

// The console attribute of a cell: the PC's bits are the console's, but bit 7, which the
// adapter gives to blinking, and a console can't blink. Monochrome attributes are reverse,
// invisible, underline or normal, each maybe bright.
WORD ConsoleAttribute(uint8_t attribute, bool mono) {
  if (!mono) return static_cast<WORD>(attribute & 0x7F);
  const WORD bright = attribute & 0x08;
  if ((attribute & 0x77) == 0x70) return 0x70;
  if ((attribute & 0x77) == 0x00) return 0x00;
  WORD out = static_cast<WORD>(0x07 | bright);
  if ((attribute & 0x07) == 0x01) out |= COMMON_LVB_UNDERSCORE;
  return out;
}

// Scan codes of the keys without a character, by virtual key.
struct VirtualScan {
  WORD virtualKey;
  uint8_t scan;
};
constexpr VirtualScan kMovementKeys[] = {
    {VK_HOME, 0x47}, {VK_UP, 0x48},   {VK_PRIOR, 0x49}, {VK_LEFT, 0x4B},   {VK_RIGHT, 0x4D},
    {VK_END, 0x4F},  {VK_DOWN, 0x50}, {VK_NEXT, 0x51},  {VK_INSERT, 0x52}, {VK_DELETE, 0x53},
};

enum class KeyKind { kNone, kKey, kHostMenu };

// One console key event as the PC keyboard would give it.
KeyKind DecodeKey(const KEY_EVENT_RECORD& event, uint16_t& ax) {
  if (!event.bKeyDown) return KeyKind::kNone;
  const WORD vk = event.wVirtualKeyCode;
  const DWORD state = event.dwControlKeyState;
  const bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  const bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  const bool shift = state & SHIFT_PRESSED;
  const wchar_t ch = event.uChar.UnicodeChar;
  if (vk == VK_F12) return KeyKind::kHostMenu;
  if (vk >= VK_F1 && vk <= VK_F10) {
    const uint8_t n = static_cast<uint8_t>(vk - VK_F1);
    const uint8_t base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
    ax = KeyPair(static_cast<uint8_t>(base + n), 0);
    return KeyKind::kKey;
  }
  if (vk == VK_F11) {
    ax = Named("F11");
    return KeyKind::kKey;
  }
  const bool keypadDigit = !(state & ENHANCED_KEY) && ch >= L'0' && ch <= L'9';
  for (const VirtualScan& key : kMovementKeys) {
    if (key.virtualKey != vk || keypadDigit || (ch == L'.' && vk == VK_DELETE)) continue;
    ax = KeyPair(key.scan, 0);
    return KeyKind::kKey;
  }
  if (alt && ch < 0x80 && AltLetterKey(static_cast<char>(vk), ax)) return KeyKind::kKey;
  switch (ch) {
    case 0:
      return KeyKind::kNone;  // Shift, Ctrl, Alt, the locks, and keys the PC doesn't have
    case 13:
      ax = Named("Enter");
      return KeyKind::kKey;
    case 27:
      ax = Named("Esc");
      return KeyKind::kKey;
    case 8:
    case 127:
      ax = Named("Bksp");
      return KeyKind::kKey;
    case 9:
      ax = Named(shift ? "Shift-Tab" : "Tab");
      return KeyKind::kKey;
    default:
      break;
  }
  if (ch >= 1 && ch <= 26 && CtrlLetterKey(static_cast<char>('a' + ch - 1), ax))
    return KeyKind::kKey;
  if (ch < 0x80 && CharacterKey(static_cast<char>(ch), ax)) {
    // The keypad's digits and signs come with the keypad's own scan codes.
    if (event.wVirtualScanCode >= 0x47 && event.wVirtualScanCode <= 0x53)
      ax = KeyPair(static_cast<uint8_t>(event.wVirtualScanCode), static_cast<uint8_t>(ch));
    return KeyKind::kKey;
  }
  uint8_t code = 0;
  if (ch >= 0x80 && UnicodeToCp437(static_cast<char32_t>(ch), code)) {
    ax = KeyPair(0, code);
    return KeyKind::kKey;
  }
  return KeyKind::kNone;
}

class ConsoleFrontEnd : public FrontEnd {
 public:
  uint16_t ReadKey() override {
    Start();
    Draw(false);
    for (;;) {
      if (!typedAhead_.empty()) {
        uint16_t ax = typedAhead_.front();
        typedAhead_.pop_front();
        return ax;
      }
      Next(true);
    }
  }

  void Tick() override {
    Start();
    while (Next(false)) {
    }
    if (std::chrono::steady_clock::now() - lastDraw_ >= kRedrawInterval) Draw(false);
  }

  void Bell() override {
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), L"\a", 1, &written, nullptr);
  }

  void Close() override { RestoreConsole(); }

  bool WentFullScreen() const override { return started_; }

 private:
  void Start() {
    if (started_) return;
    started_ = true;
    SavedConsole& saved = savedConsole;
    saved.input = GetStdHandle(STD_INPUT_HANDLE);
    saved.output = GetStdHandle(STD_OUTPUT_HANDLE);
    GetConsoleMode(saved.input, &saved.inputMode);
    GetConsoleMode(saved.output, &saved.outputMode);
    GetConsoleScreenBufferInfo(saved.output, &saved.buffer);
    GetConsoleCursorInfo(saved.output, &saved.cursor);
    // The page goes at the top of the window; what was there comes back at the end.
    origin_ = COORD{saved.buffer.srWindow.Left, saved.buffer.srWindow.Top};
    saved.region = SMALL_RECT{origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + kMaxColumns - 1),
                              static_cast<SHORT>(origin_.Y + kTextRows - 1)};
    saved.cells.assign(kTextRows * kMaxColumns, CHAR_INFO{});
    SMALL_RECT region = saved.region;
    if (!ReadConsoleOutputW(saved.output, saved.cells.data(), COORD{kMaxColumns, kTextRows},
                            COORD{0, 0}, &region))
      saved.cells.clear();
    saved.saved = true;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    SetConsoleMode(saved.input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  }

  // Reads one console event (waiting for one when `wait`); false when there was none.
  bool Next(bool wait) {
    DWORD pending = 0;
    if (!wait && (!GetNumberOfConsoleInputEvents(savedConsole.input, &pending) || pending == 0))
      return false;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(savedConsole.input, &record, 1, &read) || read == 0)
      EndRun(kExitUsage, "disktwin: the console gives no more keys");
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      Draw(true);
      return true;
    }
    if (record.EventType != KEY_EVENT) return true;
    uint16_t ax = 0;
    switch (DecodeKey(record.Event.KeyEvent, ax)) {
      case KeyKind::kKey:
        for (WORD i = 0; i < std::max<WORD>(record.Event.KeyEvent.wRepeatCount, 1); ++i)
          typedAhead_.push_back(ax);
        break;
      case KeyKind::kHostMenu:
        RunHostMenu();
        Draw(true);
        break;
      case KeyKind::kNone:
        break;
    }
    return true;
  }

  void Draw(bool full) {
    const TextScreen screen = CaptureTextScreen();
    Show(screen, full);
    lastDraw_ = std::chrono::steady_clock::now();
  }

  void Show(const TextScreen& screen, bool full) {
    const bool mono = screen.mode == kModeMdaText;
    CHAR_INFO cells[kTextRows][kMaxColumns];
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kMaxColumns; ++column) {
        const uint16_t cell = screen.cells[row][column];
        cells[row][column].Char.UnicodeChar =
            static_cast<WCHAR>(Cp437ToUnicode(static_cast<uint8_t>(cell & 0xFF)));
        cells[row][column].Attributes = ConsoleAttribute(static_cast<uint8_t>(cell >> 8), mono);
      }
    }
    if (full || !drawnOnce_ || std::memcmp(cells, drawn_, sizeof cells) != 0) {
      SMALL_RECT region = savedConsole.region;
      WriteConsoleOutputW(savedConsole.output, &cells[0][0], COORD{kMaxColumns, kTextRows},
                          COORD{0, 0}, &region);
      std::memcpy(drawn_, cells, sizeof cells);
      drawnOnce_ = true;
    }
    CONSOLE_CURSOR_INFO cursor = {};
    const int cellLines = mono ? 14 : 8;
    const int lines = (screen.cursorShape & 0x1F) - ((screen.cursorShape >> 8) & 0x1F) + 1;
    cursor.dwSize = static_cast<DWORD>(lines >= cellLines / 2 ? 100 : 25);
    cursor.bVisible = screen.cursorHidden ? FALSE : TRUE;
    SetConsoleCursorInfo(savedConsole.output, &cursor);
    if (!screen.cursorHidden)
      SetConsoleCursorPosition(savedConsole.output,
                               COORD{static_cast<SHORT>(origin_.X + screen.cursorColumn),
                                     static_cast<SHORT>(origin_.Y + screen.cursorRow)});
  }

  // The host menu drawn over the page as a framed box of the PC's own line characters.
  void ShowMenu(const std::vector<std::string>& items, int selected) {
    TextScreen screen = CaptureTextScreen();
    const char* title = " DISKTWIN host ";
    int width = static_cast<int>(std::strlen(title)) + 4;
    for (const std::string& item : items)
      if (static_cast<int>(item.size()) + 6 > width) width = static_cast<int>(item.size()) + 6;
    if (width > kMaxColumns) width = kMaxColumns;
    const int height = static_cast<int>(items.size()) + 4;
    const int top = (kTextRows - height) / 2;
    const int left = (kMaxColumns - width) / 2;
    const uint16_t frame = 0x0F00;  // bright white on black
    auto put = [&](int row, int column, uint8_t code, uint16_t attribute) {
      if (row >= 0 && row < kTextRows && column >= 0 && column < kMaxColumns)
        screen.cells[row][column] = static_cast<uint16_t>(attribute | code);
    };
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        uint8_t code = ' ';
        const bool edgeRow = row == 0 || row == height - 1;
        const bool edgeColumn = column == 0 || column == width - 1;
        if (edgeRow && edgeColumn)
          code = row == 0 ? (column == 0 ? 0xDA : 0xBF) : (column == 0 ? 0xC0 : 0xD9);
        else if (edgeRow)
          code = 0xC4;
        else if (edgeColumn)
          code = 0xB3;
        put(top + row, left + column, code, frame);
      }
    }
    const int titleLeft = left + (width - static_cast<int>(std::strlen(title))) / 2;
    for (int i = 0; title[i] != '\0'; ++i)
      put(top, titleLeft + i, static_cast<uint8_t>(title[i]), frame);
    for (size_t i = 0; i < items.size(); ++i) {
      const uint16_t attribute = static_cast<int>(i) == selected ? 0x7000 : frame;
      const int row = top + 2 + static_cast<int>(i);
      for (int column = 2; column < width - 2; ++column) put(row, left + column, ' ', attribute);
      for (size_t c = 0; c < items[i].size() && left + 3 + static_cast<int>(c) < left + width - 2;
           ++c)
        put(row, left + 3 + static_cast<int>(c), static_cast<uint8_t>(items[i][c]), attribute);
    }
    screen.cursorHidden = true;
    Show(screen, false);
  }

  void RunHostMenu() {
    int selected = 0;
    for (;;) {
      const std::vector<std::string> labels = HostMenuLabels();
      ShowMenu(labels, selected);
      INPUT_RECORD record;
      DWORD read = 0;
      if (!ReadConsoleInputW(savedConsole.input, &record, 1, &read) || read == 0)
        EndRun(kExitUsage, "disktwin: the console gives no more keys");
      if (record.EventType != KEY_EVENT) continue;
      uint16_t ax = 0;
      const KeyKind kind = DecodeKey(record.Event.KeyEvent, ax);
      if (kind == KeyKind::kHostMenu) return;
      if (kind == KeyKind::kKey && HostMenuKey(ax, static_cast<int>(labels.size()), selected))
        return;
    }
  }

  std::deque<uint16_t> typedAhead_;
  bool started_ = false;
  bool drawnOnce_ = false;
  COORD origin_ = {0, 0};
  CHAR_INFO drawn_[kTextRows][kMaxColumns];
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace

bool HasTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  return std::make_unique<ConsoleFrontEnd>();
}

}  // namespace pc::host
