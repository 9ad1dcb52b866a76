// Erasing the destination diskette into an empty volume with the source's boot program.
#pragma once
#include <stdint.h>

extern uint8_t bootSectorBuffer[512];

// The write loop's counts for the media type of the last preparation.
extern int16_t sectorsPerFat;
extern int16_t rootDirSectors;
extern int16_t sectorsPerTrack;

// True when the boot sector describes the layout the erase writes behind it: 512 bytes a
// sector, one reserved sector, two FATs and two heads.
bool BootSectorLayoutFits(const uint8_t* bootSector);

// 0 when every sector was written, 1 as soon as one write fails.
int16_t PrepareDestinationDisk();
