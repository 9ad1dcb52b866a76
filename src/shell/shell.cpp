// Placeholder entry until the shell lands: ends the program at once.
#include "shell/shell.h"

#include "pc/dos.h"

void DisktwinMain(int, char**) { pc::DosExit(0); }
