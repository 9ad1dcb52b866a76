// The web page's adapters of the full-screen front end: a display that hands the cells to the
// page's canvas, and an input source that reads the page's keyboard events. Waiting for a key
// gives the browser its turn, and so does a look for one now and then while the diskettes
// work, so that the page stays alive. The page also puts diskettes in the drives and learns
// what each drive holds, the screen as the screen log has it and the key waits so far.
#include <emscripten.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "pc/host/model/cp437.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/front_end.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/model/video.h"
#include "pc/host/program/full_screen.h"
#include "pc/host/program/screen_log.h"

// ---------------------------------------------------------------------------------------------
// What the page's script (Module.disktwinPage) is told and asked.

// Shows the 25 rows of 80 cells (each the character code in bits 0-7, the foreground in bits
// 8-11, the background in bits 12-15 and the display styles in bits 16-23) and the cursor
// (shape 0 hidden, 1 underline, 2 block).
EM_JS(void, PageDraw, (const uint32_t* cells, int cursorRow, int cursorColumn, int cursorShape), {
  Module.disktwinPage.draw(HEAPU32.subarray(cells >> 2, (cells >> 2) + 25 * 80), cursorRow,
                           cursorColumn, cursorShape);
});

// The screen as a line of the screen log has it, and the key waits so far.
EM_JS(void, PageScreen, (const char* json, int keyWaits),
      { Module.disktwinPage.screen(UTF8ToString(json), keyWaits); });

// What each drive holds: the host menu's label and the image's name in the store.
EM_JS(void, PageDrives,
      (const char* labelA, const char* pathA, const char* labelB, const char* pathB), {
        Module.disktwinPage.drives([ UTF8ToString(labelA), UTF8ToString(labelB) ],
                                   [ UTF8ToString(pathA), UTF8ToString(pathB) ]);
      });

EM_JS(void, PageBell, (), { Module.disktwinPage.bell(); });

// Waits up to `waitMs` milliseconds (-1: as long as it takes; 0: only lets the browser in) for
// a key event or a diskette to insert or swap.
EM_ASYNC_JS(void, PageWait, (int waitMs), { await Module.disktwinPage.wait(waitMs); });

// The oldest key event: the browser's key value and code into the buffers, the modifiers as
// the result (bit 0 Shift, bit 1 Ctrl, bit 2 Alt, bit 3 AltGraph); -1 when there is none.
EM_JS(int, PageTakeKey, (char* key, int keySize, char* code, int codeSize), {
  const event = Module.disktwinPage.takeKey();
  if (!event) return -1;
  stringToUTF8(event.key, key, keySize);
  stringToUTF8(event.code, code, codeSize);
  return (event.shift ? 1 : 0) | (event.ctrl ? 2 : 0) | (event.alt ? 4 : 0) |
         (event.altGraph ? 8 : 0);
});

// The page inserts and swaps the diskettes it was given (through disktwin_queue_diskette and
// disktwin_swap_diskette below); true when it did.
EM_JS(int, PageRunDriveCommands, (), { return Module.disktwinPage.runDriveCommands() ? 1 : 0; });

