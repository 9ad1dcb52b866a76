// One-sector BIOS transfers with retries.
#pragma once
#include <stdint.h>

constexpr int kSectorRead = 2;
constexpr int kSectorWrite = 3;

// Returns the BIOS status of the last transfer tried (0 on success).
uint16_t DiskSectorIo(int operation, int drive, int head, int cylinder, int sector, void* buffer,
                      int attempts);
void ResetDiskSystem(int drive);
