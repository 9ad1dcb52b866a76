// The menu bar, the pull-downs and the help pages as the user sees them: keys in, screen
// cells and attributes out, in colour and in monochrome.
#include <gtest/gtest.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/program.h"

namespace {

// Attributes of the two schemes.
struct Scheme {
  const char* name;
  const char* adapter;
  uint8_t normal;     // frames, boxes, the marked hot-key character
  uint8_t plain;      // item text around the hot key
  uint8_t highlight;  // the current item
  uint8_t status;     // row 2
  uint8_t alert;      // row 24
  uint8_t shadow;
};
void PrintTo(const Scheme& scheme, std::ostream* os) {
  *os << scheme.name;
}

constexpr Scheme kColour = {"Colour", "vga", 0x1F, 0x17, 0x4F, 0x1E, 0x4F, 0x10};
constexpr Scheme kMono = {"Monochrome", "vga-mono", 0x07, 0x07, 0x70, 0x0F, 0x70, 0x00};

const std::string kMenuKeyHelp =
    "(F1) HELP \xB3 (ESC) EXIT \xB3 (ENTER) SELECT \xB3(\x1B\x1A\x18\x19 PGUP PGDN HOME END) "
    "CURSOR";
const std::string kHelpKeyHelp =
    "(ESCAPE) EXIT HELP \xB3 (SHIFT+PRTSC) PRINT SCREEN \xB3 (ANY OTHER KEY) TO CONTINUE";

// The key that ends the title screen comes first in every script.
const std::string kTitleKey = "<Enter>";

int CountKeys(const std::string& script) {
  int keys = 0;
  for (size_t i = 0; i < script.size(); ++i, ++keys)
    if (script[i] == '<') i = script.find('>', i);
  return keys;
}

// Runs the program until the script is used up; the last screen is the one that waits for
// the next key.
ProgramRun RunKeys(const Scheme& scheme, const std::string& keys) {
  ProgramRun run = RunProgram({"--adapter", scheme.adapter, "--keys", kTitleKey + keys});
  EXPECT_EQ(run.status, 3) << "keys " << keys << ": " << run.err;
  return run;
}

// The screen on which the program waits after `keys` (title key not counted).
const ScreenEvent* WaitAfter(const ProgramRun& run, const std::string& keys) {
  int count = 1 + CountKeys(keys);
  for (const ScreenEvent& screen : run.screens)
    if (screen.event == "key" && screen.keysRead == count) return &screen;
  ADD_FAILURE() << "no wait after " << count << " keys";
  return nullptr;
}

// "" when both screens hold the same characters and attributes, else the first difference.
std::string Difference(const ScreenEvent& a, const ScreenEvent& b) {
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      if (a.Char(row, col) != b.Char(row, col) || a.Attr(row, col) != b.Attr(row, col))
        return "cell (" + std::to_string(row) + ", " + std::to_string(col) + ")";
  return "";
}

struct Item {
  int row;
  int column;
  const char* text;
  char hotKey;
};

struct Box {
  int top;
  int left;
  int innerRows;
  int innerColumns;
};

struct Menu {
  const char* name;
  Box box;  // innerRows 0: no box (the bar)
  std::vector<Item> items;
};

const Menu kBar = {"bar",
                   {0, 0, 0, 0},
                   {{1, 4, "Selections", 'S'}, {1, 28, "Make Backup", 'M'}, {1, 70, "Quit", 'Q'}}};
const Menu kSelections = {"Selections",
                          {4, 4, 3, 19},
                          {{5, 6, "Source Drive", 'S'},
                           {6, 6, "Destination Drive", 'D'},
                           {7, 6, "Destination Media", 'M'}}};
const Menu kSourceDrive = {
    "source drive", {5, 10, 2, 10}, {{6, 12, "Drive A:", 'A'}, {7, 12, "Drive B:", 'B'}}};
const Menu kDestinationDrive = {
    "destination drive", {6, 10, 2, 10}, {{7, 12, "Drive A:", 'A'}, {8, 12, "Drive B:", 'B'}}};
const Menu kMediaType = {"media type",
                         {7, 10, 4, 15},
                         {{8, 12, "1.44M 3.5 in.", '1'},
                          {9, 12, "720K 3.5 in.", '7'},
                          {10, 12, "1.2M 5.25 in.", '2'},
                          {11, 12, "360K 5.25 in.", '3'}}};
const Menu kQuit = {"Quit", {4, 58, 1, 12}, {{5, 60, "Exit to OS", 'E'}}};

void ExpectText(const ScreenEvent& s, int row, int col, const std::string& text,
                const std::string& what) {
  EXPECT_EQ(s.Cp437Text(row, col, static_cast<int>(text.size())), text) << what;
}

void ExpectAttrs(const ScreenEvent& s, int row, int col, int length, uint8_t attr,
                 const std::string& what) {
  for (int c = col; c < col + length; ++c)
    EXPECT_EQ(s.Attr(row, c), attr) << what << " at (" << row << ", " << c << ")";
}

// Every item of the menu: `cur` whole in the highlight, the others plain with the first
// occurrence of their hot key in the normal attribute.
void ExpectItems(const ScreenEvent& s, const Menu& menu, int cur, const Scheme& scheme) {
  for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) {
    const Item& item = menu.items[i];
    std::string text = item.text;
    std::string what = std::string(menu.name) + " item \"" + text + "\"";
    ExpectText(s, item.row, item.column, text, what);
    size_t hot = text.find(item.hotKey);
    ASSERT_NE(hot, std::string::npos) << what;
    for (size_t k = 0; k < text.size(); ++k) {
      uint8_t expected = i == cur ? scheme.highlight : k == hot ? scheme.normal : scheme.plain;
      EXPECT_EQ(s.Attr(item.row, item.column + static_cast<int>(k)), expected)
          << what << " character " << k;
    }
  }
}

