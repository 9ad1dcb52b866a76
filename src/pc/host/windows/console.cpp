// The Windows console's adapters of the full-screen front end: a display that draws cells in a
// screen buffer of the run's own, made active for the run and the one shown before put back on
// every way out, and an input source that turns console key events into key events. Ctrl-C
// and Ctrl-Break are keys for the program; closing the window ends the run as a signal ends
// the terminal build's.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

#include "pc/host/model/front_end.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/program/full_screen.h"
#include "pc/host/program/options.h"

namespace pc::host {
namespace {

// What the run changes in the console, and how it is put back. The control handler runs on a
// thread of its own: it only counts the keys it stands for and wakes the input source, or,
// when the console goes away, makes the screen buffer shown before the run active again.
struct Console {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE shownBefore = INVALID_HANDLE_VALUE;  // the screen buffer shown before the run
  HANDLE buffer = INVALID_HANDLE_VALUE;       // the run's own
  DWORD inputMode = 0;
  WORD plainAttribute = 0x07;  // the colours of the console as it was
  HANDLE wake = nullptr;       // set when the control handler has counted a key
  volatile LONG active = 0;    // the run's buffer is shown
  volatile LONG ctrlC = 0;     // Ctrl-C and Ctrl-Break not yet read as keys
  volatile LONG ctrlBreak = 0;
};
Console console;

// The size of a buffer's window, in cells.
COORD WindowCells(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  return COORD{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
               static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

void RestoreConsole() {
  if (InterlockedExchange(&console.active, 0) == 0) return;
  // A window resized during the run shows the earlier buffer at its new size, as it would have
  // had the earlier buffer been shown all along.
  CONSOLE_SCREEN_BUFFER_INFO now, before;
  if (GetConsoleScreenBufferInfo(console.buffer, &now) &&
      GetConsoleScreenBufferInfo(console.shownBefore, &before)) {
    const COORD window = WindowCells(now), earlier = WindowCells(before);
    const SHORT columns = window.X, rows = window.Y;
    if (earlier.X != columns || earlier.Y != rows) {
      const COORD size = {std::max<SHORT>(before.dwSize.X, columns),
                          std::max<SHORT>(before.dwSize.Y, rows)};
      SetConsoleScreenBufferSize(console.shownBefore, size);
      const SHORT left = std::min<SHORT>(before.srWindow.Left, size.X - columns);
      const SHORT top = std::min<SHORT>(before.srWindow.Top, size.Y - rows);
      const SMALL_RECT shown = {left, top, static_cast<SHORT>(left + columns - 1),
                                static_cast<SHORT>(top + rows - 1)};
      SetConsoleWindowInfo(console.shownBefore, TRUE, &shown);
    }
  }
  SetConsoleActiveScreenBuffer(console.shownBefore);
  SetConsoleMode(console.input, console.inputMode);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      InterlockedIncrement(&console.ctrlC);
      SetEvent(console.wake);
      return TRUE;
    case CTRL_BREAK_EVENT:
      InterlockedIncrement(&console.ctrlBreak);
      SetEvent(console.wake);
      return TRUE;
    default:  // the window closed, the user logged off, the system shuts down
      RestoreConsole();
      return FALSE;  // and the default handling ends the process
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreConsole();
  return EXCEPTION_CONTINUE_SEARCH;
}

// The window's size in cells.
bool WindowSize(HANDLE buffer, int& columns, int& rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return false;
  const COORD window = WindowCells(info);
  columns = window.X;
  rows = window.Y;
  return true;
}

// A character cell of the console: a character of the Basic Multilingual Plane that takes one
// cell (else a question mark) and the PC's attribute bits, which are the console's.
WCHAR ConsoleCharacter(char32_t glyph) {
  const bool wide = (glyph >= 0x1100 && glyph <= 0x115F) || (glyph >= 0x2E80 && glyph <= 0xA4CF) ||
                    (glyph >= 0xAC00 && glyph <= 0xD7A3) || (glyph >= 0xF900 && glyph <= 0xFAFF) ||
                    (glyph >= 0xFE30 && glyph <= 0xFE4F) || (glyph >= 0xFF00 && glyph <= 0xFF60) ||
                    (glyph >= 0xFFE0 && glyph <= 0xFFE6);
  if (glyph > 0xFFFF || (glyph >= 0xD800 && glyph <= 0xDFFF) || wide) return L'?';
  return static_cast<WCHAR>(glyph);
}

WORD ConsoleAttribute(const DisplayCell& cell) {
  if (cell.style & kCellPlain) {
    const WORD plain = console.plainAttribute & 0xFF;
    if (!(cell.style & kCellReverse)) return plain;
    return static_cast<WORD>(((plain & 0x0F) << 4) | ((plain >> 4) & 0x0F));
  }
  WORD foreground = cell.foreground, background = cell.background;
  if (cell.style & kCellReverse) std::swap(foreground, background);
  WORD attribute = static_cast<WORD>(foreground | (background << 4));
  if (cell.style & kCellUnderline) attribute |= COMMON_LVB_UNDERSCORE;
  return attribute;  // a console can't blink
}

class ConsoleDisplay : public Display {
 public:
  bool Open(std::string& why) override {
    why = "disktwin: the console can't show the screen; give the keys with --keys or --keys-file";
    console.input = GetStdHandle(STD_INPUT_HANDLE);
    // The standard output may stand for whichever buffer is active: the one shown now is
    // opened by itself, to be shown again at the end.
    console.shownBefore =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO before;
    if (console.shownBefore == INVALID_HANDLE_VALUE ||
        !GetConsoleScreenBufferInfo(console.shownBefore, &before) ||
        !GetConsoleMode(console.input, &console.inputMode))
      return false;
    console.plainAttribute = before.wAttributes;
    console.buffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (console.buffer == INVALID_HANDLE_VALUE) return false;
    // As large as the window, so that the page stands at its top left and nothing scrolls.
    SetConsoleScreenBufferSize(console.buffer, WindowCells(before));
    console.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    SetUnhandledExceptionFilter(OnCrash);
    if (!SetConsoleActiveScreenBuffer(console.buffer)) return false;
    console.active = 1;
    // Ctrl-C as a key: no processed input; no quick edit, no mouse.
    SetConsoleMode(console.input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    return true;
  }

  void Close() override { RestoreConsole(); }

  void Size(int& columns, int& rows) override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console.buffer, &info)) {
      columns = rows = 0;
      return;
    }
    const COORD cells = WindowCells(info);
    columns = cells.X;
    rows = cells.Y;
    // The buffer follows the window, which stays at its top left.
    if (info.srWindow.Left != 0 || info.srWindow.Top != 0) {
      const SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1),
                                 static_cast<SHORT>(rows - 1)};
      SetConsoleWindowInfo(console.buffer, TRUE, &window);
    }
    if (info.dwSize.X != columns || info.dwSize.Y != rows)
      SetConsoleScreenBufferSize(console.buffer, cells);
  }

