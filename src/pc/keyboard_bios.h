// Interrupt 16h: the keyboard BIOS.
#pragma once
#include <stdint.h>

namespace pc {

// Function 00h, the standard read: waits for a keystroke and removes it from the buffer.
// Returns AX: scan code in the high byte, character code in the low byte.
uint16_t ReadKeystroke();

}  // namespace pc