// A framed box; `title` empty for none. `lines` are the texts one blank column inside the
// left edge; the rest of the inside is blank. Attributes are checked on the frame, the shadow
// and the blanks inside; those of the texts are the caller's.
void ExpectBox(const ScreenEvent& s, const Box& box, int style, const std::string& title,
               const std::vector<std::string>& lines, bool shadow, const Scheme& scheme) {
  const uint8_t tl = style ? 0xC9 : 0xDA, tr = style ? 0xBB : 0xBF, bl = style ? 0xC8 : 0xC0,
                br = style ? 0xBC : 0xD9, h = style ? 0xCD : 0xC4, v = style ? 0xBA : 0xB3;
  const int bottom = box.top + box.innerRows + 1, right = box.left + box.innerColumns + 1;
  std::string top(1, static_cast<char>(tl));
  top += std::string(box.innerColumns, static_cast<char>(h)) + static_cast<char>(tr);
  if (!title.empty()) {
    std::string decorated = (style ? "\xB5 " : "\xB4 ") + title + (style ? " \xC6" : " \xC3");
    int n = static_cast<int>(decorated.size());
    top.replace(box.innerColumns / 2 - n / 2 + 1, n, decorated);
  }
  ExpectText(s, box.top, box.left, top, "top edge");
  std::string bottomEdge(1, static_cast<char>(bl));
  bottomEdge += std::string(box.innerColumns, static_cast<char>(h)) + static_cast<char>(br);
  ExpectText(s, bottom, box.left, bottomEdge, "bottom edge");
  for (int r = box.top; r <= bottom; ++r) {
    ExpectAttrs(s, r, box.left, 1, scheme.normal, "left edge");
    ExpectAttrs(s, r, right, 1, scheme.normal, "right edge");
  }
  ExpectAttrs(s, box.top, box.left, box.innerColumns + 2, scheme.normal, "top edge");
  ExpectAttrs(s, bottom, box.left, box.innerColumns + 2, scheme.normal, "bottom edge");
  ASSERT_EQ(static_cast<int>(lines.size()), box.innerRows);
  for (int i = 0; i < box.innerRows; ++i) {
    std::string inside = std::string(1, static_cast<char>(v)) + " " + lines[i];
    inside.resize(box.innerColumns + 1, ' ');
    ExpectText(s, box.top + 1 + i, box.left, inside + static_cast<char>(v),
               "inside row " + std::to_string(i));
    // The blanks around the text are in the box's attribute.
    ExpectAttrs(s, box.top + 1 + i, box.left + 1, 1, scheme.normal, "inside");
    const int end = box.left + 2 + static_cast<int>(lines[i].size());
    ExpectAttrs(s, box.top + 1 + i, end, right - end, scheme.normal, "inside");
  }
  if (!shadow) return;
  for (int r = box.top + 1; r <= bottom; ++r) {
    EXPECT_EQ(s.Char(r, right + 1), 0xDB) << "shadow column, row " << r;
    EXPECT_EQ(s.Attr(r, right + 1), scheme.shadow) << "shadow column, row " << r;
  }
  for (int c = box.left + 2; c <= right + 1; ++c) {
    EXPECT_EQ(s.Char(bottom + 1, c), 0xDF) << "shadow row, column " << c;
    EXPECT_EQ(s.Attr(bottom + 1, c), scheme.shadow) << "shadow row, column " << c;
  }
}

