// TeleDisk (.TD0): a header of 12 bytes ("TD", or "td" for what follows it compressed as
// TeleDisk 2 does, with LZHUF), an optional comment block, then for each track a header
// (sector count, cylinder, head, CRC) and for each sector a header (its ID, its flags, the CRC
// of its bytes) with, where the flags give it data, a block of its bytes: as they are, as a
// repeated pair of bytes, or in runs. A sector count of FFh ends the tracks. Every header
// and every sector's bytes carry a CRC; each is checked.
#include <cstring>
#include <memory>

#include "pc/host/model/disk/archive/archive_bytes.h"
#include "pc/host/model/disk/archive/lzhuf.h"

namespace pc::host::archive {
namespace {

constexpr size_t kHeaderBytes = 12;
constexpr uint8_t kCommentFlag = 0x80;  // in the header's stepping byte
constexpr uint8_t kFirstLzhufVersion = 20;
constexpr uint8_t kEndOfTracks = 0xFF;

// The sector flags. (01h marks a second sector of an ID on its track: it stays behind the
// first, which is the one a read finds.)
constexpr uint8_t kCrcError = 0x02;
constexpr uint8_t kDeleted = 0x04;
constexpr uint8_t kSkipped = 0x10;     // not in use by DOS: its bytes weren't kept
constexpr uint8_t kFormatFill = 0xF6;  // what such a sector holds, as formatting left it
constexpr uint8_t kNoData = 0x20;      // an ID without a data field

constexpr uint8_t kRawData = 0, kRepeatedPair = 1, kRuns = 2;

// What follows the header, compressed or not.
class Stream {
 public:
  Stream(const uint8_t* data, size_t size, bool compressed) : plain_(data, size) {
    if (compressed) lzhuf_ = std::make_unique<LzhufReader>(data, size);
  }
  bool Read(uint8_t* out, size_t count) {
    if (count == 0) return true;
    if (lzhuf_ != nullptr) return lzhuf_->Read(out, count);
    const uint8_t* at = nullptr;
    if (!plain_.Take(count, at)) return false;
    std::memcpy(out, at, count);
    return true;
  }
  const char* Ending() const {
    return lzhuf_ != nullptr ? "its compressed data ends" : "the file ends";
  }

 private:
  ArchiveBytes plain_;
  std::unique_ptr<LzhufReader> lzhuf_;
};

// Expands runs into `out`: a block of 0 is a count of bytes as they are; a block of n > 0 is a
// count of repeats of the 2n bytes after it. False unless they fill it exactly.
bool ExpandRuns(const uint8_t* in, size_t size, uint8_t* out, size_t length) {
  size_t from = 0, to = 0;
  while (to < length) {
    if (size - from < 2) return false;
    const uint8_t kind = in[from], count = in[from + 1];
    from += 2;
    if (kind == 0) {
      if (count > size - from || count > length - to) return false;
      std::memcpy(out + to, in + from, count);
      from += count;
      to += count;
    } else {
      const size_t pattern = size_t{2} * kind;
      if (pattern > size - from || pattern * count > length - to) return false;
      for (unsigned i = 0; i < count; ++i, to += pattern) std::memcpy(out + to, in + from, pattern);
      from += pattern;
    }
  }
  return from == size;
}

// The bytes of a sector from its data block; a reason when they can't be made.
bool SectorBytes(Stream& stream, uint8_t* out, size_t length, std::string& reason) {
  uint8_t header[3];
  if (!stream.Read(header, 3)) return false;
  const size_t blockBytes = Le16(header);
  if (blockBytes == 0) {
    reason = "is empty";
    return false;
  }
  std::vector<uint8_t> block(blockBytes - 1);
  if (!stream.Read(block.data(), block.size())) return false;
  bool made = false;
  switch (header[2]) {
    case kRawData:
      made = block.size() == length;
      if (made) std::memcpy(out, block.data(), length);
      break;
    case kRepeatedPair:
      made = block.size() == 4 && size_t{Le16(block.data())} * 2 == length;
      for (size_t i = 0; made && i < length; i += 2) std::memcpy(out + i, block.data() + 2, 2);
      break;
    case kRuns:
      made = ExpandRuns(block.data(), block.size(), out, length);
      break;
    default:
      reason = "has a coding (" + std::to_string(header[2]) + ") TeleDisk doesn't write";
      return false;
  }
  if (!made) reason = "doesn't make the sector's " + std::to_string(length) + " bytes";
  return made;
}

}  // namespace

// By table, four bytes at a time: the CRC is linear, so the four bytes (the first two with the
// CRC so far) each add what they alone would make, followed by the bytes after them as zeros.
uint16_t TeleDiskCrc(const uint8_t* data, size_t size, uint16_t crc) {
  struct Tables {
    uint16_t after[4][256];  // a byte followed by 0 to 3 zero bytes
    Tables() {
      for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t value = static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
          value = static_cast<uint16_t>((value & 0x8000) ? (value << 1) ^ 0xA097 : value << 1);
        after[0][byte] = value;
      }
      for (int zeros = 1; zeros < 4; ++zeros)
        for (unsigned byte = 0; byte < 256; ++byte) {
          const uint16_t value = after[zeros - 1][byte];
          after[zeros][byte] = static_cast<uint16_t>((value << 8) ^ after[0][value >> 8]);
        }
    }
  };
  static const Tables kTables;
  const auto& t = kTables.after;
  size_t i = 0;
  for (; i + 4 <= size; i += 4)
    crc = static_cast<uint16_t>(t[3][(crc >> 8) ^ data[i]] ^ t[2][(crc & 0xFF) ^ data[i + 1]] ^
                                t[1][data[i + 2]] ^ t[0][data[i + 3]]);
  for (; i < size; ++i) crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ data[i]]);
  return crc;
}

