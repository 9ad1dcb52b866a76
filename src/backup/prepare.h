// Erasing the destination diskette into an empty volume with the source's boot program.
#pragma once
#include <stdint.h>

extern uint8_t bootSectorBuffer[512];

// 0 when every sector was written, 1 as soon as one write fails.
int16_t PrepareDestinationDisk();
