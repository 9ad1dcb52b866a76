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
void ResetDiskSystem(int drive);
