// Interrupt 21h: DOS version and program exit.
#pragma once
#include <stdint.h>

namespace pc {

// Function 30h: AL = major version, AH = minor version.
uint16_t DosGetVersion();

// Function 4Ch: ends the program with the exit status.
[[noreturn]] void DosExit(uint8_t status);

}  // namespace pc
