// The sector boundary of the DOS services: logical sectors of a volume reached through
// interrupt 13h, with the volume's own geometry, retried as DOS retries them.
#pragma once
#include <stdint.h>

namespace pc::host::dos {

enum class SectorResult {
  kOk,
  kNotReady,
  kWriteProtected,
  kNotFound,   // no such sector on the diskette
  kDataError,  // a CRC error
  kSeekError,
  kChanged,
  kFailure,  // anything else the BIOS reports
};

struct SectorGeometry {
  uint16_t sectorsPerTrack;
  uint16_t heads;
};

constexpr int kSectorAttempts = 3;  // tries of one transfer, with a reset after each failure

SectorResult ReadSector(int drive, const SectorGeometry& geometry, uint32_t lba, uint8_t* buffer);
SectorResult WriteSector(int drive, const SectorGeometry& geometry, uint32_t lba,
                         const uint8_t* buffer);

// `count` consecutive sectors from `lba` on, in one interrupt 13h call for each track the run
// touches (a BIOS moves sectors of one track per call); stops at the first call that fails.
SectorResult ReadSectors(int drive, const SectorGeometry& geometry, uint32_t lba, uint32_t count,
                         uint8_t* buffer);
SectorResult WriteSectors(int drive, const SectorGeometry& geometry, uint32_t lba, uint32_t count,
                          const uint8_t* buffer);

// The DOS error code that stands for a failed transfer.
int DosErrorFor(SectorResult result, bool writing);

}  // namespace pc::host::dos