bool DecodeTeleDisk(const uint8_t* data, size_t size, RecordedMedium& medium, std::string& reason) {
  if (size < kHeaderBytes) {
    reason = "its header is cut short";
    return false;
  }
  if (TeleDiskCrc(data, 10) != Le16(data + 10)) {
    reason = "the CRC of its header doesn't match";
    return false;
  }
  const bool compressed = data[0] == 't';
  if (compressed && data[4] < kFirstLzhufVersion) {
    reason = "it is compressed as TeleDisk before version 2.0 did, which isn't read here";
    return false;
  }
  Stream stream(data + kHeaderBytes, size - kHeaderBytes, compressed);
  if (data[7] & kCommentFlag) {
    uint8_t comment[10];
    if (!stream.Read(comment, sizeof comment)) {
      reason = std::string(stream.Ending()) + " in its comment";
      return false;
    }
    std::vector<uint8_t> text(Le16(comment + 2));
    if (!stream.Read(text.data(), text.size())) {
      reason = std::string(stream.Ending()) + " in its comment";
      return false;
    }
    if (TeleDiskCrc(text.data(), text.size(), TeleDiskCrc(comment + 2, 8)) != Le16(comment)) {
      reason = "the CRC of its comment doesn't match";
      return false;
    }
  }
  std::vector<uint8_t> bytes(size_t{128} << RecordedMedium::kMaxSizeCode);
  while (true) {
    uint8_t track[4];
    if (!stream.Read(track, 1) || (track[0] != kEndOfTracks && !stream.Read(track + 1, 3))) {
      reason = std::string(stream.Ending()) + " before its last track";
      return false;
    }
    if (track[0] == kEndOfTracks) break;
    const unsigned cylinder = track[1], head = track[2] & 0x7F;  // bit 7: recorded in FM
    const std::string name = TrackName(cylinder, head);
    if (static_cast<uint8_t>(TeleDiskCrc(track, 3)) != track[3]) {
      reason = "the CRC of the header of " + name + " doesn't match";
      return false;
    }
    if (!medium.BeginTrack(cylinder, head, reason)) return false;
    for (unsigned i = 0; i < track[0]; ++i) {
      uint8_t id[6];
      if (!stream.Read(id, sizeof id)) {
        reason = std::string(stream.Ending()) + " in the middle of " + name;
        return false;
      }
      const uint8_t flags = id[4];
      auto sector = [&] { return "sector " + std::to_string(id[2]) + " of " + name; };
      const bool kept = (flags & (kSkipped | kNoData)) == 0;
      if (id[3] > RecordedMedium::kMaxSizeCode) {
        reason = sector() + " has a size no diskette has";
        return false;
      }
      const size_t length = size_t{128} << id[3];
      std::memset(bytes.data(), (flags & kSkipped) ? kFormatFill : 0, length);
      if (kept) {
        std::string why;
        if (!SectorBytes(stream, bytes.data(), length, why)) {
          reason = why.empty() ? std::string(stream.Ending()) + " in the data of " + sector()
                               : "the data block of " + sector() + " " + why;
          return false;
        }
        if (static_cast<uint8_t>(TeleDiskCrc(bytes.data(), length)) != id[5]) {
          reason = "the CRC of the data of " + sector() + " doesn't match";
          return false;
        }
      }
      SectorState state = SectorState::kGood;
      if (flags & kNoData)
        state = SectorState::kUnreadable;
      else if (flags & kCrcError)
        state = SectorState::kDataError;
      else if (flags & kDeleted)
        state = SectorState::kDeletedData;
      bool refused = false;
      uint8_t* place = medium.AddSector(id[0], id[1], id[2], id[3], state, reason, refused);
      if (refused) return false;
      if (place != nullptr) std::memcpy(place, bytes.data(), length);
    }
  }
  return medium.Finish(reason);
}

}  // namespace pc::host::archive
