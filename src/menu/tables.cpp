// The menu tree: the bar, the five pull-downs, their boxes and the handlers that record the
// user's choices in Selection.
#include "menu/tables.h"

#include "screen/region.h"
#include "shell/shell.h"
#include "shell/state.h"

// Null-ended tables give the menu engine each entry's text, handler, place and help topic. The
// Selections and Quit pull-downs stay open in a loop until a leaving key comes back. A Selections
// item opens a smaller list over its menu; that list runs once, its handlers store the choice in
// Selection, and the item's own position goes back so the outer menu resumes there. Each box saves
// the screen beneath it before drawing and restores it on closing, so nested boxes close in
// reverse order.
const MenuBarEntry menuBarTable[] = {
    {"Selections", "Source and Destination Drive Selection", 0, 4, 1},
    {"Make Backup", "Create Backup Disks with the Select Parameters", 1, 28, 2},
    {"Quit", "Exit Diagnostics", 2, 70, 3},
    {nullptr, nullptr, 0, 0, 0},
};
// One letter per bar entry, in table order: a change to the entries needs the same change here.
const char kMenuBarHotKeys[] = "SMQ";

namespace {

constexpr int16_t kPullDownColumn = 12;

// The order of these entries fixes the positions 0, 1 and 2 that their three handlers return. The
// text starts one row below and two columns right of the box's corner: row 5, column 6 for a box
// at row 4, column 4.
const MenuEntry selectionsMenuTable[] = {
    {"Source Drive", "Select the Source Drive Location", ChooseSourceDrive, 6, 5, 12},
    {"Destination Drive", "Select the Destination Drive Location", ChooseDestinationDrive, 6, 5,
     13},
    {"Destination Media", "Select the Destination Drive Media Type", ChooseMediaType, 6, 5, 14},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};
// Destination Media takes M, because D already belongs to Destination Drive.
const char kSelectionsHotKeys[] = "SDM";

const MenuEntry sourceDriveMenuTable[] = {
    {"Drive A:", "Select Drive A as the Source Drive", SelectSourceA, kPullDownColumn, 6, 4},
    {"Drive B:", "Select Drive B as the Source Drive", SelectSourceB, kPullDownColumn, 6, 5},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};

const MenuEntry destinationDriveMenuTable[] = {
    {"Drive A:", "Select Drive A as the Destination  Drive", SelectDestinationA, kPullDownColumn, 7,
     6},
    {"Drive B:", "Select Drive B as the Destination Drive", SelectDestinationB, kPullDownColumn, 7,
     7},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};
// Serves both the source and the destination list, whose entries are in the same order.
const char kDriveHotKeys[] = "AB";

const MenuEntry mediaTypeMenuTable[] = {
    {"1.44M 3.5 in.", "Select a high density 3.5 inch diskette", SelectMedia144, kPullDownColumn, 8,
     8},
    {"720K 3.5 in.", "Select a low density 3.5 inch diskette", SelectMedia720, kPullDownColumn, 8,
     9},
    {"1.2M 5.25 in.", "Select a high density 5.25 inch diskette", SelectMedia12, kPullDownColumn, 8,
     10},
    {"360K 5.25 in.", "Select a low density 5.25 inch diskette", SelectMedia360, kPullDownColumn, 8,
     11},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};
// The 1.2M entry answers to 2, since 1 is taken by 1.44M.
const char kMediaTypeHotKeys[] = "1723";

const MenuEntry quitMenuTable[] = {
    {"Exit to OS", "Exit Diagnostics to OS prompt", ExitToDos, 60, 5, 15},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};
const char kQuitHotKeys[] = "E";

// The pull-downs' boxes: double frame, no title, a shadow; one save area each, sized for the
// box with its shadow.
constexpr ShadowBox kSelectionsBox = {4, 4, 3, 19};
// Row, column, number of entries, then the longest text plus 2: "Drive A:" has 8 characters,
// giving 10.
constexpr ShadowBox kSourceDriveBox = {5, 10, 2, 10};
constexpr ShadowBox kDestinationDriveBox = {6, 10, 2, 10};
// The longest text, "1.44M 3.5 in.", has 13 characters, giving 15.
constexpr ShadowBox kMediaTypeBox = {7, 10, 4, 15};
constexpr ShadowBox kQuitBox = {4, 58, 1, 12};

// The Selections box is still open while a choice list lies over it, so the two can't share a save
// area.
FAR_BUFFER ScreenCell selectionsMenuSave[ShadowBoxSaveCells(kSelectionsBox)];
FAR_BUFFER ScreenCell sourceDriveMenuSave[ShadowBoxSaveCells(kSourceDriveBox)];
FAR_BUFFER ScreenCell destinationDriveMenuSave[ShadowBoxSaveCells(kDestinationDriveBox)];
FAR_BUFFER ScreenCell mediaTypeMenuSave[ShadowBoxSaveCells(kMediaTypeBox)];
FAR_BUFFER ScreenCell quitMenuSave[ShadowBoxSaveCells(kQuitBox)];

void OpenBox(ScreenCell* save, const ShadowBox& box) {
  // Saving must come before drawing, or the restore would put the box itself back on the screen.
  SaveShadowBox(save, box);
  DrawShadowBox(box);
}

// Tells a leaving key from an item position; the two share one return value, so no position may
// equal one of these keys.
bool LeavesMenu(int16_t result) {
  return result == KeyEscape || result == KeyLeft || result == KeyRight;
}

// A pull-down of the bar: stays open, back on the item last run, until the user leaves it;
// returns the key that left it.
int16_t RunBarPullDown(ScreenCell* save, const ShadowBox& box, const MenuEntry* table,
                       const char* hotKeys) {
  OpenBox(save, box);
  // Opens on the first item. After Destination Media the result is 2, which is no leaving key, so
  // the loop runs the menu again from item 2.
  int16_t result = RunPullDownMenu(table, 0, hotKeys);
  while (!LeavesMenu(result)) result = RunPullDownMenu(table, result, hotKeys);
  RestoreShadowBox(save, box);
  return result;
}

// A pull-down of the Selections menu: runs once; returns the opener's own position.
int16_t RunChoicePullDown(ScreenCell* save, const ShadowBox& box, const MenuEntry* table,
                          const char* hotKeys, int16_t position) {
  OpenBox(save, box);
  // The result is dropped: a choice and a leaving key alike close only this list, and the
  // Selections menu stays open.
  RunPullDownMenu(table, 0, hotKeys);
  RestoreShadowBox(save, box);
  return position;
}

}  // namespace