void ExpectStatus(const ScreenEvent& s, const std::string& text, const Scheme& scheme) {
  std::string field = text;
  field.resize(74, ' ');
  ExpectText(s, 2, 4, field, "status line");
  ExpectAttrs(s, 2, 4, 74, scheme.status, "status line");
}

void ExpectKeyHelp(const ScreenEvent& s, const std::string& text, const Scheme& scheme) {
  std::string line(80, ' ');
  line.replace((80 - text.size()) / 2, text.size(), text);
  ExpectText(s, 24, 0, line, "key-help line");
  ExpectAttrs(s, 24, 0, 80, scheme.alert, "key-help line");
}

class MenuScreen : public testing::TestWithParam<Scheme> {};

INSTANTIATE_TEST_SUITE_P(Schemes, MenuScreen, testing::Values(kColour, kMono),
                         [](const testing::TestParamInfo<Scheme>& param) {
                           return std::string(param.param.name);
                         });

// Where the keys leave the user: the bar item that is highlighted, the pull-down on top (if
// any) with its current item, and the status text.
struct MenuState {
  const char* keys;
  int barItem;
  const Menu* open;
  int openItem;
  const char* status;
};

const MenuState kStates[] = {
    {"", 0, nullptr, 0, "Source and Destination Drive Selection"},
    {"<Right>", 1, nullptr, 0, "Create Backup Disks with the Select Parameters"},
    {"<Right><Right>", 2, nullptr, 0, "Exit Diagnostics"},
    {"<Right><Right><Right>", 0, nullptr, 0, "Source and Destination Drive Selection"},
    {"<Left>", 2, nullptr, 0, "Exit Diagnostics"},
    {"<Left><Left>", 1, nullptr, 0, "Create Backup Disks with the Select Parameters"},
    {"6", 1, nullptr, 0, "Create Backup Disks with the Select Parameters"},
    {"4", 2, nullptr, 0, "Exit Diagnostics"},
    {"<End>", 2, nullptr, 0, "Exit Diagnostics"},
    {"<PgDn>", 2, nullptr, 0, "Exit Diagnostics"},
    {"1", 2, nullptr, 0, "Exit Diagnostics"},
    {"3", 2, nullptr, 0, "Exit Diagnostics"},
    {"<End><Home>", 0, nullptr, 0, "Source and Destination Drive Selection"},
    {"<End><PgUp>", 0, nullptr, 0, "Source and Destination Drive Selection"},
    {"<End>7", 0, nullptr, 0, "Source and Destination Drive Selection"},
    {"<End>9", 0, nullptr, 0, "Source and Destination Drive Selection"},
    {"<Enter>", 0, &kSelections, 0, "Select the Source Drive Location"},
    {"<Down>", 0, &kSelections, 0, "Select the Source Drive Location"},
    {"s", 0, &kSelections, 0, "Select the Source Drive Location"},
    {"<Enter><Down>", 0, &kSelections, 1, "Select the Destination Drive Location"},
    {"<Enter><Up>", 0, &kSelections, 2, "Select the Destination Drive Media Type"},
    {"<Enter><Up><Down>", 0, &kSelections, 0, "Select the Source Drive Location"},
    {"<Enter><End>", 0, &kSelections, 2, "Select the Destination Drive Media Type"},
    {"<Enter><PgDn><PgUp>", 0, &kSelections, 0, "Select the Source Drive Location"},
    {"<Enter><End><Home>", 0, &kSelections, 0, "Select the Source Drive Location"},
    {"<Enter><Enter>", 0, &kSourceDrive, 0, "Select Drive A as the Source Drive"},
    {"<Enter>S<Down>", 0, &kSourceDrive, 1, "Select Drive B as the Source Drive"},
    {"<Enter>S<Down><Down>", 0, &kSourceDrive, 0, "Select Drive A as the Source Drive"},
    {"<Enter>SB<Enter>", 0, &kSourceDrive, 0, "Select Drive A as the Source Drive"},
    {"<Enter>d", 0, &kDestinationDrive, 0, "Select Drive A as the Destination  Drive"},
    {"<Enter>D<Up>", 0, &kDestinationDrive, 1, "Select Drive B as the Destination Drive"},
    {"<Enter><Down><Enter><End>", 0, &kDestinationDrive, 1,
     "Select Drive B as the Destination Drive"},
    {"<Enter>m", 0, &kMediaType, 0, "Select a high density 3.5 inch diskette"},
    {"<Enter>M<Down>", 0, &kMediaType, 1, "Select a low density 3.5 inch diskette"},
    {"<Enter>M<Down><Down>", 0, &kMediaType, 2, "Select a high density 5.25 inch diskette"},
    {"<Enter>M<Up>", 0, &kMediaType, 3, "Select a low density 5.25 inch diskette"},
    {"<Enter>M<End><Down>", 0, &kMediaType, 0, "Select a high density 3.5 inch diskette"},
    {"<Esc>", 2, &kQuit, 0, "Exit Diagnostics to OS prompt"},
    {"q", 2, &kQuit, 0, "Exit Diagnostics to OS prompt"},
    {"<Esc><Down>", 2, &kQuit, 0, "Exit Diagnostics to OS prompt"},
    {"<Esc><Up>", 2, &kQuit, 0, "Exit Diagnostics to OS prompt"},
};