namespace pc::host {
namespace {

// While the diskettes work, the browser gets its turn this often: it shows what was drawn and
// hands over the keys typed meanwhile.
constexpr auto kYieldInterval = std::chrono::milliseconds(50);

void ShowDrives() {
  const std::string labelA = DriveLabel(0), labelB = DriveLabel(1);
  const std::string pathA = InsertedDiskettePath(0), pathB = InsertedDiskettePath(1);
  PageDrives(labelA.c_str(), pathA.c_str(), labelB.c_str(), pathB.c_str());
}

// The program's screen, the key waits and the drives, for window.disktwin and the page.
void ShowState() {
  const std::string json =
      ScreenEventJson(CaptureTextScreen(), "screen", KeysReadSoFar(), BellCount(), std::nullopt);
  PageScreen(json.c_str(), KeyWaits());
  ShowDrives();
}

class PageDisplay : public Display {
 public:
  bool Open(std::string& /*why*/) override { return true; }
  // The screen the run ends on.
  void Close() override { ShowState(); }
  void Size(int& columns, int& rows) override {
    columns = kMaxColumns;
    rows = kTextRows;
  }
  void Clear(bool /*repaint*/) override {
    for (auto& row : cells_)
      for (uint32_t& cell : row) cell = Pack(DisplayCell{});
  }
  void Write(int row, int column, const DisplayCell* cells, int count) override {
    for (int i = 0; i < count; ++i) cells_[row][column + i] = Pack(cells[i]);
  }
  void SetCursor(int row, int column, CursorShape shape) override {
    cursorRow_ = row;
    cursorColumn_ = column;
    cursorShape_ = shape == CursorShape::kHidden ? 0 : shape == CursorShape::kUnderline ? 1 : 2;
  }
  void Flush() override {
    PageDraw(&cells_[0][0], cursorRow_, cursorColumn_, cursorShape_);
    ShowState();
  }
  void Bell() override { PageBell(); }

 private:
  // The page's font has the glyphs of code page 437; a glyph it lacks shows as "?".
  static uint32_t Pack(const DisplayCell& cell) {
    uint8_t code = '?';
    if (!UnicodeToCp437(cell.glyph, code)) code = '?';
    return code | (uint32_t{cell.foreground} << 8) | (uint32_t{cell.background} << 12) |
           (uint32_t{cell.style} << 16);
  }