int16_t SelectionsMenu() {
  return RunBarPullDown(selectionsMenuSave, kSelectionsBox, selectionsMenuTable,
                        kSelectionsHotKeys);
}

int16_t QuitMenu() {
  return RunBarPullDown(quitMenuSave, kQuitBox, quitMenuTable, kQuitHotKeys);
}

// The last argument must match this handler's place in selectionsMenuTable, here 0.
int16_t ChooseSourceDrive() {
  return RunChoicePullDown(sourceDriveMenuSave, kSourceDriveBox, sourceDriveMenuTable,
                           kDriveHotKeys, 0);
}

int16_t ChooseDestinationDrive() {
  return RunChoicePullDown(destinationDriveMenuSave, kDestinationDriveBox,
                           destinationDriveMenuTable, kDriveHotKeys, 1);
}

int16_t ChooseMediaType() {
  return RunChoicePullDown(mediaTypeMenuSave, kMediaTypeBox, mediaTypeMenuTable, kMediaTypeHotKeys,
                           2);
}

// The value returned is the one just stored; RunChoicePullDown ignores it.
int16_t SelectSourceA() {
  return static_cast<int16_t>(Selection.sourceDrive = 0);
}
int16_t SelectSourceB() {
  return static_cast<int16_t>(Selection.sourceDrive = 1);
}
int16_t SelectDestinationA() {
  return static_cast<int16_t>(Selection.destinationDrive = 0);
}
int16_t SelectDestinationB() {
  return static_cast<int16_t>(Selection.destinationDrive = 1);
}
int16_t SelectMedia144() {
  return static_cast<int16_t>(Selection.mediaType = kMedia144);
}
int16_t SelectMedia720() {
  return static_cast<int16_t>(Selection.mediaType = kMedia720);
}
int16_t SelectMedia12() {
  return static_cast<int16_t>(Selection.mediaType = kMedia12);
}
int16_t SelectMedia360() {
  return static_cast<int16_t>(Selection.mediaType = kMedia360);
}
