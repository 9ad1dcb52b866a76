// The command line: a help request, or anything unknown, shows the usage text and ends.
#include "shell/command_line.h"

#include <stdint.h>
#include <string.h>

#include "pc/dos.h"
#include "screen/format.h"
#include "screen/text.h"
#include "shell/state.h"

namespace {

// Checks the arguments before the main program starts. With none, ParseCommandLine returns and
// start-up goes on; with any, it prints the usage text, lists up to five unknown options and ends
// the program with status 0.
constexpr const char* kHelpRequests[] = {"/Help", "/HELP", "/help", "/?"};
constexpr int kListedArguments = 5;

// The match is exact, so a spelling such as "/hELP" counts as unrecognised.
bool IsHelpRequest(const char* argument) {
  for (const char* request : kHelpRequests)
    if (strcmp(argument, request) == 0) return true;
  return false;
}

}  // namespace

void ParseCommandLine(int argc, char** argv) {
  if (argc == 0) return;
  bool helpRequested = false;
  int16_t unrecognisedArgs[kListedArguments];
  int unrecognisedCount = 0;
  for (int i = 1; i < argc; ++i) {
    if (IsHelpRequest(argv[i])) {
      helpRequested = true;
    } else if (unrecognisedCount < kListedArguments) {
      unrecognisedArgs[unrecognisedCount++] = static_cast<int16_t>(i);
    }
  }
  if (!helpRequested && unrecognisedCount == 0) return;

  // Start-up has not yet read the display kind at this point, so the usage text picks the
  // monochrome scheme, light grey on black, for itself.
  displayKind = kMonochromeDisplayKind;
  SelectColorScheme();
  PrintText("Disktwin/Backup, Version %s\n", versionText);
  PrintText("Makes a working backup of a diagnostic diskette that boots by itself.\n\n");
  PrintText(" Usage:\n");
  PrintText("    DISKTWIN [options ...]\n\n");
  PrintText("        /? or /Help - Display this message\n");
  if (unrecognisedCount > 0) {
    PrintText("\n    Unrecognized options:\n");
    for (int i = 0; i < unrecognisedCount; ++i)
      PrintText("      - %s\n", argv[unrecognisedArgs[i]]);
  }
  pc::DosExit(0);
}
