// The menus in process: what each choice stores in Selection, what the engine returns, and
// the help pages' answer. Every key script here ends in a way back out of the menus, so
// nothing reaches Exit to OS.
#include <gtest/gtest.h>

#include <string>

#include "menu/engine.h"
#include "menu/help.h"
#include "menu/tables.h"
#include "pc/host/model/machine.h"
#include "screen/region.h"
#include "screen/text.h"
#include "shell/state.h"

namespace {

class MenuInProcess : public testing::Test {
 protected:
  void SetUp() override {
    pc::host::InitMachine(pc::host::Options{});
    displayKind = 2;
    SelectColorScheme();
    Selection = {kNotSelected, kNotSelected, kNotSelected};
  }

  static void Keys(const std::string& script) {
    std::string error;
    ASSERT_TRUE(pc::host::QueueKeyScript(script, error)) << error;
  }
};

uint16_t Cell(int row, int col) {
  return PeekWord(ColorScheme.videoSegment, static_cast<uint16_t>(row * 160 + col * 2));
}

std::string RowText(int row, int col, int length) {
  std::string text;
  for (int c = col; c < col + length; ++c) text += static_cast<char>(Cell(row, c) & 0xFF);
  return text;
}

struct ChoiceCase {
  const char* keys;  // in the Selections pull-down
  int16_t result;
  uint16_t sourceDrive;
  uint16_t destinationDrive;
  uint16_t mediaType;
};

constexpr uint16_t kNot = kNotSelected;

const ChoiceCase kChoices[] = {
    {"<Esc>", KeyEscape, kNot, kNot, kNot},
    {"<Left>", KeyLeft, kNot, kNot, kNot},
    {"<Right>", KeyRight, kNot, kNot, kNot},
    {"<Enter><Enter><Esc>", KeyEscape, 0, kNot, kNot},
    {"SA<Esc>", KeyEscape, 0, kNot, kNot},
    {"sb<Esc>", KeyEscape, 1, kNot, kNot},
    {"<Enter><Down><Enter><Esc>", KeyEscape, 1, kNot, kNot},
    {"SB<Enter><Enter><Esc>", KeyEscape, 0, kNot, kNot},
    {"<Down><Enter><Enter><Esc>", KeyEscape, kNot, 0, kNot},
    {"DA<Esc>", KeyEscape, kNot, 0, kNot},
    {"db<Esc>", KeyEscape, kNot, 1, kNot},
    {"M1<Esc>", KeyEscape, kNot, kNot, kMedia144},
    {"M7<Esc>", KeyEscape, kNot, kNot, kMedia720},
    {"M2<Esc>", KeyEscape, kNot, kNot, kMedia12},
    {"M3<Esc>", KeyEscape, kNot, kNot, kMedia360},
    {"m<End><Enter><Esc>", KeyEscape, kNot, kNot, kMedia360},
    {"<End><Enter><Down><Enter><Esc>", KeyEscape, kNot, kNot, kMedia720},
    {"M3M<Esc><Esc>", KeyEscape, kNot, kNot, kMedia360},
    {"S<Left>D<Right>M<Esc><Esc>", KeyEscape, kNot, kNot, kNot},
    {"SAM<F1><Esc><Down><Down><Enter><Left>", KeyLeft, 0, kNot, kMedia12},
    {"SADAM1<Right>", KeyRight, 0, 0, kMedia144},
    {"SBDBM3SA<Esc>", KeyEscape, 0, 1, kMedia360},
};

TEST_F(MenuInProcess, EachChoiceStoresItsSelection) {
  for (const ChoiceCase& choice : kChoices) {
    SCOPED_TRACE(std::string("keys \"") + choice.keys + "\"");
    Selection = {kNotSelected, kNotSelected, kNotSelected};
    Keys(choice.keys);
    EXPECT_EQ(SelectionsMenu(), choice.result);
    EXPECT_EQ(Selection.sourceDrive, choice.sourceDrive);
    EXPECT_EQ(Selection.destinationDrive, choice.destinationDrive);
    EXPECT_EQ(Selection.mediaType, choice.mediaType);
  }
}

TEST_F(MenuInProcess, QuitMenuGivesBackTheKeyThatLeftIt) {
  for (KeyCode key : {KeyEscape, KeyLeft, KeyRight}) {
    Keys(key == KeyEscape ? "<Down><Up><Esc>" : key == KeyLeft ? "<Left>" : "<Right>");
    EXPECT_EQ(QuitMenu(), key);
  }
}

struct HandlerCase {
  MenuHandler handler;
  uint16_t SelectionFields::*field;
  int16_t value;
};

TEST_F(MenuInProcess, HandlersStoreAndReturnTheirValue) {
  const HandlerCase cases[] = {
      {SelectSourceA, &SelectionFields::sourceDrive, 0},
      {SelectSourceB, &SelectionFields::sourceDrive, 1},
      {SelectDestinationA, &SelectionFields::destinationDrive, 0},
      {SelectDestinationB, &SelectionFields::destinationDrive, 1},
      {SelectMedia144, &SelectionFields::mediaType, 0},
      {SelectMedia720, &SelectionFields::mediaType, 1},
      {SelectMedia12, &SelectionFields::mediaType, 2},
      {SelectMedia360, &SelectionFields::mediaType, 3},
  };
  for (const HandlerCase& c : cases) {
    Selection = {kNotSelected, kNotSelected, kNotSelected};
    EXPECT_EQ(c.handler(), c.value);
    EXPECT_EQ(Selection.*c.field, c.value);
    int others = (Selection.sourceDrive == kNotSelected) +
                 (Selection.destinationDrive == kNotSelected) +
                 (Selection.mediaType == kNotSelected);
    EXPECT_EQ(others, 2) << "a handler stores one field only";
  }
}

struct BarCase {
  int16_t initialIndex;
  KeyCode pendingKey;
  const char* keys;
  int16_t code;
  const char* hotKeys = kMenuBarHotKeys;
};

// The pending key only moves the highlight; the bar then waits for a key. The digits that
// stand for cursor keys, and "2", are never looked up as hot keys; the other digits are.
// The bar leaves with the key-help line cleared.
TEST_F(MenuInProcess, MenuBarReturnsTheChosenCode) {
  const BarCase cases[] = {
      {0, KeyEscape, "<Enter>", 0},
      {1, KeyEscape, "<Down>", 1},
      {2, KeyRight, "<Enter>", 0},
      {0, KeyLeft, "<Enter>", 2},
      {1, KeyLeft, "<Down>", 0},
      {1, KeyRight, "<Enter>", 2},
      {0, KeyEscape, "<Esc>", 2},
      {1, KeyRight, "<Esc>", 2},
      {0, KeyEscape, "m", 1},
      {2, KeyEscape, "S", 0},
      {0, KeyEscape, "2<Up>5q", 2},
      {0, KeyEscape, "<Right><Right><Right><Enter>", 0},
      {0, KeyEscape, "<F1>MM", 1},
      {2, KeyEscape, "<F1><Esc><Enter>", 2},
      {0, KeyEscape, "69<Enter>", 0},
      {0, KeyEscape, "<Left>4<Enter>", 1},
      {0, KeyEscape, "2<Enter>", 0, "S2Q"},
      {0, KeyEscape, "4<Enter>", 2, "S4Q"},
      {2, KeyEscape, "7<Enter>", 0, "S7Q"},
      {0, KeyEscape, "1<Enter>", 2, "S1Q"},
      {0, KeyEscape, "5", 1, "S5Q"},
      {0, KeyEscape, "8", 2, "SM8"},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(std::string("keys \"") + c.keys + "\" hot keys " + c.hotKeys);
    Keys(c.keys);
    EXPECT_EQ(RunMenuBar(menuBarTable, c.initialIndex, c.hotKeys, c.pendingKey), c.code);
    EXPECT_EQ(RowText(24, 0, 80), std::string(80, ' '));
  }
}

int handlerCalls;
int16_t CountingHandler() {
  ++handlerCalls;
  return 42;
}

// An item without a handler shows its help page: Escape on the page gives Escape back, any
// other key the item's position.
TEST_F(MenuInProcess, PullDownResults) {
  const MenuEntry table[] = {
      {"Alpha", "First", nullptr, 30, 10, 1},
      {"Beta", "Second", CountingHandler, 30, 10, 2},
      {"Gamma", "Third", nullptr, 30, 10, 3},
      {nullptr, nullptr, nullptr, 0, 0, 0},
  };
  struct {
    int16_t initialIndex;
    const char* keys;
    int16_t result;
    int calls;
  } cases[] = {
      {0, "<Enter><Esc>", KeyEscape, 0},
      {0, "<Enter>x", 0, 0},
      {0, "<Up><Enter><Enter>", 2, 0},
      {2, "a<F1>", 0, 0},
      {0, "B", 42, 1},
      {0, "<Down><Enter>", 42, 1},
      {1, "<Left>", KeyLeft, 0},
      {1, "<Right>", KeyRight, 0},
      {1, "<Esc>", KeyEscape, 0},
      {1, "<F1><Enter><Home><Enter><Space>", 0, 0},
      {0, "<End><Down>g<Esc>", KeyEscape, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("keys \"") + c.keys + "\"");
    handlerCalls = 0;
    Keys(c.keys);
    EXPECT_EQ(RunPullDownMenu(table, c.initialIndex, "ABG"), c.result);
    EXPECT_EQ(handlerCalls, c.calls);
  }
}

// What the screen shows at the moment a handler is called.
struct HandlerView {
  std::string status;
  std::string keyHelp;
  int highlighted;  // cells of the items in the highlight attribute
};
HandlerView handlerView;
constexpr int kItemsRow = 10, kItemsColumn = 30;

int16_t LookingHandler() {
  SetHighlight(1);
  const uint16_t highlight = TextAttribute & 0xFF;
  SetHighlight(0);
  handlerView.status = RowText(2, 4, 6);
  handlerView.keyHelp = RowText(24, 0, 80);
  handlerView.highlighted = 0;
  for (int row = kItemsRow; row < kItemsRow + 3; ++row)
    for (int col = kItemsColumn; col < kItemsColumn + 5; ++col)
      handlerView.highlighted += (Cell(row, col) >> 8) == highlight;
  return 7;
}

// While a handler runs, the key-help line is cleared, every item is drawn plain and the
// status line shows the chosen item, also when a hot key chose it from another item. A
// keystroke without a code is no hot key, even where a hot-key character reads as negative.
TEST_F(MenuInProcess, WhatAHandlerRunsUnder) {
  const MenuEntry table[] = {
      {"Alpha", "First", LookingHandler, kItemsColumn, kItemsRow, 1},
      {"Beta", "Second", LookingHandler, kItemsColumn, kItemsRow, 2},
      {"Gamma", "Third", LookingHandler, kItemsColumn, kItemsRow, 3},
      {nullptr, nullptr, nullptr, 0, 0, 0},
  };
  const struct {
    int16_t initialIndex;
    const char* keys;
    const char* status;
  } cases[] = {
      {0, "b", "Second"},
      {2, "B", "Second"},
      {1, "<Home><Enter>", "First "},
      {0, "<Up><F1><Esc><Enter>", "Third "},
      {0, "<raw:00,00><Enter>", "First "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("keys \"") + c.keys + "\"");
    handlerView = {};
    Keys(c.keys);
    EXPECT_EQ(RunPullDownMenu(table, c.initialIndex, "AB\xFE"), 7);
    EXPECT_EQ(handlerView.status, c.status);
    EXPECT_EQ(handlerView.keyHelp, std::string(80, ' '));
    EXPECT_EQ(handlerView.highlighted, 0);
  }
}

TEST(MenuHotKeys, FindHotKey) {
  const struct {
    const char* hotKeys;
    int16_t key;
    int16_t position;
  } cases[] = {
      {"SMQ", 'S', 0}, {"SMQ", 'Q', 2},  {"SMQ", 's', -1},       {"SMQ", 'X', -1},
      {"SMQ", 0, -1},  {"1723", '2', 2}, {"\xE0", -32, 0},       {"\xE0", 224, -1},
      {"", 'A', -1},   {"AA", 'A', 0},   {"SMQ", 'S' + 256, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindHotKey(c.hotKeys, c.key), c.position) << c.hotKeys << " " << c.key;
}

// ShowHelp answers with the key that closed the page; a topic without a page shows only the
// key-help line, and rows 0-23 come back whole.
TEST_F(MenuInProcess, ShowHelpReturnsTheClosingKey) {
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      PokeWord(ColorScheme.videoSegment, static_cast<uint16_t>(row * 160 + col * 2),
               static_cast<uint16_t>(((row * 7 + col) & 0xFF) | 0x2A00));
  const struct {
    HelpTopic topic;
    const char* key;
    KeyCode code;
  } cases[] = {{0, "x", 'x'},       {16, "<Enter>", KeyEnter}, {1, "<Esc>", KeyEscape},
               {15, "<F1>", KeyF1}, {2, "<Down>", KeyDown},    {-1, "7", '7'}};
  for (const auto& c : cases) {
    Keys(c.key);
    EXPECT_EQ(ShowHelp(c.topic), c.code) << c.topic;
    for (int row = 0; row < 24; ++row)
      for (int col = 0; col < 80; ++col)
        ASSERT_EQ(Cell(row, col), ((row * 7 + col) & 0xFF) | 0x2A00) << row << ", " << col;
    EXPECT_EQ(RowText(24, 1, 77), kHelpKeyHelpText) << c.topic;
  }
}

}  // namespace