  uint32_t cells_[kTextRows][kMaxColumns] = {};
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  int cursorShape_ = 0;
};

// The browser's names of the keys that type no character of their own.
struct BrowserKey {
  const char* key;
  KeyName name;
};
constexpr BrowserKey kBrowserKeys[] = {
    {"Enter", KeyName::kEnter},    {"Escape", KeyName::kEscape},
    {"Tab", KeyName::kTab},        {"Backspace", KeyName::kBackspace},
    {"ArrowUp", KeyName::kUp},     {"ArrowDown", KeyName::kDown},
    {"ArrowLeft", KeyName::kLeft}, {"ArrowRight", KeyName::kRight},
    {"Home", KeyName::kHome},      {"End", KeyName::kEnd},
    {"PageUp", KeyName::kPageUp},  {"PageDown", KeyName::kPageDown},
    {"Insert", KeyName::kInsert},  {"Delete", KeyName::kDelete},
    {"Cancel", KeyName::kBreak},  // Ctrl-Pause
};

// The keypad's keys with Num Lock on, by their place; with Num Lock off they arrive as the
// cursor keys they are then.
struct KeypadKey {
  const char* code;
  KeyName name;
};
constexpr KeypadKey kKeypadKeys[] = {
    {"NumpadDecimal", KeyName::kKeypadPoint},  {"NumpadAdd", KeyName::kKeypadPlus},
    {"NumpadSubtract", KeyName::kKeypadMinus}, {"NumpadMultiply", KeyName::kKeypadTimes},
    {"NumpadDivide", KeyName::kKeypadSlash},
};

// One keyboard event of the page as a key event of the front end; false for a key no PC
// keyboard has (or none at all).
bool BrowserKeyEvent(const std::string& key, const std::string& code, int modifiers,
                     KeyEvent& event) {
  event = KeyEvent{};
  event.shift = (modifiers & 1) != 0;
  event.ctrl = (modifiers & 2) != 0;
  event.alt = (modifiers & 4) != 0;
  event.altGr = (modifiers & 8) != 0;
  const std::u32string glyphs = DecodeUtf8(key);
  const bool character = glyphs.size() == 1;
  // The keypad with Num Lock on types its character, but is a key of its own.
  if (code.compare(0, 6, "Numpad") == 0 && character) {
    if (code.size() == 7 && code[6] >= '0' && code[6] <= '9') {
      event.key = KeypadDigitName(code[6] - '0');
      return true;
    }
    for (const KeypadKey& keypad : kKeypadKeys) {
      if (code != keypad.code) continue;
      event.key = keypad.name;
      return true;
    }
  }
  if (code == "NumpadEnter") {  // its key is "Enter"
    event.key = KeyName::kKeypadEnter;
    return true;
  }
  for (const BrowserKey& named : kBrowserKeys) {
    if (key != named.key) continue;
    event.key = named.name;
    return true;
  }
  if (key.size() >= 2 && key[0] == 'F') {
    const int number = std::atoi(key.c_str() + 1);
    if (number >= 1 && number <= 12 && key == "F" + std::to_string(number)) {
      event.key = FunctionKeyName(number);
      return true;
    }
  }
  if (!character) return false;
  event.key = KeyName::kCharacter;
  event.character = glyphs[0];
  // With Ctrl or Alt, the letter or digit of the key: what the layout puts there, or where it
  // puts something else, the key's place on a US keyboard.
  const bool ascii = glyphs[0] < 0x80 && std::isalnum(static_cast<int>(glyphs[0]));
  if ((event.ctrl || event.alt) && !event.altGr && !ascii) {
    if (code.size() == 4 && code.compare(0, 3, "Key") == 0)
      event.character = static_cast<char32_t>(std::tolower(code[3]));
    else if (code.size() == 6 && code.compare(0, 5, "Digit") == 0)
      event.character = static_cast<char32_t>(code[5]);
  }
  return true;
}

class PageInput : public InputSource {
 public:
  InputEvent Next(int waitMs) override {
    InputEvent event;
    if (Look(event)) return event;
    if (waitMs == 0) {  // only a look, but the browser gets its turn now and then
      if (std::chrono::steady_clock::now() - lastYield_ < kYieldInterval) return event;
      Wait(0);
      Look(event);
      return event;
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      int left = -1;
      if (waitMs > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= giveUp) return event;
        left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - now).count());
      }
      Wait(left);
      if (Look(event)) return event;
    }
  }

 private:
  void Wait(int waitMs) {
    PageWait(waitMs);
    lastYield_ = std::chrono::steady_clock::now();
  }

  // Diskettes the page gave are put in their drives; then a key, if one came.
  static bool Look(InputEvent& event) {
    if (PageRunDriveCommands() != 0) ShowDrives();
    return TakeKey(event);
  }

  // The page's keys are taken one after the other; those no PC keyboard has are passed over.
  static bool TakeKey(InputEvent& event) {
    for (;;) {
      char key[64];
      char code[64];
      const int modifiers = PageTakeKey(key, sizeof key, code, sizeof code);
      if (modifiers < 0) return false;
      if (!BrowserKeyEvent(key, code, modifiers, event.key)) continue;
      event.kind = InputEvent::kKey;
      return true;
    }
  }

  std::chrono::steady_clock::time_point lastYield_ = std::chrono::steady_clock::now();
};

}  // namespace

// The page always has its screen.
bool HasTerminal() {
  return true;
}

// The page's back end: the one place its display and input adapters are chosen.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  return MakeFullScreenFrontEnd(std::make_unique<PageDisplay>(), std::make_unique<PageInput>());
}

}  // namespace pc::host

// The page's drive controls, called by PageRunDriveCommands.
extern "C" {

// Queues the store's image `path` in `drive`; the message when the drive refuses it, else an
// empty string.
EMSCRIPTEN_KEEPALIVE const char* disktwin_queue_diskette(int drive, const char* path,
                                                         int readOnly) {
  static std::string message;
  message.clear();
  pc::host::DisketteOption option;
  option.path = path;
  option.writeProtected = readOnly != 0;
  pc::host::QueueDiskette(drive, option, message);
  return message.c_str();
}

EMSCRIPTEN_KEEPALIVE void disktwin_swap_diskette(int drive) {
  pc::host::SwapDiskette(drive);
}
}