  void Clear(bool) override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console.buffer, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(console.buffer, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(console.buffer, console.plainAttribute, cells, COORD{0, 0}, &done);
  }

  void Write(int row, int column, const DisplayCell* cells, int count) override {
    CHAR_INFO out[kMaxColumnsWritten];
    while (count > 0) {
      const int n = count < kMaxColumnsWritten ? count : kMaxColumnsWritten;
      for (int i = 0; i < n; ++i) {
        out[i].Char.UnicodeChar = ConsoleCharacter(cells[i].glyph);
        out[i].Attributes = ConsoleAttribute(cells[i]);
      }
      SMALL_RECT region = {static_cast<SHORT>(column), static_cast<SHORT>(row),
                           static_cast<SHORT>(column + n - 1), static_cast<SHORT>(row)};
      WriteConsoleOutputW(console.buffer, out, COORD{static_cast<SHORT>(n), 1}, COORD{0, 0},
                          &region);
      cells += n;
      column += n;
      count -= n;
    }
  }

  void SetCursor(int row, int column, CursorShape shape) override {
    CONSOLE_CURSOR_INFO cursor = {};
    cursor.dwSize = shape == CursorShape::kBlock ? 100 : 25;
    cursor.bVisible = shape == CursorShape::kHidden ? FALSE : TRUE;
    SetConsoleCursorInfo(console.buffer, &cursor);
    if (shape != CursorShape::kHidden)
      SetConsoleCursorPosition(console.buffer,
                               COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
  }

  void Flush() override {}

  void Bell() override {
    DWORD written = 0;
    WriteConsoleW(console.active ? console.buffer : GetStdHandle(STD_OUTPUT_HANDLE), L"\a", 1,
                  &written, nullptr);
  }

 private:
  static constexpr int kMaxColumnsWritten = 256;
};

// Console key events as the PC's keys.
struct VirtualKeyName {
  WORD virtualKey;
  KeyName key;
};

constexpr VirtualKeyName kVirtualKeys[] = {
    {VK_RETURN, KeyName::kEnter},
    {VK_ESCAPE, KeyName::kEscape},
    {VK_TAB, KeyName::kTab},
    {VK_BACK, KeyName::kBackspace},
    {VK_UP, KeyName::kUp},
    {VK_DOWN, KeyName::kDown},
    {VK_LEFT, KeyName::kLeft},
    {VK_RIGHT, KeyName::kRight},
    {VK_HOME, KeyName::kHome},
    {VK_END, KeyName::kEnd},
    {VK_PRIOR, KeyName::kPageUp},
    {VK_NEXT, KeyName::kPageDown},
    {VK_INSERT, KeyName::kInsert},
    {VK_DELETE, KeyName::kDelete},
    {VK_DECIMAL, KeyName::kKeypadPoint},
    {VK_ADD, KeyName::kKeypadPlus},
    {VK_SUBTRACT, KeyName::kKeypadMinus},
    {VK_MULTIPLY, KeyName::kKeypadTimes},
    {VK_DIVIDE, KeyName::kKeypadSlash},
};

// False for a key the PC doesn't have, a key released, or Shift, Ctrl or Alt alone.
bool ToKeyEvent(const KEY_EVENT_RECORD& record, KeyEvent& event) {
  const WORD vk = record.wVirtualKeyCode;
  // Ctrl-Break reaches the program through the control handler.
  if (!record.bKeyDown || vk == VK_CANCEL) return false;
  const DWORD state = record.dwControlKeyState;
  const wchar_t ch = record.uChar.UnicodeChar;
  event = KeyEvent{};
  event.shift = (state & SHIFT_PRESSED) != 0;
  event.ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  event.alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  // AltGr comes as Ctrl with Alt, and the character it types.
  event.altGr = event.ctrl && event.alt && ch >= 0x20 && ch != 0x7F;
  if (vk >= VK_F1 && vk <= VK_F12) {
    event.key = FunctionKeyName(vk - VK_F1 + 1);
    return true;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    event.key = KeypadDigitName(vk - VK_NUMPAD0);
    return true;
  }
  // The keypad with Num Lock on may come as its movement keys with a digit or point.
  const bool keypad = !(state & ENHANCED_KEY) && ((ch >= L'0' && ch <= L'9') || ch == L'.');
  if (keypad && vk >= VK_PRIOR && vk <= VK_DELETE) {
    event.key = ch == L'.' ? KeyName::kKeypadPoint : KeypadDigitName(ch - L'0');
    return true;
  }
  for (const VirtualKeyName& key : kVirtualKeys) {
    if (key.virtualKey != vk) continue;
    event.key = key.key;
    if (vk == VK_RETURN && (state & ENHANCED_KEY)) event.key = KeyName::kKeypadEnter;
    return true;
  }
  // Ctrl or Alt with a letter, Ctrl with 2 (NUL): by the key, whatever character it gives.
  if (!event.altGr && (event.ctrl || event.alt) &&
      ((vk >= 'A' && vk <= 'Z') || (event.ctrl && vk == '2'))) {
    event.character = vk == '2' ? U'2' : static_cast<char32_t>(vk - 'A' + 'a');
    return true;
  }
  if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
  event.character = ch;
  return true;
}

class ConsoleInput : public InputSource {
 public:
  InputEvent Next(int waitMs) override {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitMs < 0 ? 0 : waitMs);
    for (;;) {
      if (!pending_.empty()) {
        const InputEvent event = pending_.front();
        pending_.pop_front();
        return event;
      }
      if (TakeControlKeys()) continue;
      if (WindowResized()) {
        InputEvent resize;
        resize.kind = InputEvent::kResize;
        return resize;
      }
      DWORD events = 0;
      if (!GetNumberOfConsoleInputEvents(console.input, &events))
        EndRun(kExitUsage, "disktwin: the console gives no more keys");
      if (events > 0) {
        Read();
        continue;
      }
      const ULONGLONG now = GetTickCount64();
      if (waitMs >= 0 && now >= deadline) return {};
      // A resize of the window alone isn't reported as an event everywhere: looked at often.
      DWORD slice = kSizeCheckMs;
      if (waitMs >= 0 && deadline - now < slice) slice = static_cast<DWORD>(deadline - now);
      const HANDLE waitFor[] = {console.input, console.wake};
      WaitForMultipleObjects(2, waitFor, FALSE, slice);
    }
  }

