// The terminal's adapters of the full-screen front end: a display that draws cells through
// ncursesw, and an input source that parses the terminal's keys into key events.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "pc/host/model/cp437.h"
#include "pc/host/model/front_end.h"
#include "pc/host/program/full_screen.h"

namespace pc::host {
namespace {

constexpr int kEscapeDelayMs = 25;
constexpr int kResizeRoundMs = 100;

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

class CursesDisplay : public Display {
 public:
  bool Open(std::string& why) override {
    InstallSignalHandlers();
    std::setlocale(LC_ALL, "");
    set_escdelay(kEscapeDelayMs);
    const char* type = std::getenv("TERM");
    why = std::string("disktwin: the terminal (TERM=") + (type ? type : "") +
          ") can't show the screen; give the keys with --keys or --keys-file";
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

  void Size(int& columns, int& rows) override {
    columns = COLS;
    rows = LINES;
  }

  void Clear(bool repaint) override {
    attrset(A_NORMAL);
    erase();
    clearok(stdscr, repaint ? TRUE : FALSE);
  }

  void Write(int row, int column, const DisplayCell* cells, int count) override {
    for (int i = 0; i < count; ++i) DrawCell(row, column + i, cells[i]);
  }

  void SetCursor(int row, int column, CursorShape shape) override {
    if (shape == CursorShape::kHidden) {
      curs_set(0);
      return;
    }
    if (curs_set(shape == CursorShape::kBlock ? 2 : 1) == ERR) curs_set(1);
    move(row, column);
  }

  void Flush() override { refresh(); }

  void Bell() override {
    if (cursesActive)
      beep();
    else
      (void)!write(STDOUT_FILENO, "\a", 1);
  }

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

  void DrawCell(int row, int column, const DisplayCell& cell) {
    int foreground = cell.foreground;
    int background = cell.background;
    attr_t extra = A_NORMAL;
    if (cell.style & kCellUnderline) extra |= A_UNDERLINE;
    if (cell.style & kCellBlink) extra |= A_BLINK;
    if (cell.style & kCellReverse) extra |= A_REVERSE;
    short pair = 0;
    bool hidden = false;
    if (!(cell.style & kCellPlain)) {
      // A foreground of the background's colour shows nothing: a blank on the background.
      hidden = foreground == background;
      if (hidden) foreground = background == 7 ? 0 : 7;
      if (foreground >= 8 && !brightColors_) {
        extra |= A_BOLD;
        foreground &= 7;
      }
      if (colors_) pair = static_cast<short>(Pair(foreground, background));
      if (!colors_ && background != 0) extra |= A_REVERSE;
    }
    const GlyphOut& glyph = hidden ? glyphs_[' '] : GlyphFor(cell.glyph);
    if (glyph.lineDrawing != 0) {
      mvaddch(row, column, glyph.lineDrawing | extra | static_cast<chtype>(COLOR_PAIR(pair)));
      return;
    }
    wchar_t text[2] = {glyph.character, L'\0'};
    cchar_t out;
    setcchar(&out, text, extra, pair, nullptr);
    mvadd_wch(row, column, &out);
  }

  // A glyph of code page 437 as chosen for its code; any other (a name in the host menu) as the
  // locale shows it, else as a question mark.
  const GlyphOut& GlyphFor(char32_t glyph) {
    uint8_t code = 0;
    if (UnicodeToCp437(glyph, code)) return glyphs_[code];
    other_ = GlyphOut{};
    const wchar_t character = static_cast<wchar_t>(glyph);
    other_.character = LocaleShows(character) ? character : L'?';
    return other_;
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

  SCREEN* screen_ = nullptr;
  GlyphOut glyphs_[256];
  bool pairMade_[kPairsOfSixteenColors + 1] = {};
  bool colors_ = false;
  bool brightColors_ = false;
  GlyphOut other_;
};

// ---------------------------------------------------------------------------------------------
// ncursesw input.

struct CursesKeyName {
  int cursesKey;
  KeyName key;
};

// Keys as the terminal description names them. The keypad corners are a fallback for a
// terminal whose keypad doesn't send ESC O and a final character; they arrive as the keypad
// of a PC with Num Lock on.
constexpr CursesKeyName kCursesKeys[] = {
    {KEY_UP, KeyName::kUp},
    {KEY_DOWN, KeyName::kDown},
    {KEY_LEFT, KeyName::kLeft},
    {KEY_RIGHT, KeyName::kRight},
    {KEY_HOME, KeyName::kHome},
    {KEY_END, KeyName::kEnd},
    {KEY_PPAGE, KeyName::kPageUp},
    {KEY_NPAGE, KeyName::kPageDown},
    {KEY_IC, KeyName::kInsert},
    {KEY_DC, KeyName::kDelete},
    {KEY_BACKSPACE, KeyName::kBackspace},
    {KEY_ENTER, KeyName::kEnter},
    {KEY_A1, KeyName::kKeypad7},
    {KEY_A3, KeyName::kKeypad9},
    {KEY_B2, KeyName::kKeypad5},
    {KEY_C1, KeyName::kKeypad1},
    {KEY_C3, KeyName::kKeypad3},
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
  KeyName key;
};

constexpr KeypadFinal kKeypadFinals[] = {
    {'p', KeyName::kKeypad0},     {'q', KeyName::kKeypad1},     {'r', KeyName::kKeypad2},
    {'s', KeyName::kKeypad3},     {'t', KeyName::kKeypad4},     {'u', KeyName::kKeypad5},
    {'v', KeyName::kKeypad6},     {'w', KeyName::kKeypad7},     {'x', KeyName::kKeypad8},
    {'y', KeyName::kKeypad9},     {'n', KeyName::kKeypadPoint}, {'M', KeyName::kKeypadEnter},
    {'k', KeyName::kKeypadPlus},  {'m', KeyName::kKeypadMinus}, {'j', KeyName::kKeypadTimes},
    {'o', KeyName::kKeypadSlash},
};

InputEvent Key(KeyName key) {
  InputEvent event;
  event.kind = InputEvent::kKey;
  event.key.key = key;
  return event;
}

InputEvent Typed(char32_t character, bool alt = false) {
  InputEvent event = Key(KeyName::kCharacter);
  event.key.character = character;
  event.key.alt = alt;
  return event;
}

class CursesInput : public InputSource {
 public:
  InputEvent Next(int waitMs) override {
    LearnKeys();
    wint_t ch = 0;
    // curses looks for a resize before it waits for a byte: a SIGWINCH that comes between
    // the look and the wait would go unseen until the next key. So a wait is made in rounds of
    // at most kResizeRoundMs, each looking again.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    int got = ERR;
    for (;;) {
      int round = kResizeRoundMs;
      if (waitMs >= 0) {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        round = static_cast<int>(std::clamp<long long>(left, 0, kResizeRoundMs));
      }
      timeout(round);
      got = get_wch(&ch);
      if (got != ERR || round == 0) break;
    }
    if (got == ERR) return {};
    if (got == KEY_CODE_YES) return FunctionKey(static_cast<int>(ch));
    if (ch == 27) return AfterEscape();
    return Typed(static_cast<char32_t>(ch));  // Ctrl-A as 01h, Enter as 0Dh, ...
  }

 private:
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
      if (code > 0) keypadCodes_.push_back({code, key.key});
    }
  }