TEST_P(MenuScreen, EachStateShowsItsMenusStatusAndKeyHelp) {
  const Scheme& scheme = GetParam();
  for (const MenuState& state : kStates) {
    SCOPED_TRACE(std::string("keys \"") + state.keys + "\"");
    ProgramRun run = RunKeys(scheme, state.keys);
    const ScreenEvent* s = WaitAfter(run, state.keys);
    if (s == nullptr) continue;
    // The bar item that opened a pull-down stays highlighted while the pull-down runs.
    ExpectItems(*s, kBar, state.barItem, scheme);
    if (state.open != nullptr) {
      std::vector<std::string> texts;
      for (const Item& item : state.open->items) texts.push_back(item.text);
      ExpectBox(*s, state.open->box, 1, "", texts, true, scheme);
      ExpectItems(*s, *state.open, state.openItem, scheme);
    }
    ExpectStatus(*s, state.status, scheme);
    ExpectKeyHelp(*s, kMenuKeyHelp, scheme);
    // Nothing else is highlighted: the Selections item that opened a small pull-down is
    // drawn plain while that pull-down runs.
    size_t highlighted = 0;
    for (int row = 0; row < 24; ++row)
      for (int col = 0; col < 80; ++col) highlighted += s->Attr(row, col) == scheme.highlight;
    size_t expected = strlen(kBar.items[state.barItem].text);
    if (state.open != nullptr) expected += strlen(state.open->items[state.openItem].text);
    EXPECT_EQ(highlighted, expected);
  }
}

