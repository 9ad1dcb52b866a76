// ImageDisk (.IMD): an ASCII header and comment up to 1Ah, then a record for each track: its
// mode, cylinder, head (with the flags of the optional maps), sector count and size code, the
// sector numbering map, the cylinder and head maps where flagged, a size table where the size
// code is FFh, and a record for each sector: unavailable, its bytes, or one byte for all of
// them, the deleted-data and data-error variants of both.
#include <cstring>

#include "pc/host/model/disk/archive/archive_bytes.h"

namespace pc::host::archive {
namespace {

constexpr uint8_t kCommentEnd = 0x1A;
constexpr uint8_t kMaxMode = 5;  // 500, 300 or 250 kbps, FM or MFM
constexpr uint8_t kCylinderMap = 0x80;
constexpr uint8_t kHeadMap = 0x40;
constexpr uint8_t kSizeTable = 0xFF;

}  // namespace

bool DecodeImageDisk(const uint8_t* data, size_t size, RecordedMedium& medium,
                     std::string& reason) {
  const void* end = std::memchr(data, kCommentEnd, size);
  if (end == nullptr) {
    reason = "its header and comment have no end (1Ah)";
    return false;
  }
  ArchiveBytes bytes(data, size);
  const uint8_t* at = nullptr;
  bytes.Take(static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1, at);
  while (bytes.Left() > 0) {
    const uint8_t* header = nullptr;
    if (!bytes.Take(5, header)) {
      reason = "its last track record is cut short";
      return false;
    }
    const uint8_t mode = header[0], cylinder = header[1], headFlags = header[2];
    const uint8_t count = header[3], sizeByte = header[4];
    const unsigned head = headFlags & 0x01;
    const std::string track = TrackName(cylinder, head);
    if (mode > kMaxMode || (headFlags & 0x3E) != 0) {
      reason = "the record of " + track + " has a mode or flags ImageDisk doesn't write";
      return false;
    }
    if (!medium.BeginTrack(cylinder, head, reason)) return false;
    const uint8_t *numbers = nullptr, *cylinders = nullptr, *heads = nullptr, *sizes = nullptr;
    const bool mapped = bytes.Take(count, numbers) &&
                        (!(headFlags & kCylinderMap) || bytes.Take(count, cylinders)) &&
                        (!(headFlags & kHeadMap) || bytes.Take(count, heads)) &&
                        (sizeByte != kSizeTable || bytes.Take(size_t{count} * 2, sizes));
    if (!mapped) {
      reason = "the maps of " + track + " run past the end of the file";
      return false;
    }
    for (unsigned i = 0; i < count; ++i) {
      const int sizeCode = sizes != nullptr ? SizeCode(Le16(sizes + 2 * i)) : sizeByte;
      if (sizeCode < 0 || sizeCode > static_cast<int>(RecordedMedium::kMaxSizeCode)) {
        reason = "a sector of " + track + " has a size no diskette has";
        return false;
      }
      auto sector = [&] { return "sector " + std::to_string(numbers[i]) + " of " + track; };
      uint8_t type = 0;
      if (!bytes.Byte(type)) {
        reason = sector() + " runs past the end of the file";
        return false;
      }
      if (type > 8) {
        reason = sector() + " has a record of type " + std::to_string(type) +
                 ", which ImageDisk "
                 "doesn't write";
        return false;
      }
      // 1-2 normal, 3-4 deleted data, 5-6 a data error, 7-8 both; odd the bytes, even one byte.
      SectorState state = SectorState::kUnreadable;
      if (type != 0)
        state = type >= 5   ? SectorState::kDataError
                : type >= 3 ? SectorState::kDeletedData
                            : SectorState::kGood;
      const size_t length = size_t{128} << sizeCode;
      const uint8_t* recorded = nullptr;
      if (type != 0 && !bytes.Take(type % 2 == 1 ? length : 1, recorded)) {
        reason = sector() + " runs past the end of the file";
        return false;
      }
      bool refused = false;
      uint8_t* place = medium.AddSector(cylinders != nullptr ? cylinders[i] : cylinder,
                                        heads != nullptr ? heads[i] : head, numbers[i],
                                        static_cast<unsigned>(sizeCode), state, reason, refused);
      if (refused) return false;
      if (place == nullptr) continue;
      if (type % 2 == 1)
        std::memcpy(place, recorded, length);
      else
        std::memset(place, recorded[0], length);
    }
  }
  return medium.Finish(reason);
}

}  // namespace pc::host::archive
