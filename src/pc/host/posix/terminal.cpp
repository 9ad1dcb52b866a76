// The full-screen terminal front end: the emulated text page through ncursesw, terminal keys
// decoded into the pairs a PC keyboard gives, and the host menu on F12.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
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

constexpr int kEscapeDelayMs = 25;
constexpr int kResizeRoundMs = 100;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// ---------------------------------------------------------------------------------------------
// Putting the terminal back on every way out.

volatile sig_atomic_t cursesActive = 0;

void RestoreTerminal() {
  if (cursesActive) {
    cursesActive = 0;
    endwin();
  }
}

void OnFatalSignal(int signalNumber) {
  RestoreTerminal();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);  // delivered with the default action once the handler returns
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signalNumber :
       {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Display adapter: draws text pages, the host menu and the too-small notice.

class TerminalDisplay {
 public:
  virtual ~TerminalDisplay() = default;
  // False, with the terminal left as it was, when this terminal can't show the screen.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // Shows the page; `full` forgets what the terminal is believed to show.
  virtual void Show(const TextScreen& screen, bool full) = 0;
  virtual void ShowMenu(const std::vector<std::string>& items, int selected) = 0;
  virtual void Bell() = 0;
};

// Input adapter: one decoded terminal key at a time.
struct TerminalKey {
  enum Kind { kNone, kKey, kHostMenu, kResize } kind = kNone;
  uint16_t ax = 0;
};

class TerminalInput {
 public:
  virtual ~TerminalInput() = default;
  // Waits for a key, or only looks whether one is there when `wait` is false.
  virtual TerminalKey Next(bool wait) = 0;
};

// ---------------------------------------------------------------------------------------------
// ncursesw display.

// PC colour numbers (blue in bit 0, red in bit 2) to curses colour numbers.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// A glyph the locale can't show is drawn with the terminal's line-drawing set where the terminal
// description has a character of that shape: these are the line-drawing characters by their
// VT100 names (as curses' acs_map knows them), in order of preference. Double lines have none
// of their own: they fall back to single ones.
struct LineDrawing {
  uint8_t code;
  const char* names;
};

constexpr LineDrawing kLineDrawing[] = {
    {0x04, "`"},  {0x07, "~"}, {0x18, "-"}, {0x19, "."}, {0x1A, "+"}, {0x1B, ","}, {0x9C, "}"},
    {0xB0, "ha"}, {0xB1, "a"}, {0xB2, "a"}, {0xB3, "x"}, {0xB4, "u"}, {0xB5, "u"}, {0xB6, "u"},
    {0xB7, "k"},  {0xB8, "k"}, {0xB9, "u"}, {0xBA, "x"}, {0xBB, "k"}, {0xBC, "j"}, {0xBD, "j"},
    {0xBE, "j"},  {0xBF, "k"}, {0xC0, "m"}, {0xC1, "v"}, {0xC2, "w"}, {0xC3, "t"}, {0xC4, "q"},
    {0xC5, "n"},  {0xC6, "t"}, {0xC7, "t"}, {0xC8, "m"}, {0xC9, "l"}, {0xCA, "v"}, {0xCB, "w"},
    {0xCC, "t"},  {0xCD, "q"}, {0xCE, "n"}, {0xCF, "v"}, {0xD0, "v"}, {0xD1, "w"}, {0xD2, "w"},
    {0xD3, "m"},  {0xD4, "m"}, {0xD5, "l"}, {0xD6, "l"}, {0xD7, "n"}, {0xD8, "n"}, {0xD9, "j"},
    {0xDA, "l"},  {0xDB, "0"}, {0xE3, "{"}, {0xF1, "g"}, {0xF2, "z"}, {0xF3, "y"}, {0xF8, "f"},
    {0xF9, "~"},  {0xFA, "~"},
};

// And where the terminal has none, a plain ASCII character of a like shape stands in: for the
// control codes 00h-1Fh, and for 7Fh-FFh.
constexpr char kLowStandIns[] = " oO*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kHighStandIns[] =
    "^"                                  // 7Fh
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 80h-9Fh: letters, currency
    "aiounNao?--//!<>"                   // A0h-AFh
    ":%#|++++++|+++++++++-++++++++=++"   // B0h-CFh: shades, box drawing
    "+++++++++++#_[]\""                  // D0h-DFh: box drawing, blocks, half blocks
    "aBGnEoutFOOd8fen=+><()/~o..vn2# ";  // E0h-FFh: Greek letters, mathematics
static_assert(sizeof kLowStandIns == 0x20 + 1 && sizeof kHighStandIns == 0x81 + 1,
              "a stand-in for each code");

wchar_t StandIn(uint8_t code) {
  if (code < 0x20) return static_cast<wchar_t>(kLowStandIns[code]);
  if (code >= 0x7F) return static_cast<wchar_t>(kHighStandIns[code - 0x7F]);
  return static_cast<wchar_t>(code);
}

// True when the locale's character set has the glyph and it takes one cell.
bool LocaleShows(wchar_t glyph) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, glyph, &state) != static_cast<size_t>(-1) && wcwidth(glyph) == 1;
}