// Make Backup runs under its bar item, highlighted and with its description on the status
// line, however it was chosen: a hot key shows the description of the item it chooses.
TEST_P(MenuScreen, MakeBackupRunsUnderItsBarItem) {
  const Scheme& scheme = GetParam();
  for (const char* keys : {"m", "M", "<Right><Enter>", "<Right><Down>", "<End><Left><Enter>"}) {
    SCOPED_TRACE(std::string("keys \"") + keys + "\"");
    ProgramRun run = RunKeys(scheme, keys);
    const ScreenEvent* s = WaitAfter(run, keys);
    if (s == nullptr) continue;
    ExpectItems(*s, kBar, 1, scheme);
    ExpectStatus(*s, "Create Backup Disks with the Select Parameters", scheme);
  }
}

// Pairs of key sequences that must leave the same screen, cell for cell: closing a box gives
// back what was under it, keys that mean nothing change nothing, and the key that leaves a
// pull-down positions the bar.
struct SameScreen {
  const char* keys;
  const char* sameAs;
};

const SameScreen kSameScreens[] = {
    // Closing a pull-down.
    {"<Enter><Esc>", ""},
    {"<Enter><Down><Down><Esc>", ""},
    {"<End><Enter><Esc>", "<End>"},
    {"<Esc><Esc>", "<End>"},
    {"<Enter><Enter><Esc>", "<Enter>"},
    {"<Enter><Enter><Left>", "<Enter>"},
    {"<Enter>SB", "<Enter>"},
    {"<Enter><Down>D<Esc>", "<Enter><Down>"},
    {"<Enter>D<Right>", "<Enter><Down>"},
    {"<Enter>DA", "<Enter><Down>"},
    {"<Enter><End><Enter><Esc>", "<Enter><End>"},
    {"<Enter>M3", "<Enter><End>"},
    {"<Enter>M<Down><Enter>", "<Enter><End>"},
    // The key that left the Selections or Quit pull-down moves the bar; nothing opens.
    {"<Enter><Right>", "<Right>"},
    {"<Enter><Left>", "<Left>"},
    {"<Esc><Right>", ""},
    {"<Esc><Left>", "<Right>"},
    {"<Enter>S<Esc><Right>", "<Right>"},
    // Make Backup gives Escape back: the bar stays on it (the space closes whatever the
    // backup may show, and is no menu key).
    {"M<Space>", "<Right>"},
    {"m<Space>", "<Right>"},
    // Keys without a meaning.
    {"<Up>", ""},
    {"5", ""},
    {"8", ""},
    {"2", ""},
    {"x", ""},
    {"<F2>", ""},
    {"<Tab>", ""},
    {"<Right><Up>", "<Right>"},
    {"<Enter>x", "<Enter>"},
    {"<Enter>5", "<Enter>"},
    {"<Enter>2", "<Enter>"},
    {"<Enter><F2>", "<Enter>"},
    {"<Enter>M4", "<Enter>M"},
    {"<Enter>M9", "<Enter>M"},
    {"<Enter>Mm", "<Enter>M"},
    {"<Enter>SC", "<Enter>S"},
    {"<Esc>Q", "<Esc>"},
    {"<Esc><Home>", "<Esc>"},
    // A help page and the key that closes it.
    {"<F1><Enter>", ""},
    {"<F1><F1>", ""},
    {"<Right><F1><Esc>", "<Right>"},
    {"<Enter><Down><F1>x", "<Enter><Down>"},
    {"<Enter>S<Down><F1><Space>", "<Enter>S<Down>"},
    {"<Esc><F1><Esc>", "<Esc>"},
};

