// Program entry, start-up, the main screen and the way back to DOS.
#include "shell/shell.h"

#include <stdio.h>

#include "backup/make_backup.h"
#include "menu/engine.h"
#include "menu/tables.h"
#include "pc/dos.h"
#include "pc/equipment.h"
#include "pc/memory.h"
#include "pc/video_bios.h"
#include "screen/format.h"
#include "screen/keyboard.h"
#include "screen/region.h"
#include "screen/text.h"
#include "shell/command_line.h"
#include "shell/state.h"
#include "shell/title.h"
#include "video/identify.h"

#ifndef DISKTWIN_VERSION
#error "DISKTWIN_VERSION comes from the build: project(disktwin VERSION ...) in CMakeLists.txt"
#endif

// Runs the program from entry to exit: it checks the DOS version and arguments, detects the
// display, shows the title page and then loops between the menu bar and the chosen action. The
// globals defined here are filled during start-up, in an order the later steps depend on.
SelectionFields Selection;
const char* versionText;
uint16_t equipmentWord;
int16_t startDisplayKind;

namespace {

constexpr uint16_t kRefusedDosVersion = 0xAAAA;
constexpr uint8_t kRefusedStatus = 1;
constexpr int kWindowTitleSize = 80;

}  // namespace

void DrawMainScreen() {
  ClearScreen();
  HideCursor();
  char title[kWindowTitleSize];
  snprintf(title, sizeof title, "Disktwin/Backup, Version %s", versionText);
  DrawBox(0, 0, 22, 78, 1, title, 0);
  // Draws a divider across row 3 whose end pieces join the double frame at columns 0 and 79.
  SetCursor(3, 0);
  PutChar(0xCC);
  for (int i = 0; i < 78; ++i) PutChar(0xCD);
  PutChar(0xB9);
  DrawMenuBar();
  HighlightBarItem(0);
}

int16_t ExitToDos() {
  ClearScreen();
  RestoreCursorShape();
  // Uses the kind recorded at start, since displayKind may have been forced to monochrome since
  // then.
  SetVideoMode(startDisplayKind);
  pc::DosExit(0);
}

void DisktwinMain(int argc, char** argv) {
  versionText = DISKTWIN_VERSION;
  Selection.sourceDrive = kNotSelected;
  Selection.destinationDrive = kNotSelected;
  Selection.mediaType = kNotSelected;

  if (pc::DosGetVersion() == kRefusedDosVersion) {
    ClearScreen();
    pc::DosExit(kRefusedStatus);
  }
  ParseCommandLine(argc, argv);

  equipmentWord = pc::ReadEquipmentWord();
  // The cursor shape has to be read before HideCursor changes it, or ExitToDos would bring back a
  // hidden cursor.
  savedCursorShape = PeekWord(pc::kBiosDataSegment, pc::kBdaCursorShape);
  displayKind =
      static_cast<int16_t>((equipmentWord & pc::kEquipmentVideoMask) >> pc::kEquipmentVideoShift);
  startDisplayKind = displayKind;
  SelectColorScheme();
  PrintAt(19, 24, "  Determining Video Type    ");

  IdentifyVideo();
  // Among the display codes in pc/video_bios.h the monochrome ones are odd (1, 5, 7, 0x0B) and the
  // rest even, so bit 0 tells them apart.
  if ((VideoInfo.displayCode & 0x01) != 0) {
    SetVideoMode(pc::kModeMdaText);
    displayKind = kMonochromeDisplayKind;
    // Runs again after the mode change because both the colours and the video segment depend on
    // it.
    SelectColorScheme();
  }
  HideCursor();

  ShowTitleScreen();
  PrintAt(4, 24, "\xDB\xDB");
  PrintAt(19, 24, "  Determining Number of Floppy Drives ");
  DrawMainScreen();

  // The top-level loop: the bar reopens on the item last chosen, and the key that left the
  // previous pull-down moves its highlight. The program ends only through Exit to OS.
  int16_t item = 0;
  KeyCode pendingKey = KeyEscape;
  for (;;) {
    item = RunMenuBar(menuBarTable, item, kMenuBarHotKeys, pendingKey);
    switch (item) {
      case 0:
        pendingKey = SelectionsMenu();
        break;
      case 1:
        pendingKey = MakeBackup();
        break;
      case 2:
        pendingKey = QuitMenu();
        break;
    }
  }
}
