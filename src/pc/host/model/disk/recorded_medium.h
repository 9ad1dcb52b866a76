// A diskette as a drive's controller meets it, held in memory: for each track (cylinder, head)
// the sectors it holds, each with its ID (cylinder, head, sector number, size code) and its
// state. An archive is decoded into one when the diskette is inserted; it is read-only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "pc/host/model/disk/diskette_drive.h"
#include "pc/host/model/disk/media.h"

namespace pc::host {

// "cylinder 3, head 1", for the reasons a medium or an archive is refused.
inline std::string TrackName(unsigned cylinder, unsigned head) {
  return "cylinder " + std::to_string(cylinder) + ", head " + std::to_string(head);
}

enum class SectorState : uint8_t {
  kGood,
  kDataError,    // its bytes as they were read, with a CRC error
  kDeletedData,  // written with the deleted-data address mark; reads as any sector
  kUnreadable,   // an ID, but no data that could be read
};

struct RecordedSector {
  uint8_t cylinder;  // the ID, as the controller compares it
  uint8_t head;
  uint8_t number;
  uint8_t sizeCode;  // 128 << sizeCode bytes
  SectorState state;
  uint32_t offset;  // of its bytes in the medium's data; none when unreadable
};

struct RecordedTrack {
  uint8_t cylinder;  // where the heads find it
  uint8_t head;
  std::vector<RecordedSector> sectors;  // in the order they pass under the head
};

class RecordedMedium {
 public:
  static constexpr unsigned kMaxCylinders = 100;   // beyond any diskette drive's reach
  static constexpr unsigned kMaxSizeCode = 6;      // 8 KB sectors
  static constexpr size_t kMaxTrackBytes = 32768;  // more than a track of any density holds
  static constexpr size_t kMaxBytes = 4u << 20;

  explicit RecordedMedium(const char* format = "") : format_(format) {}

  const char* Format() const { return format_; }
  void SetFormat(const char* format) { format_ = format; }

  // Building, a track and then its sectors. False, with a reason ("it ..."), for what no
  // diskette has: a track recorded twice or out of a drive's reach, a sector
  // of more than 8 KB, more bytes on a track than it holds.
  bool BeginTrack(unsigned cylinder, unsigned head, std::string& reason);
  // A sector of the track begun last; where its 128 << sizeCode bytes go (zero-filled), or
  // null for an unreadable one (and when refused: `refused` is then set).
  uint8_t* AddSector(unsigned cylinder, unsigned head, unsigned number, unsigned sizeCode,
                     SectorState state, std::string& reason, bool& refused);
  // After the last track: the geometry it is addressed by. False when it holds no track.
  bool Finish(std::string& reason);

  // Moves `count` sectors of 512 bytes from the track at (cylinder, head), the sectors with
  // the IDs (cylinder, head, sector, 2) on: the BIOS status, as a PC's controller gives it.
  // A sector with a data error moves its bytes and ends the transfer with 10h.
  uint8_t Read(DisketteAddress first, uint8_t count, uint8_t* buffer) const;

  // The standard format when the tracks are laid out as one, else one made up for them: the
  // cylinders and heads recorded, the 512-byte sectors of the first track.
  DisketteGeometry Geometry() const;

  const std::vector<RecordedTrack>& Tracks() const { return tracks_; }
  const RecordedTrack* FindTrack(unsigned cylinder, unsigned head) const;
  const uint8_t* Bytes(const RecordedSector& sector) const { return data_.data() + sector.offset; }
  // Where a sector's bytes are, for filling them in after it was added; the sectors added one
  // after the other have their bytes one after the other.
  uint8_t* Place(const RecordedSector& sector) { return data_.data() + sector.offset; }

 private:
  const char* format_;
  std::vector<RecordedTrack> tracks_;
  std::vector<int> index_ = std::vector<int>(kMaxCylinders * 2, -1);
  std::vector<uint8_t> data_;
  size_t trackBytes_ = 0;
  std::string name_;  // of a layout no standard format has
  DisketteGeometry geometry_{nullptr, 0, 0, 0};
};

}  // namespace pc::host
