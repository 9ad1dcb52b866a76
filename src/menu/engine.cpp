// The menu bar on row 1 and the boxed pull-down menus below it.
#include "menu/engine.h"

#include "menu/help.h"
#include "menu/tables.h"
#include "screen/format.h"
#include "screen/region.h"
#include "screen/text.h"

// "(F1) HELP | (ESC) EXIT | (ENTER) SELECT |(<- -> up down) PGUP PGDN HOME END) CURSOR"
// with the single vertical line and the four arrows of code page 437.
const char kMenuKeyHelpText[] =
    "(F1) HELP \xB3 (ESC) EXIT \xB3 (ENTER) SELECT \xB3("
    "\x1B\x1A\x18\x19"
    " PGUP PGDN HOME END) CURSOR";
static_assert(sizeof kMenuKeyHelpText - 1 == 73, "menu key-help line is 73 characters");

namespace {

constexpr int kBarRow = 1;

int ItemRow(const MenuBarEntry*, int16_t) {
  return kBarRow;
}

int ItemRow(const MenuEntry* table, int16_t index) {
  return table[index].baseRow + index;
}

template <typename Entry>
int16_t CountEntries(const Entry* table) {
  int16_t count = 0;
  while (table[count].text != nullptr) ++count;
  return count;
}

int16_t Next(int16_t cur, int16_t last) {
  return cur == last ? 0 : static_cast<int16_t>(cur + 1);
}

int16_t Previous(int16_t cur, int16_t last) {
  return cur == 0 ? last : static_cast<int16_t>(cur - 1);
}

// An item that is not current: its text with the hot-key character marked.
template <typename Entry>
void DrawPlain(const Entry* table, int16_t index, const char* hotKeys) {
  SetCursor(ItemRow(table, index), table[index].column);
  PrintWithHotKey(table[index].text, hotKeys[index]);
}

// The current item: its whole text in the highlight attribute.
template <typename Entry>
void DrawCurrent(const Entry* table, int16_t index) {
  SetHighlight(1);
  PrintAt(ItemRow(table, index), table[index].column, "%s", table[index].text);
  SetHighlight(0);
}

template <typename Entry>
void ShowCurrent(const Entry* table, int16_t index) {
  DrawCurrent(table, index);
  ShowStatusLine(table[index].statusText);
}

// One turn of either menu: the key-help line, item `cur` highlighted with its description,
// a key, and the item drawn plain again before the key is acted on.
template <typename Entry>
KeyCode ReadKeyOnItem(const Entry* table, int16_t cur, const char* hotKeys) {
  ShowKeyHelp(kMenuKeyHelpText);
  ShowCurrent(table, cur);
  KeyCode key = ReadKey();
  DrawPlain(table, cur, hotKeys);
  return key;
}

// A key that no other rule takes: lower-case letters count as upper case; only the ASCII
// codes below 128 can match. Returns the matched position or -1.
int16_t MatchHotKey(const char* hotKeys, KeyCode key) {
  if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 32);
  if (key < 0 || key >= 128) return -1;
  return FindHotKey(hotKeys, key);
}

// The keys both menus read alike: Home and PgUp go to the first item, End and PgDn to the
// last, F1 shows the current item's help page and drops the key that closes it, and any
// other key is looked up as a hot key. Returns the key as it then stands: KeyEnter when a
// hot key chose an item, so that the menu ends on it.
template <typename Entry>
KeyCode ActOnSharedKey(const Entry* table, const char* hotKeys, int16_t last, int16_t& cur,
                       KeyCode key) {
  switch (key) {
    case KeyHome:
    case KeyPgUp:
      cur = 0;
      return key;
    case KeyEnd:
    case KeyPgDn:
      cur = last;
      return key;
    case KeyF1:
      ShowHelp(table[cur].helpTopic);
      return key;
    default:
      break;
  }
  int16_t found = MatchHotKey(hotKeys, key);
  if (found < 0) return key;
  cur = found;
  ShowStatusLine(table[cur].statusText);
  return KeyEnter;
}

