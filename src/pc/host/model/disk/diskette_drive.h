// The drive model behind interrupt 13h: diskettes in drives, addressed by cylinder, head and
// sector, answering with BIOS status codes.
#pragma once
#include <stdint.h>

namespace pc::host {

struct DisketteAddress {
  uint16_t cylinder;
  uint8_t head;
  uint8_t sector;  // from 1
};

// Moves `count` sectors from the address on; the status as the BIOS reports it.
uint8_t DisketteRead(int drive, DisketteAddress address, uint8_t count, void* buffer);
uint8_t DisketteWrite(int drive, DisketteAddress address, uint8_t count, const void* buffer);
uint8_t DisketteReset(int drive);

// Changes whenever the diskette in `drive` may hold something else than before: on every
// write transfer and on every swap. DOS compares it to decide whether what it read is stale.
uint64_t DisketteMediaStamp(int drive);

// Counts the diskettes taken out of `drive`.
uint64_t DisketteSwaps(int drive);

}  // namespace pc::host