TEST_P(MenuScreen, SequencesThatLeaveTheSameScreen) {
  const Scheme& scheme = GetParam();
  for (const SameScreen& pair : kSameScreens) {
    SCOPED_TRACE(std::string("keys \"") + pair.keys + "\" against \"" + pair.sameAs + "\"");
    ProgramRun run = RunKeys(scheme, pair.keys);
    ProgramRun reference = RunKeys(scheme, pair.sameAs);
    const ScreenEvent* s = WaitAfter(run, pair.keys);
    const ScreenEvent* r = WaitAfter(reference, pair.sameAs);
    if (s != nullptr && r != nullptr) {
      EXPECT_EQ(Difference(*s, *r), "");
    }
  }
}

// Escape on the bar, then "Exit to OS": the program ends with status 0.
TEST_P(MenuScreen, ExitToOsEndsTheProgram) {
  for (const char* keys : {"<Esc><Enter>", "<Esc>e", "QE", "<Right><Right><Down>E"}) {
    ProgramRun run =
        RunProgram({"--adapter", GetParam().adapter, "--keys", kTitleKey + std::string(keys)});
    EXPECT_EQ(run.status, 0) << keys << ": " << run.err;
    EXPECT_EQ(run.Last().event, "exit") << keys;
    EXPECT_EQ(run.Last().keysRead, 1 + CountKeys(keys)) << keys;
  }
}

struct HelpCase {
  const char* keys;  // to the item whose page F1 shows
  const char* closeKey;
  const char* title;
  Box box;
  std::vector<std::string> lines;
};

const HelpCase kHelpPages[] = {
    {"",
     "<Enter>",
     "Selection Menu",
     {8, 12, 6, 56},
     {"The Selection Menu allows the selection of the  Source",
      "Drive location, the Destination Drive location and the",
      "Destination Diskette Media Type.  These selections all",
      "must be done before attempting to make a backup  copy.",
      "If any selections have not been made, the program will",
      "not allow the Make Backup function to be selected."}},
    {"<Right>",
     "<Esc>",
     "Make Backup Menu",
     {7, 15, 10, 51},
     {"The Make Backup function will make a copy of  the",
      "diagnostic disk.   The Source Drive,  Destination",
      "Drive and the Destination Media Type must all  be",
      "selected before the Make Backup is selected.",
      "After  all  selections have been  made,  the Make",
      "Backup will copy the files listed in DISKTWIN.DFN",
      "from the Source Drive to memory then from  memory",
      "to  the Destination Drive.   The Destination Disk",
      "will  be completely erased before the  files  are", "copied onto the Destinatio Disk."}},
    {"<End>",
     "<F1>",
     "Quit Menu",
     {8, 22, 2, 35},
     {"The Quit Menu is designed to quit", "and exit to the Operating System."}},
    {"<Enter><Enter>",
     "<Space>",
     "Source Drive A:",
     {8, 22, 3, 35},
     {"Make this selection if the Master", "Diagnsotic diskette can be  found",
      "in the A: Drive."}},
    {"<Enter><Enter><Down>",
     "B",
     "Source Drive B:",
     {8, 22, 3, 35},
     {"Make this selection if the Master", "Diagnsotic diskette can be  found",
      "in the B: Drive."}},
    {"<Enter>D",
     "<Esc>",
     "Destination Drive A:",
     {8, 26, 3, 28},
     {"Make this selection if the", "Destination Diskette  will", "be place in the A: Drive."}},
    {"<Enter>D<Down>",
     "<Enter>",
     "Destination Drive B:",
     {8, 26, 3, 28},
     {"Make this selection if the", "Destination Diskette  will", "be place in the B: Drive."}},
    {"<Enter>M",
     "1",
     "Media Type 1.44Mb",
     {8, 26, 3, 28},
     {"Make this selection if the", "Destination Diskette is  a", "1.44Mb, 3.5 inch diskette."}},
    {"<Enter>M<Down>",
     "<Left>",
     "Media Type 720Kb",
     {8, 26, 3, 28},
     {"Make this selection if the", "Destination Diskette is  a", "720Kb, 3.5 inch diskette."}},
    {"<Enter>M<Down><Down>",
     "<Up>",
     "Media Type 1.2Mb",
     {8, 26, 3, 28},
     {"Make this selection if the", "Destination Diskette is  a", "1.2Mb, 5.25 inch diskette."}},
    {"<Enter>M<End>",
     "<Right>",
     "Media Type 360Kb",
     {8, 26, 3, 28},
     {"Make this selection if the", "Destination Diskette is  a", "360Kb, 5.25 inch diskette."}},
    {"<Enter>",
     "<Down>",
     "Source Drive Menu",
     {7, 24, 5, 31},
     {"This will allow the selection", "of the Master Diagnostic Disk",
      "Location.   The location must", "be  selected before the  Make", "Backup can be selected."}},
    {"<Enter><Down>",
     "<Home>",
     "Destination Drive Menu",
     {7, 24, 5, 31},
     {"This will allow the selection", "of  the Destination  Diskette",
      "Location.   The location must", "be  selected before the  Make", "Backup can be selected."}},
    {"<Enter><End>",
     "S",
     "Media Type Menu",
     {7, 23, 5, 33},
     {"This  will allow the  selection", "of  the Destination Disk  Media",
      "Type.   The Media Type must  be", "selected before the Make Backup", "can be selected."}},
    {"<Esc>",
     "E",
     "Exit To DOS Menu",
     {7, 25, 4, 35},
     {"The Exit to O/S feature will exit", "out of the program and return  to",
      "the  operating system from  which", "the program was loaded under."}},
};