 private:
  static constexpr DWORD kSizeCheckMs = 200;

  static InputEvent Key(const KeyEvent& key) {
    InputEvent event;
    event.kind = InputEvent::kKey;
    event.key = key;
    return event;
  }

  // Ctrl-C (where the console still sends it as a signal, as Wine's in a terminal does) and
  // Ctrl-Break, counted by the control handler.
  bool TakeControlKeys() {
    bool any = false;
    for (LONG n = InterlockedExchange(&console.ctrlC, 0); n > 0; --n, any = true) {
      KeyEvent key;
      key.character = U'c';
      key.ctrl = true;
      pending_.push_back(Key(key));
    }
    for (LONG n = InterlockedExchange(&console.ctrlBreak, 0); n > 0; --n, any = true) {
      KeyEvent key;
      key.key = KeyName::kBreak;
      key.ctrl = true;
      pending_.push_back(Key(key));
    }
    return any;
  }

  bool WindowResized() {
    int columns = 0, rows = 0;
    if (!WindowSize(console.buffer, columns, rows)) return false;
    const bool changed = known_ && (columns != columns_ || rows != rows_);
    known_ = true;
    columns_ = columns;
    rows_ = rows;
    return changed;
  }

  void Read() {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(console.input, &record, 1, &read) || read == 0)
      EndRun(kExitUsage, "disktwin: the console gives no more keys");
    // A WINDOW_BUFFER_SIZE_EVENT only wakes the wait: the window's size is looked at next.
    KeyEvent key;
    if (record.EventType != KEY_EVENT || !ToKeyEvent(record.Event.KeyEvent, key)) return;
    const WORD repeat = record.Event.KeyEvent.wRepeatCount;
    for (WORD i = 0; i < (repeat > 0 ? repeat : 1); ++i) pending_.push_back(Key(key));
  }

  std::deque<InputEvent> pending_;
  bool known_ = false;
  int columns_ = 0;
  int rows_ = 0;
};

}  // namespace

bool HasTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

// The console back end: the one place its display and input adapters are chosen.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  return MakeFullScreenFrontEnd(std::make_unique<ConsoleDisplay>(),
                                std::make_unique<ConsoleInput>());
}

}  // namespace pc::host
