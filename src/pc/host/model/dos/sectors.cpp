/*
 * Moves runs of 512-byte sectors between a caller's buffer and a diskette through BIOS calls. The
 * public reads and writes differ only in the function code they hand to TransferRun, which cuts
 * the run at track ends. Transfer turns each piece's linear sector number into cylinder, head and
 * sector, and retries failures. The BIOS status comes back as a SectorResult, which DosErrorFor
 * turns into a DOS error as a separate step for the caller.
 */
#include "pc/host/model/dos/sectors.h"

#include "pc/diskette_bios.h"
#include "pc/file.h"
#include "pc/host/model/drives.h"

namespace pc::host::dos {
namespace {

SectorResult ResultFor(uint8_t status) {
  switch (status) {
    case kDisketteOk:
      return SectorResult::kOk;
    case kDisketteNotReady:
      return SectorResult::kNotReady;
    case kDisketteWriteProtected:
      return SectorResult::kWriteProtected;
    case kDisketteSectorNotFound:
    case kDisketteAddressMarkNotFound:
      return SectorResult::kNotFound;
    case kDisketteCrcError:
      return SectorResult::kDataError;
    case kDisketteSeekFailed:
      return SectorResult::kSeekError;
    case kDisketteChanged:
      return SectorResult::kChanged;
    default:
      return SectorResult::kFailure;
  }
}

// Moves `count` sectors of one track from `lba` on.
SectorResult Transfer(uint8_t function, int drive, const SectorGeometry& geometry, uint32_t lba,
                      uint8_t count, void* buffer) {
  if (geometry.sectorsPerTrack == 0 || geometry.heads == 0) return SectorResult::kNotFound;
  uint32_t track = lba / geometry.sectorsPerTrack;
  // Sectors count from 1 within a track, heads and cylinders from 0. With 9 sectors per track and
  // 2 heads, lba 20 is track 2, sector 3: head 0 of cylinder 1.
  uint32_t sector = lba % geometry.sectorsPerTrack + 1;
  uint32_t head = track % geometry.heads;
  uint32_t cylinder = track / geometry.heads;
  if (cylinder > 0xFFF || head > 0xFF || sector > 0x3F) return SectorResult::kNotFound;
  // From cylinder 1024 on, the top two bits of DH carry cylinder bits, which leaves six for the
  // head.
  if (cylinder >= 1024 && head > 0x3F) return SectorResult::kNotFound;
  uint8_t ch = static_cast<uint8_t>(cylinder & 0xFF);
  // Cylinder bits 8 and 9 go above the six sector bits: cylinder 300, sector 5 gives CH 0x2C and
  // CL 0x45.
  uint8_t cl = static_cast<uint8_t>(sector | ((cylinder >> 2) & 0xC0));
  uint8_t dh = cylinder < 1024 ? static_cast<uint8_t>(head)
                               : static_cast<uint8_t>(head | ((cylinder >> 4) & 0xC0));
  uint8_t status = kDisketteOk;
  const host::DosTransfers dos;
  for (int attempt = 0; attempt < kSectorAttempts; ++attempt) {
    Registers regs{MakeWord(function, count), 0, MakeWord(ch, cl),
                   MakeWord(dh, static_cast<uint8_t>(drive)), false};
    CallDisketteBios(regs, buffer);
    status = HighByte(regs.ax);
    if (status == kDisketteOk) break;
    // The reset's own status is dropped, so `status` still tells why the transfer failed.
    Registers reset{MakeWord(kDisketteReset, 0), 0, 0, MakeWord(0, static_cast<uint8_t>(drive)),
                    false};
    CallDisketteBios(reset, nullptr);
    if (status == kDisketteWriteProtected) break;  // trying again can't help
  }
  return ResultFor(status);
}

// The run split at the ends of tracks, one call for each piece.
SectorResult TransferRun(uint8_t function, int drive, const SectorGeometry& geometry, uint32_t lba,
                         uint32_t count, uint8_t* buffer) {
  // Guards the remainder below, which is taken before Transfer makes its own check.
  if (geometry.sectorsPerTrack == 0) return SectorResult::kNotFound;
  while (count > 0) {
    // With 9 sectors per track, 12 sectors from lba 7 go as pieces of 2, 9 and 1.
    uint32_t piece = geometry.sectorsPerTrack - lba % geometry.sectorsPerTrack;
    if (piece > count) piece = count;
    SectorResult result =
        Transfer(function, drive, geometry, lba, static_cast<uint8_t>(piece), buffer);
    // Pieces before the failing one have already been moved, and the caller isn't told how many.
    if (result != SectorResult::kOk) return result;
    lba += piece;
    count -= piece;
    buffer += piece * 512;
  }
  return SectorResult::kOk;
}

}  // namespace

SectorResult ReadSector(int drive, const SectorGeometry& geometry, uint32_t lba, uint8_t* buffer) {
  return ReadSectors(drive, geometry, lba, 1, buffer);
}

SectorResult WriteSector(int drive, const SectorGeometry& geometry, uint32_t lba,
                         const uint8_t* buffer) {
  return WriteSectors(drive, geometry, lba, 1, buffer);
}

SectorResult ReadSectors(int drive, const SectorGeometry& geometry, uint32_t lba, uint32_t count,
                         uint8_t* buffer) {
  return TransferRun(kDisketteRead, drive, geometry, lba, count, buffer);
}

SectorResult WriteSectors(int drive, const SectorGeometry& geometry, uint32_t lba, uint32_t count,
                          const uint8_t* buffer) {
  // The BIOS only reads from the buffer of a write.
  return TransferRun(kDisketteWrite, drive, geometry, lba, count, const_cast<uint8_t*>(buffer));
}

// `writing` matters only for a failure without a DOS code of its own.
int DosErrorFor(SectorResult result, bool writing) {
  switch (result) {
    case SectorResult::kOk:
      return kDosOk;
    case SectorResult::kNotReady:
      return kDosNotReady;
    case SectorResult::kWriteProtected:
      return kDosWriteProtected;
    case SectorResult::kNotFound:
      return kDosSectorNotFound;
    case SectorResult::kDataError:
      return kDosCrcError;
    case SectorResult::kSeekError:
      return kDosSeekError;
    case SectorResult::kChanged:
      return kDosInvalidDiskChange;
    case SectorResult::kFailure:
      break;
  }
  return writing ? kDosWriteFault : kDosReadFault;
}

}  // namespace pc::host::dos