// F1 on every item shows its page; the key that closes the page, whatever it is, only closes
// it, and the screen is back as it was before F1.
TEST_P(MenuScreen, HelpPageOfEachItem) {
  const Scheme& scheme = GetParam();
  for (const HelpCase& page : kHelpPages) {
    SCOPED_TRACE(std::string("help page \"") + page.title + "\"");
    std::string atPage = std::string(page.keys) + "<F1>";
    std::string closed = atPage + page.closeKey;
    ProgramRun run = RunKeys(scheme, closed);
    const ScreenEvent* before = WaitAfter(run, page.keys);
    const ScreenEvent* shown = WaitAfter(run, atPage);
    const ScreenEvent* after = WaitAfter(run, closed);
    if (before == nullptr || shown == nullptr || after == nullptr) continue;
    ExpectBox(*shown, page.box, 0, page.title, page.lines, false, scheme);
    for (int i = 0; i < page.box.innerRows; ++i)
      ExpectAttrs(*shown, page.box.top + 1 + i, page.box.left + 1, page.box.innerColumns,
                  scheme.normal, "page text");
    ExpectKeyHelp(*shown, kHelpKeyHelp, scheme);
    // Outside the box and row 24, nothing changed under the page but the highlight.
    for (int row = 0; row < 24; ++row)
      for (int col = 0; col < 80; ++col) {
        bool inBox = row >= page.box.top && row <= page.box.top + page.box.innerRows + 1 &&
                     col >= page.box.left && col <= page.box.left + page.box.innerColumns + 1;
        if (inBox) continue;
        EXPECT_EQ(shown->Char(row, col), before->Char(row, col)) << row << ", " << col;
        // The current item is drawn plain while its page is up.
        if (before->Attr(row, col) != scheme.highlight) {
          EXPECT_EQ(shown->Attr(row, col), before->Attr(row, col)) << row << ", " << col;
        }
      }
    EXPECT_EQ(Difference(*after, *before), "");
  }
}

}  // namespace
