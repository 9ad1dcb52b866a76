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

int16_t CountEntries(const MenuBarEntry* table) {
  int16_t count = 0;
  while (table[count].text != nullptr) ++count;
  return count;
}

int16_t CountEntries(const MenuEntry* table) {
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

// A key that no other rule takes: lower-case letters count as upper case, keys from 128 up
// never match. Returns the matched position or -1.
int16_t MatchHotKey(const char* hotKeys, KeyCode key) {
  if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 32);
  if (key >= 128) return -1;
  return FindHotKey(hotKeys, key);
}

void DrawHighlighted(int row, int column, const char* text) {
  SetHighlight(1);
  PrintAt(row, column, "%s", text);
  SetHighlight(0);
}

void HighlightItem(const MenuBarEntry* table, int16_t index) {
  DrawHighlighted(kBarRow, table[index].column, table[index].text);
  ShowStatusLine(table[index].statusText);
}

void DrawBarItem(const MenuBarEntry* table, int16_t index, const char* hotKeys) {
  SetCursor(kBarRow, table[index].column);
  PrintWithHotKey(table[index].text, hotKeys[index]);
}

void DrawPullDownItem(const MenuEntry* table, int16_t index, const char* hotKeys) {
  SetCursor(table[index].baseRow + index, table[index].column);
  PrintWithHotKey(table[index].text, hotKeys[index]);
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
    DrawBarItem(menuBarTable, i, kMenuBarHotKeys);
}

void HighlightBarItem(int16_t index) {
  HighlightItem(menuBarTable, index);
}

int16_t RunMenuBar(const MenuBarEntry* table, int16_t initialIndex, const char* hotKeys,
                   KeyCode pendingKey) {
  const int16_t last = static_cast<int16_t>(CountEntries(table) - 1);
  int16_t cur = initialIndex;

  if (pendingKey == KeyRight) {
    DrawBarItem(table, cur, hotKeys);
    cur = Next(cur, last);
  } else if (pendingKey == KeyLeft) {
    DrawBarItem(table, cur, hotKeys);
    cur = Previous(cur, last);
  }

  KeyCode key;
  do {
    ShowKeyHelp(kMenuKeyHelpText);
    HighlightItem(table, cur);
    key = ReadKey();
    DrawBarItem(table, cur, hotKeys);
    switch (key) {
      case KeyEnter:
      case KeyDown:
      case '2':
        break;
      case KeyEscape:
        cur = last;
        break;
      case KeyRight:
      case '6':
        cur = Next(cur, last);
        break;
      case KeyLeft:
      case '4':
        cur = Previous(cur, last);
        break;
      case KeyHome:
      case KeyPgUp:
      case '7':
      case '9':
        cur = 0;
        break;
      case KeyEnd:
      case KeyPgDn:
      case '1':
      case '3':
        cur = last;
        break;
      case KeyF1:
        ShowHelp(table[cur].helpTopic);
        break;
      default: {
        int16_t found = MatchHotKey(hotKeys, key);
        if (found >= 0) {
          cur = found;
          ShowStatusLine(table[cur].statusText);
          key = KeyEnter;
        }
        break;
      }
    }
  } while (key != KeyEnter && key != KeyEscape && key != KeyDown);

  DrawHighlighted(kBarRow, table[cur].column, table[cur].text);
  ClearKeyHelpLine();
  return table[cur].code;
}

int16_t RunPullDownMenu(const MenuEntry* table, int16_t initialIndex, const char* hotKeys) {
  const int16_t count = CountEntries(table);
  for (int16_t i = 0; i < count; ++i) DrawPullDownItem(table, i, hotKeys);
  const int16_t last = static_cast<int16_t>(count - 1);
  int16_t cur = initialIndex;

  KeyCode key;
  do {
    ShowKeyHelp(kMenuKeyHelpText);
    DrawHighlighted(table[cur].baseRow + cur, table[cur].column, table[cur].text);
    ShowStatusLine(table[cur].statusText);
    key = ReadKey();
    DrawPullDownItem(table, cur, hotKeys);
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
      case KeyHome:
      case KeyPgUp:
        cur = 0;
        break;
      case KeyEnd:
      case KeyPgDn:
        cur = last;
        break;
      case KeyF1:
        ShowHelp(table[cur].helpTopic);
        break;
      default: {
        int16_t found = MatchHotKey(hotKeys, key);
        if (found >= 0) {
          cur = found;
          ShowStatusLine(table[cur].statusText);
          key = KeyEnter;
        }
        break;
      }
    }
  } while (key != KeyEnter && key != KeyEscape && key != KeyLeft && key != KeyRight);

  if (key != KeyEnter) return key;
  ClearKeyHelpLine();
  if (table[cur].handler != nullptr) return table[cur].handler();
  return ShowHelp(table[cur].helpTopic) == KeyEscape ? KeyEscape : cur;
}