  InputEvent FunctionKey(int code) const {
    if (code == KEY_RESIZE) {
      InputEvent resize;
      resize.kind = InputEvent::kResize;
      return resize;
    }
    if (code == KEY_F(12)) return Key(KeyName::kF12);
    for (const CursesKeyName& key : keypadCodes_)
      if (key.cursesKey == code) return Key(key.key);
    if (code == KEY_BTAB) {
      InputEvent tab = Key(KeyName::kTab);
      tab.key.shift = true;
      return tab;
    }
    for (int number = 1; number <= 11; ++number)
      if (code == KEY_F(number)) return Key(FunctionKeyName(number));
    for (const CursesKeyName& key : kCursesKeys)
      if (key.cursesKey == code) return Key(key.key);
    return {};  // a key no PC keyboard has
  }

  // Escape alone is the Escape key; Escape right before a letter is Alt with that letter.
  // ESC O and a keypad final is a keypad key. Any other sequence the terminal description
  // doesn't name (ESC [ ... or ESC O x) is dropped whole,
  // so that it doesn't arrive as Escape and a string of characters.
  static InputEvent AfterEscape() {
    wint_t next = 0;
    timeout(kEscapeDelayMs);
    int got = get_wch(&next);
    if (got == OK && (next == '[' || next == 'O')) {
      wint_t more = 0;
      if (get_wch(&more) == OK) {
        if (next == 'O')
          for (const KeypadFinal& key : kKeypadFinals)
            if (static_cast<wint_t>(key.final) == more) return Key(key.key);
        // Parameter and intermediate bytes (20h-3Fh) run up to the final byte.
        while (next == '[' && more >= 0x20 && more <= 0x3F && get_wch(&more) == OK) {
        }
        return {};
      }
    }
    if (got == OK && next < 0x80 && std::isalpha(static_cast<int>(next)))
      return Typed(static_cast<char32_t>(next), true);
    if (got == OK) unget_wch(static_cast<wchar_t>(next));
    if (got == KEY_CODE_YES) ungetch(static_cast<int>(next));
    return Key(KeyName::kEscape);
  }

  bool learned_ = false;
  std::vector<CursesKeyName> keypadCodes_;
};

}  // namespace

bool HasTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// The terminal back end: the one place its display and input adapters are chosen.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  return MakeFullScreenFrontEnd(std::make_unique<CursesDisplay>(), std::make_unique<CursesInput>());
}

}  // namespace pc::host
