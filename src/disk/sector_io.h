// One-sector BIOS transfers with retries.
#pragma once
#include <stdint.h>

constexpr int kSectorRead = 2;
constexpr int kSectorWrite = 3;

// The address as interrupt 13h takes it: CH the low 8 cylinder bits, CL the sector (6 bits) with
// cylinder bits 8-9 on top, DH the head, with cylinder bits 10-11 on top for cylinders past 1023,
// DL the drive.
struct SectorAddress {
  uint16_t cx;
  uint16_t dx;
};
SectorAddress PackSectorAddress(int drive, int head, int cylinder, int sector);

// Returns the BIOS status of the last transfer tried (0 on success).
uint16_t DiskSectorIo(int operation, int drive, int head, int cylinder, int sector, void* buffer,
                      int attempts);

// The same for `count` sectors of one track, from `sector` on, in one call of the BIOS for each
// attempt (512 bytes a sector in `buffer`): on a real drive a run of sectors read in one call
// passes under the head in one revolution, where one call a sector waits a revolution each.
uint16_t DiskSectorsIo(int operation, int drive, int head, int cylinder, int sector, int count,
                       void* buffer, int attempts);
void ResetDiskSystem(int drive);
