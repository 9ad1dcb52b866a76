// Context help: fifteen framed pages of fixed text over the middle of the screen.
#include "menu/help.h"

#include "screen/format.h"
#include "screen/region.h"

// "(ESCAPE) EXIT HELP | (SHIFT+PRTSC) PRINT SCREEN | (ANY OTHER KEY) TO CONTINUE" with the
// single vertical line of code page 437.
const char kHelpKeyHelpText[] =
    "(ESCAPE) EXIT HELP \xB3 (SHIFT+PRTSC) PRINT SCREEN \xB3 (ANY OTHER KEY) TO CONTINUE";
// The closing null that sizeof counts is taken off, and each \xB3 is one character.
static_assert(sizeof kHelpKeyHelpText - 1 == 77, "help key-help line is 77 characters");

namespace {

// The box position is the frame's corner and the inner size leaves the frame out, so a page covers
// innerRows + 2 rows and innerColumns + 2 columns.
struct HelpPage {
  const char* title;  // null ends the table
  int16_t boxRow;
  int16_t boxColumn;
  int16_t innerRows;
  int16_t innerColumns;
  const char* const* lines;
  int16_t lineCount;  // as many as innerRows
};

// N is deduced from the array, so lineCount is the real number of lines and PageFits can hold the
// hand-written innerRows against it.
template <int N>
constexpr HelpPage Page(const char* title, int16_t boxRow, int16_t boxColumn, int16_t innerRows,
                        int16_t innerColumns, const char* const (&lines)[N]) {
  return {title, boxRow, boxColumn, innerRows, innerColumns, lines, N};
}

// The help area: rows 4-22, columns 1-78, which holds every page.
constexpr int kAreaTop = 4;
constexpr int kAreaLeft = 1;
// Height and width leave out the frame, as a page's inner size does: 4 + 17 + 1 = 22 is the last
// row and 1 + 76 + 1 = 78 the last column.
constexpr int kAreaHeight = 17;
constexpr int kAreaWidth = 76;
// The one save buffer for help pages: a second ShowHelp begun before the first has restored would
// overwrite the saved screen.
FAR_BUFFER ScreenCell helpPageSave[ScreenSaveCells(kAreaHeight, kAreaWidth)];

// The longest line sets the page's width: 54 characters here, so innerColumns must be 56. Changing
// a line's length or adding a line means changing the numbers in kHelpPages too, or the build
// stops.
constexpr const char* kSelectionLines[] = {
    "The Selection Menu allows the selection of the  Source",
    "Drive location, the Destination Drive location and the",
    "Destination Diskette Media Type.  These selections all",
    "must be done before attempting to make a backup  copy.",
    "If any selections have not been made, the program will",
    "not allow the Make Backup function to be selected.",
};
constexpr const char* kMakeBackupLines[] = {
    "The Make Backup function will make a copy of  the",
    "diagnostic disk.   The Source Drive,  Destination",
    "Drive and the Destination Media Type must all  be",
    "selected before the Make Backup is selected.",
    "After  all  selections have been  made,  the Make",
    "Backup will copy the files listed in DISKTWIN.DFN",
    "from the Source Drive to memory then from  memory",
    "to  the Destination Drive.   The Destination Disk",
    "will  be completely erased before the  files  are",
    "copied onto the Destinatio Disk.",
};
constexpr const char* kQuitLines[] = {
    "The Quit Menu is designed to quit",
    "and exit to the Operating System.",
};
constexpr const char* kSourceALines[] = {
    "Make this selection if the Master",
    "Diagnsotic diskette can be  found",
    "in the A: Drive.",
};
constexpr const char* kSourceBLines[] = {
    "Make this selection if the Master",
    "Diagnsotic diskette can be  found",
    "in the B: Drive.",
};
constexpr const char* kDestinationALines[] = {
    "Make this selection if the",
    "Destination Diskette  will",
    "be place in the A: Drive.",
};
constexpr const char* kDestinationBLines[] = {
    "Make this selection if the",
    "Destination Diskette  will",
    "be place in the B: Drive.",
};
constexpr const char* kMedia144Lines[] = {
    "Make this selection if the",
    "Destination Diskette is  a",
    "1.44Mb, 3.5 inch diskette.",
};
constexpr const char* kMedia720Lines[] = {
    "Make this selection if the",
    "Destination Diskette is  a",
    "720Kb, 3.5 inch diskette.",
};
constexpr const char* kMedia12Lines[] = {
    "Make this selection if the",
    "Destination Diskette is  a",
    "1.2Mb, 5.25 inch diskette.",
};
constexpr const char* kMedia360Lines[] = {
    "Make this selection if the",
    "Destination Diskette is  a",
    "360Kb, 5.25 inch diskette.",
};
// Each literal is a line of its own, also where two share a row here: five lines for the page's
// five inner rows. A comma lost between two would join them into one.
constexpr const char* kSourceMenuLines[] = {
    "This will allow the selection", "of the Master Diagnostic Disk",
    "Location.   The location must", "be  selected before the  Make",
    "Backup can be selected.",
};
constexpr const char* kDestinationMenuLines[] = {
    "This will allow the selection", "of  the Destination  Diskette",
    "Location.   The location must", "be  selected before the  Make",
    "Backup can be selected.",
};
constexpr const char* kMediaMenuLines[] = {
    "This  will allow the  selection",
    "of  the Destination Disk  Media",
    "Type.   The Media Type must  be",
    "selected before the Make Backup",
    "can be selected.",
};
constexpr const char* kExitLines[] = {
    "The Exit to O/S feature will exit",
    "out of the program and return  to",
    "the  operating system from  which",
    "the program was loaded under.",
};

// Topic t is entry t - 1.
constexpr HelpPage kHelpPages[] = {
    Page("Selection Menu", 8, 12, 6, 56, kSelectionLines),
    Page("Make Backup Menu", 7, 15, 10, 51, kMakeBackupLines),
    Page("Quit Menu", 8, 22, 2, 35, kQuitLines),
    Page("Source Drive A:", 8, 22, 3, 35, kSourceALines),
    Page("Source Drive B:", 8, 22, 3, 35, kSourceBLines),
    Page("Destination Drive A:", 8, 26, 3, 28, kDestinationALines),
    Page("Destination Drive B:", 8, 26, 3, 28, kDestinationBLines),
    Page("Media Type 1.44Mb", 8, 26, 3, 28, kMedia144Lines),
    Page("Media Type 720Kb", 8, 26, 3, 28, kMedia720Lines),
    Page("Media Type 1.2Mb", 8, 26, 3, 28, kMedia12Lines),
    Page("Media Type 360Kb", 8, 26, 3, 28, kMedia360Lines),
    Page("Source Drive Menu", 7, 24, 5, 31, kSourceMenuLines),
    Page("Destination Drive Menu", 7, 24, 5, 31, kDestinationMenuLines),
    Page("Media Type Menu", 7, 23, 5, 33, kMediaMenuLines),
    Page("Exit To DOS Menu", 7, 25, 4, 35, kExitLines),
    {nullptr, 0, 0, 0, 0, nullptr, 0},
};
// The null entry at the end is not counted: 16 entries give 15 topics, so topic 15 is the last
// valid one.
constexpr HelpTopic kTopicCount = sizeof kHelpPages / sizeof kHelpPages[0] - 1;
static_assert(kTopicCount == 15, "fifteen help pages");

// Written out because PageFits needs the length while compiling, where strlen is not sure to be
// usable.
constexpr int TextLength(const char* text) {
  int n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// Every page is as wide as its longest line plus one blank column on each side, and lies
// inside the help area.
constexpr bool PageFits(const HelpPage& page) {
  int longest = 0;
  for (int i = 0; i < page.innerRows; ++i)
    if (TextLength(page.lines[i]) > longest) longest = TextLength(page.lines[i]);
  // For "Make Backup Menu" the longest line is 49 and 49 + 2 = 51. Its bottom frame is on row 7 +
  // 10 + 1 = 18, within 22, and its right frame in column 15 + 51 + 1 = 67, within 78.
  return page.lineCount == page.innerRows && longest + 2 == page.innerColumns &&
         page.boxRow >= kAreaTop && page.boxColumn >= kAreaLeft &&
         page.boxRow + page.innerRows + 1 <= kAreaTop + kAreaHeight + 1 &&
         page.boxColumn + page.innerColumns + 1 <= kAreaLeft + kAreaWidth + 1;
}

// Stops before the null entry, which could not pass: with no lines its width would have to be 2,
// not 0.
constexpr bool AllPagesFit() {
  for (int t = 0; t < kTopicCount; ++t)
    if (!PageFits(kHelpPages[t])) return false;
  return true;
}
// ShowHelp saves and restores the help area alone, so a page reaching past it would leave pieces
// on the screen. Checking here makes such a page a build error.
static_assert(AllPagesFit(), "help page geometry");

constexpr int kSingleFrame = 0;
constexpr int kNoShadow = 0;

// Relies on the geometry checked above and does no clipping of its own.
void DrawHelpPage(const HelpPage& page) {
  DrawBox(page.boxRow, page.boxColumn, page.innerRows, page.innerColumns, kSingleFrame, page.title,
          kNoShadow);
  // Text starts one row below the frame's top and two columns right of its left side: one for the
  // frame, one for the blank margin. The "%s" keeps a percent sign in a line from being taken as a
  // format.
  for (int i = 0; i < page.innerRows; ++i)
    PrintAt(page.boxRow + 1 + i, page.boxColumn + 2, "%s", page.lines[i]);
}

}  // namespace

// Returns the key that closed the page. RunPullDownMenu ends with KeyEscape when that key is
// Escape and otherwise with the item's index, while F1 in either menu drops it.
KeyCode ShowHelp(HelpTopic topic) {
  // Must come before the page is drawn, or the page itself would be saved and put back.
  SaveRegion(helpPageSave, kAreaTop, kAreaLeft, kAreaHeight, kAreaWidth);
  ShowKeyHelp(kHelpKeyHelpText);
  // Topics count from 1, so topic 4 is kHelpPages[3]. One outside 1-15 draws no page, but the key
  // is still waited for.
  if (topic >= 1 && topic <= kTopicCount) DrawHelpPage(kHelpPages[topic - 1]);
  KeyCode key = ReadKey();
  // Takes the same area as the save, since the buffer holds just those cells. The menus show their
  // own key-help line again on their next turn.
  RestoreRegion(helpPageSave, kAreaTop, kAreaLeft, kAreaHeight, kAreaWidth);
  return key;
}