// On the bar the digits act like the cursor legends of the numeric keypad, whether typed on
// the keypad or on the top row. "2" stays itself: it does nothing, unlike Down.
KeyCode KeypadLegend(KeyCode key) {
  switch (key) {
    case '1':
      return KeyEnd;
    case '3':
      return KeyPgDn;
    case '4':
      return KeyLeft;
    case '6':
      return KeyRight;
    case '7':
      return KeyHome;
    case '9':
      return KeyPgUp;
    default:
      return key;
  }
}

}  // namespace

int16_t FindHotKey(const char* hotKeys, int16_t key) {
  for (int16_t i = 0; hotKeys[i] != '\0'; ++i)
    if (static_cast<int16_t>(static_cast<int8_t>(hotKeys[i])) == key) return i;
  return -1;
}

void PrintWithHotKey(const char* text, int hotKey) {
  SetTextAttribute(ColorScheme.normalBackground, ColorScheme.normalForeground, 0,
                   ColorScheme.blink);
  bool marked = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!marked && *p == static_cast<char>(hotKey)) {
      marked = true;
      SetHighlight(0);
      PutChar(static_cast<uint8_t>(*p));
      SetTextAttribute(ColorScheme.normalBackground, ColorScheme.normalForeground, 0,
                       ColorScheme.blink);
    } else {
      PutChar(static_cast<uint8_t>(*p));
    }
  }
  SetHighlight(0);
}

void DrawMenuBar() {
  for (int16_t i = 0; menuBarTable[i].text != nullptr; ++i)
    DrawPlain(menuBarTable, i, kMenuBarHotKeys);
}

void HighlightBarItem(int16_t index) {
  ShowCurrent(menuBarTable, index);
}

int16_t RunMenuBar(const MenuBarEntry* table, int16_t initialIndex, const char* hotKeys,
                   KeyCode pendingKey) {
  const int16_t last = static_cast<int16_t>(CountEntries(table) - 1);
  int16_t cur = initialIndex;

  // The key that left the previous pull-down only moves the highlight.
  if (pendingKey == KeyRight) {
    DrawPlain(table, cur, hotKeys);
    cur = Next(cur, last);
  } else if (pendingKey == KeyLeft) {
    DrawPlain(table, cur, hotKeys);
    cur = Previous(cur, last);
  }

  KeyCode key;
  do {
    key = KeypadLegend(ReadKeyOnItem(table, cur, hotKeys));
    switch (key) {
      case KeyEnter:
      case KeyDown:
      case '2':
        break;
      case KeyEscape:
        cur = last;
        break;
      case KeyRight:
        cur = Next(cur, last);
        break;
      case KeyLeft:
        cur = Previous(cur, last);
        break;
      default:
        key = ActOnSharedKey(table, hotKeys, last, cur, key);
        break;
    }
  } while (key != KeyEnter && key != KeyEscape && key != KeyDown);

  DrawCurrent(table, cur);
  ClearKeyHelpLine();
  return table[cur].code;
}

int16_t RunPullDownMenu(const MenuEntry* table, int16_t initialIndex, const char* hotKeys) {
  const int16_t count = CountEntries(table);
  for (int16_t i = 0; i < count; ++i) DrawPlain(table, i, hotKeys);
  const int16_t last = static_cast<int16_t>(count - 1);
  int16_t cur = initialIndex;

  KeyCode key;
  do {
    key = ReadKeyOnItem(table, cur, hotKeys);
    switch (key) {
      case KeyEnter:
      case KeyEscape:
      case KeyLeft:
      case KeyRight:
        break;
      case KeyDown:
        cur = Next(cur, last);
        break;
      case KeyUp:
        cur = Previous(cur, last);
        break;
      default:
        key = ActOnSharedKey(table, hotKeys, last, cur, key);
        break;
    }
  } while (key != KeyEnter && key != KeyEscape && key != KeyLeft && key != KeyRight);

  if (key != KeyEnter) return key;
  ClearKeyHelpLine();
  if (table[cur].handler != nullptr) return table[cur].handler();
  return ShowHelp(table[cur].helpTopic) == KeyEscape ? KeyEscape : cur;
}
