// Program entry, main screen and exit.
#pragma once
#include <stdint.h>

// The program's entry: receives the argument vector, never returns.
[[noreturn]] void DisktwinMain(int argc, char** argv);
void DrawMainScreen();
[[noreturn]] int16_t ExitToDos();
