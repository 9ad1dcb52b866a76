// The front end of a web page: the emulated text page drawn on the page's canvas, the page's
// keyboard events turned into the pairs a PC keyboard gives, and the diskettes the page puts
// in the drives. The program yields to the browser while it waits for a key and, now and
// then, while the diskettes work, so that the page stays alive.
#include <emscripten.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "pc/host/model/cp437.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/front_end.h"
#include "pc/host/model/keyboard.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/model/video.h"
#include "pc/host/program/screen_log.h"

// ---------------------------------------------------------------------------------------------
// What the page's script (Module.disktwinPage) is told and asked.

// Draws the cells (character low, attribute high; 25 rows of 80, of which `columns` are
// shown: 80, 40, or none in a graphics mode) and the cursor.
EM_JS(void, PageDraw,
      (const uint16_t* cells, int mode, int columns, int cursorRow, int cursorColumn,
       int cursorShape, int cursorHidden),
      {
        Module.disktwinPage.draw(HEAPU16.subarray(cells >> 1, (cells >> 1) + 25 * 80), mode,
                                 columns, cursorRow, cursorColumn, cursorShape, cursorHidden != 0);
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

// Waits for the page's next event: 1 a key, kEventDrives diskettes to insert or swap.
EM_ASYNC_JS(int, PageNextEvent, (), { return await Module.disktwinPage.nextEvent(); });

// True when the page has an event waiting.
EM_JS(int, PageHasEvent, (), { return Module.disktwinPage.hasEvent() ? 1 : 0; });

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
// disktwin_swap_diskette below).
EM_JS(void, PageRunDriveCommands, (), { Module.disktwinPage.runDriveCommands(); });

// Lets the browser paint and deliver events.
EM_ASYNC_JS(void, PageYield, (), { await Module.disktwinPage.pause(); });

namespace pc::host {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kEventDrives = 2;

uint16_t Named(const char* name) {
  return FindNamedKey(name)->ax;
}

// A key of the page's keyboard: a key for the program, F12 (the host menu), or none.
struct PageKey {
  enum Kind { kNone, kKey, kHostMenu } kind = kNone;
  uint16_t ax = 0;
};

// The browser's names of the keys a PC keyboard has besides the characters.
struct BrowserKey {
  const char* key;
  const char* keyName;
};
constexpr BrowserKey kBrowserKeys[] = {
    {"Enter", "Enter"},
    {"Escape", "Esc"},
    {"Backspace", "Bksp"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {"Insert", "Ins"},
    {"Delete", "Del"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
};

PageKey Key(uint16_t ax) {
  return {PageKey::kKey, ax};
}

// One key event of the page as the PC keyboard would give it.
PageKey DecodeKey(const std::string& key, const std::string& code, int modifiers) {
  const bool shift = modifiers & 1;
  const bool altGraph = modifiers & 8;
  const bool ctrl = (modifiers & 2) && !altGraph;
  const bool alt = (modifiers & 4) && !altGraph;
  if (key == "F12") return {PageKey::kHostMenu, 0};
  if (key == "Tab") return Key(Named(shift ? "Shift-Tab" : "Tab"));
  for (const BrowserKey& named : kBrowserKeys)
    if (key == named.key) return Key(Named(named.keyName));
  uint16_t ax = 0;
  // Ctrl and Alt with a letter by the key's place, whatever the layout puts on it.
  if (code.size() == 4 && code.compare(0, 3, "Key") == 0) {
    if (ctrl && CtrlLetterKey(code[3], ax)) return Key(ax);
    if (alt && AltLetterKey(code[3], ax)) return Key(ax);
  }
  if (ctrl || alt) return {};
  const std::u32string glyphs = DecodeUtf8(key);
  if (glyphs.size() != 1) return {};
  if (glyphs[0] < 0x80 && CharacterKey(static_cast<char>(glyphs[0]), ax)) return Key(ax);
  uint8_t character = 0;
  if (glyphs[0] >= 0x80 && UnicodeToCp437(glyphs[0], character)) return Key(KeyPair(0, character));
  return {};
}

class PageFrontEnd : public FrontEnd {
 public:
  uint16_t ReadKey() override {
    started_ = true;
    PageRunDriveCommands();
    Show("key");
    for (;;) {
      if (!typedAhead_.empty()) {
        const uint16_t ax = typedAhead_.front();
        typedAhead_.pop_front();
        return ax;
      }
      const int event = PageNextEvent();
      if (event == kEventDrives) {
        PageRunDriveCommands();
        Show("key");
        continue;
      }
      const PageKey key = TakeKey();
      if (key.kind == PageKey::kKey) return key.ax;
    }
  }

  // During long work the page is drawn and the browser let in at the redraw interval; keys
  // typed meanwhile wait for the program.
  void Tick() override {
    started_ = true;
    if (std::chrono::steady_clock::now() - lastDraw_ < kRedrawInterval) return;
    Show("disk");
    PageYield();
    while (PageHasEvent()) {
      const PageKey key = TakeKey();
      if (key.kind == PageKey::kKey) typedAhead_.push_back(key.ax);
    }
  }

  void Bell() override { PageBell(); }

  int FinalStatus(int status) override {
    status_ = status;
    return status;
  }

  void Close() override { Show("exit"); }

  bool WentFullScreen() const override { return started_; }

 private:
  PageKey TakeKey() {
    char key[64];
    char code[64];
    const int modifiers = PageTakeKey(key, sizeof key, code, sizeof code);
    if (modifiers < 0) return {};
    return DecodeKey(key, code, modifiers);
  }

  // The screen, the key waits and the drives, as the page shows them.
  void Show(const char* event) {
    const TextScreen screen = CaptureTextScreen();
    PageDraw(&screen.cells[0][0], screen.mode, screen.columns, screen.cursorRow,
             screen.cursorColumn, screen.cursorShape, screen.cursorHidden ? 1 : 0);
    const std::string json =
        ScreenEventJson(screen, event, KeysSoFar{KeysRead(), std::nullopt}, BellCount(), status_);
    PageScreen(json.c_str(), KeyWaits());
    const std::string labelA = DriveLabel(0), labelB = DriveLabel(1);
    const std::string pathA = InsertedDiskettePath(0), pathB = InsertedDiskettePath(1);
    PageDrives(labelA.c_str(), pathA.c_str(), labelB.c_str(), pathB.c_str());
    lastDraw_ = std::chrono::steady_clock::now();
  }

  std::deque<uint16_t> typedAhead_;
  bool started_ = false;
  std::optional<int> status_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace

// The page always has its screen.
bool HasTerminal() {
  return true;
}

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  return std::make_unique<PageFrontEnd>();
}

}  // namespace pc::host

// The page's drive controls, called by PageRunDriveCommands at a key wait.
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