// How a character code reaches the terminal: as a (wide) character, or as a line-drawing
// character of the terminal's alternate set.
struct GlyphOut {
  wchar_t character = L' ';
  chtype lineDrawing = 0;  // with A_ALTCHARSET; 0 when `character` is drawn
};

class CursesDisplay : public TerminalDisplay {
 public:
  bool Open() override {
    std::setlocale(LC_ALL, "");
    set_escdelay(kEscapeDelayMs);
    // newterm, unlike initscr, comes back when the terminal type is unknown.
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return false;
    const char* cursorAddress = tigetstr(const_cast<char*>("cup"));
    if (cursorAddress == nullptr || cursorAddress == reinterpret_cast<char*>(-1)) {
      endwin();  // a terminal that can't place the cursor can't show a screen
      delscreen(screen_);
      screen_ = nullptr;
      return false;
    }
    cursesActive = 1;
    ChooseGlyphs();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    if (has_colors() && start_color() == OK && COLOR_PAIRS > kPairsOfEightColors) {
      colors_ = true;
      // Bright foregrounds are colours of their own where the terminal has them and the pairs
      // for them; else they are bold.
      brightColors_ = COLORS >= 16 && COLOR_PAIRS > kPairsOfSixteenColors;
      for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < (brightColors_ ? 16 : 8); ++foreground) {
          if (foreground == background && brightColors_) continue;  // shows nothing
          short cursesForeground = kCursesColor[foreground & 7];
          if (foreground >= 8) cursesForeground = static_cast<short>(cursesForeground + 8);
          const int pair = PairNumber(foreground, background);
          pairMade_[pair] =
              init_pair(static_cast<short>(pair), cursesForeground, kCursesColor[background]) == OK;
        }
      }
    }
    return true;
  }

  void Close() override { RestoreTerminal(); }

  void Show(const TextScreen& screen, bool full) override {
    if (LINES < kTextRows || COLS < kMaxColumns) {
      ShowTooSmall();
      return;
    }
    if (full || tooSmall_ || !drawnOnce_ || screen.mode != drawn_.mode) {
      erase();
      for (auto& row : drawn_.cells)
        for (uint16_t& cell : row) cell = 0xFFFF;  // no cell matches: all are sent
      clearok(stdscr, full ? TRUE : FALSE);
    }
    tooSmall_ = false;
    drawnOnce_ = true;
    const bool mono = screen.mode == kModeMdaText;
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kMaxColumns; ++column) {
        const uint16_t cell = screen.cells[row][column];
        if (drawn_.cells[row][column] == cell) continue;
        drawn_.cells[row][column] = cell;
        DrawCell(row, column, cell, mono);
      }
    }
    drawn_.mode = screen.mode;
    if (screen.cursorHidden) {
      curs_set(0);
    } else {
      if (curs_set(CursorVisibility(screen.cursorShape, mono)) == ERR) curs_set(1);
      move(screen.cursorRow, screen.cursorColumn);
    }
    refresh();
  }

  void ShowMenu(const std::vector<std::string>& items, int selected) override {
    if (LINES < kTextRows || COLS < kMaxColumns) {
      ShowPlainMenu(items, selected);
      return;
    }
    const char* title = " DISKTWIN host ";
    int width = static_cast<int>(std::strlen(title)) + 4;
    for (const std::string& item : items)
      if (static_cast<int>(item.size()) + 6 > width) width = static_cast<int>(item.size()) + 6;
    const int height = static_cast<int>(items.size()) + 4;
    const int top = (kTextRows - height) / 2;
    const int left = (kMaxColumns - width) / 2;
    attr_t frame = A_NORMAL;  // bright white on black
    if (colors_) frame = brightColors_ ? COLOR_PAIR(Pair(15, 0)) : A_BOLD | COLOR_PAIR(Pair(7, 0));
    for (int row = 0; row < height; ++row) {
      attrset(frame);
      mvhline(top + row, left, ' ', width);
    }
    attrset(frame);
    mvaddch(top, left, ACS_ULCORNER);
    mvaddch(top, left + width - 1, ACS_URCORNER);
    mvaddch(top + height - 1, left, ACS_LLCORNER);
    mvaddch(top + height - 1, left + width - 1, ACS_LRCORNER);
    mvhline(top, left + 1, ACS_HLINE, width - 2);
    mvhline(top + height - 1, left + 1, ACS_HLINE, width - 2);
    mvvline(top + 1, left, ACS_VLINE, height - 2);
    mvvline(top + 1, left + width - 1, ACS_VLINE, height - 2);
    mvaddstr(top, left + (width - static_cast<int>(std::strlen(title))) / 2, title);
    for (size_t i = 0; i < items.size(); ++i) {
      attrset(static_cast<int>(i) == selected ? (frame | A_REVERSE) : frame);
      mvhline(top + 2 + static_cast<int>(i), left + 2, ' ', width - 4);
      mvaddstr(top + 2 + static_cast<int>(i), left + 3, items[i].c_str());
    }
    attrset(A_NORMAL);
    curs_set(0);
    refresh();
    drawnOnce_ = false;  // the page is redrawn whole when the menu closes
  }

  void Bell() override { beep(); }

 private:
  // Curses colour pairs, one for each foreground on each background (PC colour numbers), but
  // a foreground of the background's own colour: such a cell shows nothing but its background.
  // With eight colours, where bright is bold, the pairs of a bright foreground on its own dark
  // colour come after the others.
  static constexpr int kPairsOfEightColors = 8 * 7;
  static constexpr int kPairsOfSixteenColors = 8 * 15;

  int PairNumber(int foreground, int background) const {
    if (foreground == background) return kPairsOfEightColors + 1 + background;
    const int others = brightColors_ ? 15 : 7;
    return 1 + background * others + (foreground < background ? foreground : foreground - 1);
  }

  // The pair, or where the terminal had none left for it, the same background in white (or
  // black, on white).
  int Pair(int foreground, int background) const {
    const int pair = PairNumber(foreground, background);
    if (pairMade_[pair]) return pair;
    return PairNumber(background == 7 ? 0 : 7, background);
  }

  void DrawCell(int row, int column, uint16_t cell, bool mono) {
    const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    attr_t extra = A_NORMAL;
    if (mono) {
      // Monochrome attributes: reverse, invisible, underline or normal, each maybe bright.
      const int bright = attribute & 0x08;
      if ((attribute & 0x77) == 0x70) {
        foreground = 0;
        background = 7;
      } else if ((attribute & 0x77) == 0x00) {
        foreground = 0;
        background = 0;
      } else {
        foreground = 7 | bright;
        background = 0;
        if ((attribute & 0x07) == 0x01) extra |= A_UNDERLINE;
      }
    }
    if (attribute & 0x80) extra |= A_BLINK;
    // A foreground of the background's colour shows nothing: a blank on the background.
    const bool hidden = foreground == background;
    if (hidden) foreground = background == 7 ? 0 : 7;
    if (foreground >= 8 && !brightColors_) {
      extra |= A_BOLD;
      foreground &= 7;
    }
    const short pair = colors_ ? static_cast<short>(Pair(foreground, background)) : 0;
    if (!colors_ && background != 0) extra |= A_REVERSE;
    const GlyphOut& glyph = glyphs_[hidden ? ' ' : cell & 0xFF];
    if (glyph.lineDrawing != 0) {
      mvaddch(row, column, glyph.lineDrawing | extra | static_cast<chtype>(COLOR_PAIR(pair)));
      return;
    }
    wchar_t text[2] = {glyph.character, L'\0'};
    cchar_t out;
    setcchar(&out, text, extra, pair, nullptr);
    mvadd_wch(row, column, &out);
  }

  // Each code's glyph as the locale shows it; else the terminal's line-drawing character of
  // that shape, else an ASCII stand-in. Nothing the locale can't show is sent.
  void ChooseGlyphs() {
    for (int code = 0; code < 256; ++code) {
      GlyphOut& out = glyphs_[code];
      out = GlyphOut{};
      const wchar_t glyph = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(code)));
      if (LocaleShows(glyph)) {
        out.character = glyph;
        continue;
      }
      out.character = StandIn(static_cast<uint8_t>(code));
      for (const LineDrawing& line : kLineDrawing) {
        if (line.code != code) continue;
        for (const char* name = line.names; *name != '\0' && out.lineDrawing == 0; ++name) {
          const chtype drawn = NCURSES_ACS(*name);
          if (drawn & A_ALTCHARSET) out.lineDrawing = drawn;  // else the description has none
        }
      }
    }
  }

  // A cursor of half the character cell or more shows as a block.
  static int CursorVisibility(uint16_t shape, bool mono) {
    const int cellLines = mono ? 14 : 8;
    const int start = (shape >> 8) & 0x1F;
    const int end = shape & 0x1F;
    return end - start + 1 >= cellLines / 2 ? 2 : 1;
  }

  void ShowTooSmall() {
    erase();
    attrset(A_NORMAL);
    mvaddstr(0, 0, "DISKTWIN needs a terminal of at least 80 columns and 25 lines.");
    mvaddstr(1, 0, "Please enlarge this one, or press F12 for the host menu.");
    curs_set(0);
    refresh();
    tooSmall_ = true;
  }

  // The host menu as plain lines, for a terminal too small for the page: Quit now must stay
  // within reach.
  void ShowPlainMenu(const std::vector<std::string>& items, int selected) {
    const int width = COLS > 1 ? COLS - 1 : 1;  // lines are cut, never wrapped
    erase();
    attrset(A_NORMAL);
    mvaddnstr(0, 0, "DISKTWIN host menu (Up, Down, Enter; Escape goes back)", width);
    for (size_t i = 0; i < items.size() && static_cast<int>(i) + 2 < LINES; ++i) {
      const bool current = static_cast<int>(i) == selected;
      const std::string line = (current ? "> " : "  ") + items[i];
      attrset(current ? A_REVERSE : A_NORMAL);
      mvaddnstr(static_cast<int>(i) + 2, 0, line.c_str(), width);
    }
    attrset(A_NORMAL);
    curs_set(0);
    refresh();
    tooSmall_ = true;  // the page or the message is drawn whole when the menu closes
  }

  SCREEN* screen_ = nullptr;
  GlyphOut glyphs_[256];
  bool pairMade_[kPairsOfSixteenColors + 1] = {};
  bool colors_ = false;
  bool brightColors_ = false;
  bool tooSmall_ = false;
  bool drawnOnce_ = false;
  TextScreen drawn_;
};

