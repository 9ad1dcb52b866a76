// The menu bar and pull-down menu engine.
#pragma once
#include <stdint.h>

#include "screen/keyboard.h"

// A menu is a table ended by a null text, plus a string whose character i is the hot key of item
// i. The bar returns an item's code; a pull-down returns its handler's result, the key that left
// it, or an index.
typedef int16_t (*MenuHandler)();

struct MenuBarEntry {
  const char* text;  // null ends the table
  const char* statusText;
  int16_t code;
  int16_t column;
  int16_t helpTopic;
};

struct MenuEntry {
  const char* text;  // null ends the table
  const char* statusText;
  MenuHandler handler;
  int16_t column;
  // Item i is drawn on row baseRow + i.
  int16_t baseRow;
  int16_t helpTopic;
};

extern const char kMenuKeyHelpText[];

int16_t RunMenuBar(const MenuBarEntry* table, int16_t initialIndex, const char* hotKeys,
                   KeyCode pendingKey);
void DrawMenuBar();
void HighlightBarItem(int16_t index);
int16_t RunPullDownMenu(const MenuEntry* table, int16_t initialIndex, const char* hotKeys);
void PrintWithHotKey(const char* text, int hotKey);
int16_t FindHotKey(const char* hotKeys, int16_t key);
