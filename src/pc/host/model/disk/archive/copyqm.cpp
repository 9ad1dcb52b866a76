// CopyQM (.CQM): a header of 133 bytes (a DOS BPB with the geometry, the cylinders stored, a
// CRC of what they hold, the length of a comment; its bytes add up to zero), the comment, then
// the cylinders' sectors in order, coded in runs: a 16-bit length, positive for that many bytes
// as they are, negative for one byte repeated.
#include <cstring>

#include "pc/host/model/disk/archive/archive_bytes.h"

namespace pc::host::archive {
namespace {

constexpr size_t kHeaderBytes = 133;
constexpr uint8_t kFormatFill = 0xF6;  // what formatting leaves in a sector

// CopyQM's CRC by table, four bytes at a time: the CRC is linear, so each of the four bytes
// (with the CRC's byte that meets it) adds what it alone would make, followed by the bytes
// after it as zeros.
class CopyQmCrcTables {
 public:
  CopyQmCrcTables() {
    for (uint32_t i = 0; i < 64; ++i) {
      uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
      after_[0][i] = crc;
    }
    for (int zeros = 1; zeros < 4; ++zeros)
      for (uint32_t i = 0; i < 64; ++i)
        after_[zeros][i] = after_[0][after_[zeros - 1][i] & 0x3F] ^ (after_[zeros - 1][i] >> 8);
  }
  uint32_t Update(uint32_t crc, const uint8_t* data, size_t size) const {
    size_t i = 0;
    for (; i + 4 <= size; i += 4)
      crc = after_[3][(crc ^ data[i]) & 0x3F] ^ after_[2][((crc >> 8) ^ data[i + 1]) & 0x3F] ^
            after_[1][((crc >> 16) ^ data[i + 2]) & 0x3F] ^
            after_[0][((crc >> 24) ^ data[i + 3]) & 0x3F];
    for (; i < size; ++i) crc = after_[0][(crc ^ data[i]) & 0x3F] ^ (crc >> 8);
    return crc;
  }

 private:
  uint32_t after_[4][64];  // a byte followed by 0 to 3 zero bytes
};

}  // namespace

uint32_t CopyQmCrc(const uint8_t* data, size_t size) {
  static const CopyQmCrcTables kTables;
  return kTables.Update(0, data, size);
}

bool DecodeCopyQm(const uint8_t* data, size_t size, RecordedMedium& medium, std::string& reason) {
  ArchiveBytes bytes(data, size);
  const uint8_t* header = nullptr;
  if (!bytes.Take(kHeaderBytes, header)) {
    reason = "its header is cut short";
    return false;
  }
  uint8_t sum = 0;
  for (size_t i = 0; i < kHeaderBytes; ++i) sum = static_cast<uint8_t>(sum + header[i]);
  if (sum != 0) {
    reason = "the checksum of its header doesn't match";
    return false;
  }
  const unsigned sectorBytes = Le16(header + 0x03);
  const unsigned sectorsPerTrack = Le16(header + 0x10), heads = Le16(header + 0x12);
  const unsigned cylinders = header[0x5B], stored = header[0x5A];
  const int sizeCode = SizeCode(sectorBytes);
  if (sizeCode < 0 || sectorsPerTrack == 0 || sectorsPerTrack > 255 || heads == 0 || heads > 2 ||
      cylinders == 0 || stored > cylinders) {
    reason = "its header gives a geometry no diskette has (" + std::to_string(cylinders) +
             " cylinders, " + std::to_string(heads) + " heads, " + std::to_string(sectorsPerTrack) +
             " sectors of " + std::to_string(sectorBytes) + " bytes)";
    return false;
  }
  const uint8_t* comment = nullptr;
  if (!bytes.Take(Le16(header + 0x6F), comment)) {
    reason = "its comment runs past the end of the file";
    return false;
  }
  const unsigned firstSector = header[0x71] + 1u;
  const size_t trackBytes = size_t{sectorsPerTrack} * sectorBytes;
  if (trackBytes > RecordedMedium::kMaxTrackBytes) {
    reason = "its header gives more bytes a track than a track holds";
    return false;
  }
  // Every track of the diskette, in the order the file stores them, so that the bytes of the
  // cylinders stored lie one after the other; those past them hold what formatting left.
  for (unsigned cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (unsigned head = 0; head < heads; ++head) {
      if (!medium.BeginTrack(cylinder, head, reason)) return false;
      for (unsigned sector = 0; sector < sectorsPerTrack; ++sector) {
        bool refused = false;
        uint8_t* place =
            medium.AddSector(cylinder, head, firstSector + sector, static_cast<unsigned>(sizeCode),
                             SectorState::kGood, reason, refused);
        if (refused) return false;
        if (cylinder >= stored) std::memset(place, kFormatFill, sectorBytes);
      }
    }
  }
  const size_t total = trackBytes * heads * stored;
  uint8_t* out = total > 0 ? medium.Place(medium.Tracks()[0].sectors[0]) : nullptr;
  size_t done = 0;
  while (done < total) {
    const uint8_t* length = nullptr;
    if (!bytes.Take(2, length)) {
      reason = "its data ends after " + std::to_string(done) + " of the " + std::to_string(total) +
               " bytes of the cylinders it stores";
      return false;
    }
    const int16_t run = static_cast<int16_t>(Le16(length));
    const size_t count = run < 0 ? static_cast<size_t>(-static_cast<int>(run)) : run;
    const uint8_t* from = nullptr;
    if (count > total - done) {
      reason = "a run of its data goes past the cylinders it stores";
      return false;
    }
    if (!bytes.Take(run < 0 ? 1 : count, from)) {
      reason = "a run of its data runs past the end of the file";
      return false;
    }
    if (run < 0)
      std::memset(out + done, from[0], count);
    else if (count > 0)
      std::memcpy(out + done, from, count);
    done += count;
  }
  if (CopyQmCrc(out, total) != Le32(header + 0x5C)) {
    reason = "the CRC of its data doesn't match";
    return false;
  }
  return medium.Finish(reason);
}

}  // namespace pc::host::archive