// ---------------------------------------------------------------------------------------------
// ncursesw input.

struct CursesKeyName {
  int cursesKey;
  const char* keyName;  // in the keyboard's table of named keys
};

// Keys as the terminal description names them. The keypad corners are a fallback for a
// terminal whose keypad doesn't send ESC O and a final character; they arrive as the keypad
// of a PC with Num Lock on.
constexpr CursesKeyName kCursesKeys[] = {
    {KEY_UP, "Up"},          {KEY_DOWN, "Down"}, {KEY_LEFT, "Left"},      {KEY_RIGHT, "Right"},
    {KEY_HOME, "Home"},      {KEY_END, "End"},   {KEY_PPAGE, "PgUp"},     {KEY_NPAGE, "PgDn"},
    {KEY_IC, "Ins"},         {KEY_DC, "Del"},    {KEY_BACKSPACE, "Bksp"}, {KEY_ENTER, "Enter"},
    {KEY_BTAB, "Shift-Tab"}, {KEY_F(1), "F1"},   {KEY_F(2), "F2"},        {KEY_F(3), "F3"},
    {KEY_F(4), "F4"},        {KEY_F(5), "F5"},   {KEY_F(6), "F6"},        {KEY_F(7), "F7"},
    {KEY_F(8), "F8"},        {KEY_F(9), "F9"},   {KEY_F(10), "F10"},      {KEY_F(11), "F11"},
    {KEY_A1, "KP7"},         {KEY_A3, "KP9"},    {KEY_B2, "KP5"},         {KEY_C1, "KP1"},
    {KEY_C3, "KP3"},
};

// The cursor keys of a terminal in normal cursor mode (ncurses asks for application mode,
// which not every terminal honours) and the Home and End of the VT220 style, for a terminal
// description that doesn't name them.
struct CursesSequence {
  const char* sequence;
  int cursesKey;
};

constexpr CursesSequence kPlainCursorKeys[] = {
    {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
    {"\033[H", KEY_HOME}, {"\033[F", KEY_END},  {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END},
};

// The keypad of application mode: ESC O and a final character. The terminal description may
// name these keys (with its own extended names) or not at all.
struct KeypadFinal {
  char final;
  const char* keyName;
};

constexpr KeypadFinal kKeypadFinals[] = {
    {'p', "KP0"}, {'q', "KP1"}, {'r', "KP2"}, {'s', "KP3"}, {'t', "KP4"}, {'u', "KP5"},
    {'v', "KP6"}, {'w', "KP7"}, {'x', "KP8"}, {'y', "KP9"}, {'n', "KP."}, {'M', "KPEnter"},
    {'k', "KP+"}, {'m', "KP-"}, {'j', "KP*"}, {'o', "KP/"},
};

uint16_t Named(const char* name) {
  return FindNamedKey(name)->ax;
}

class CursesInput : public TerminalInput {
 public:
  TerminalKey Next(bool wait) override {
    LearnKeys();
    wint_t ch = 0;
    // curses looks for a resize before it waits for a byte: a SIGWINCH that comes between
    // the look and the wait would go unseen until the next key. So the wait is made in rounds,
    // each looking again.
    timeout(wait ? kResizeRoundMs : 0);
    int got = get_wch(&ch);
    while (got == ERR && wait) got = get_wch(&ch);
    if (got == ERR) return {};
    if (got == KEY_CODE_YES) return FunctionKey(static_cast<int>(ch));
    if (ch == 27) return AfterEscape();
    return Character(ch);
  }

 private:
  static TerminalKey Key(uint16_t ax) { return {TerminalKey::kKey, ax}; }

  // Once the terminal is open: the cursor keys it may send unnamed are bound to their curses
  // keys, and the keypad keys it names are noted by the code curses gives them.
  void LearnKeys() {
    if (learned_) return;
    learned_ = true;
    for (const CursesSequence& key : kPlainCursorKeys)
      if (key_defined(key.sequence) == 0) define_key(key.sequence, key.cursesKey);
    for (const KeypadFinal& key : kKeypadFinals) {
      const char sequence[] = {'\033', 'O', key.final, '\0'};
      const int code = key_defined(sequence);
      if (code > 0) keypadCodes_.push_back({code, key.keyName});
    }
  }

  TerminalKey FunctionKey(int code) const {
    if (code == KEY_RESIZE) return {TerminalKey::kResize, 0};
    if (code == KEY_F(12)) return {TerminalKey::kHostMenu, 0};
    for (const CursesKeyName& key : keypadCodes_)
      if (key.cursesKey == code) return Key(Named(key.keyName));
    for (const CursesKeyName& key : kCursesKeys)
      if (key.cursesKey == code) return Key(Named(key.keyName));
    return {};  // a key no PC keyboard has
  }

  // Escape alone is the Escape key; Escape right before a letter is Alt with that letter.
  // ESC O and a keypad final is a keypad key. Any other sequence the terminal description
  // doesn't name (ESC [ ... or ESC O x) is dropped whole,
  // so that it doesn't arrive as Escape and a string of characters.
  static TerminalKey AfterEscape() {
    wint_t next = 0;
    timeout(kEscapeDelayMs);
    int got = get_wch(&next);
    uint16_t ax = 0;
    if (got == OK && (next == '[' || next == 'O')) {
      wint_t more = 0;
      if (get_wch(&more) == OK) {
        if (next == 'O')
          for (const KeypadFinal& key : kKeypadFinals)
            if (static_cast<wint_t>(key.final) == more) return Key(Named(key.keyName));
        // Parameter and intermediate bytes (20h-3Fh) run up to the final byte.
        while (next == '[' && more >= 0x20 && more <= 0x3F && get_wch(&more) == OK) {
        }
        return {};
      }
    }
    if (got == OK && next < 0x80 && AltLetterKey(static_cast<char>(next), ax)) return Key(ax);
    if (got == OK) unget_wch(static_cast<wchar_t>(next));
    if (got == KEY_CODE_YES) ungetch(static_cast<int>(next));
    return Key(Named("Esc"));
  }

  static TerminalKey Character(wint_t ch) {
    uint16_t ax = 0;
    switch (ch) {
      case 13:
        return Key(Named("Enter"));
      case 8:
      case 127:
        return Key(Named("Bksp"));
      case 9:
        return Key(Named("Tab"));
      case 0:
        return Key(KeyPair(0x03, 0x00));  // Ctrl+2 (Ctrl+Space on a terminal): NUL
      default:
        break;
    }
    if (ch >= 1 && ch <= 26 && CtrlLetterKey(static_cast<char>('a' + ch - 1), ax)) return Key(ax);
    if (ch < 0x80 && CharacterKey(static_cast<char>(ch), ax)) return Key(ax);
    uint8_t code = 0;
    if (ch >= 0x80 && UnicodeToCp437(static_cast<char32_t>(ch), code)) return Key(KeyPair(0, code));
    return {};
  }

  bool learned_ = false;
  std::vector<CursesKeyName> keypadCodes_;
};

// ---------------------------------------------------------------------------------------------

class TerminalFrontEnd : public FrontEnd {
 public:
  TerminalFrontEnd(std::unique_ptr<TerminalDisplay> display, std::unique_ptr<TerminalInput> input)
      : display_(std::move(display)), input_(std::move(input)) {}

  uint16_t ReadKey() override {
    Start();
    Draw(false);
    for (;;) {
      if (!typedAhead_.empty()) {
        uint16_t ax = typedAhead_.front();
        typedAhead_.pop_front();
        return ax;
      }
      TerminalKey key = input_->Next(true);
      if (Handle(key)) return key.ax;
    }
  }

  void Tick() override {
    Start();
    for (TerminalKey key = input_->Next(false); key.kind != TerminalKey::kNone;
         key = input_->Next(false)) {
      if (Handle(key)) typedAhead_.push_back(key.ax);
    }
    if (std::chrono::steady_clock::now() - lastDraw_ >= kRedrawInterval) Draw(false);
  }

  void Bell() override {
    if (started_) {
      display_->Bell();
    } else {
      (void)!write(STDOUT_FILENO, "\a", 1);
    }
  }

  void Close() override {
    if (started_) display_->Close();
  }

  bool WentFullScreen() const override { return started_; }

 private:
  void Start() {
    if (started_) return;
    started_ = true;
    InstallSignalHandlers();
    if (!display_->Open()) {
      const char* type = std::getenv("TERM");
      EndRun(kExitUsage, std::string("disktwin: the terminal (TERM=") + (type ? type : "") +
                             ") can't show the screen; give the keys with --keys or --keys-file");
    }
  }

  void Draw(bool full) {
    display_->Show(CaptureTextScreen(), full);
    lastDraw_ = std::chrono::steady_clock::now();
  }

  // True for a key that goes to the program.
  bool Handle(const TerminalKey& key) {
    switch (key.kind) {
      case TerminalKey::kKey:
        return !tooSmall();
      case TerminalKey::kResize:
        Draw(true);
        return false;
      case TerminalKey::kHostMenu:
        RunHostMenu();
        Draw(true);
        return false;
      case TerminalKey::kNone:
        return false;
    }
    return false;
  }

  static bool tooSmall() { return LINES < kTextRows || COLS < kMaxColumns; }

  void RunHostMenu() {
    int selected = 0;
    for (;;) {
      const std::vector<std::string> labels = HostMenuLabels();
      display_->ShowMenu(labels, selected);
      TerminalKey key = input_->Next(true);
      if (key.kind == TerminalKey::kHostMenu) return;
      if (key.kind != TerminalKey::kKey) {
        Draw(true);
        continue;
      }
      if (HostMenuKey(key.ax, static_cast<int>(labels.size()), selected)) return;
    }
  }

  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<TerminalInput> input_;
  std::deque<uint16_t> typedAhead_;
  bool started_ = false;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace

bool HasTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// The terminal back end: the one place its display and input adapters are chosen.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  return std::make_unique<TerminalFrontEnd>(std::make_unique<CursesDisplay>(),
                                            std::make_unique<CursesInput>());
}

}  // namespace pc::host
