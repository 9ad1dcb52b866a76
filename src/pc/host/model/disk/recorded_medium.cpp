/*
 * Builds a diskette's tracks and sectors in memory, then answers sector reads from them.
 * BeginTrack opens a track, AddSector appends to the track opened last, and Finish derives the
 * geometry once they are all in; Read finds its track through FindTrack. `index_` maps a cylinder
 * and head to a position in `tracks_`, and each sector keeps an offset into the one shared
 * `data_`.
 */
#include "pc/host/model/disk/recorded_medium.h"

#include <cstring>

#include "pc/diskette_bios.h"

namespace pc::host {

bool RecordedMedium::BeginTrack(unsigned cylinder, unsigned head, std::string& reason) {
  if (cylinder >= kMaxCylinders || head > 1) {
    reason = "it has a track at " + TrackName(cylinder, head) + ", which no diskette drive reaches";
    return false;
  }
  // Two slots a cylinder, so cylinder 3, head 1 is slot 7. The range check has to come first:
  // cylinder 100 would index past the 200 entries.
  int& slot = index_[cylinder * 2 + head];
  if (slot >= 0) {
    reason = "it records " + TrackName(cylinder, head) + " twice";
    return false;
  }
  slot = static_cast<int>(tracks_.size());
  tracks_.push_back(RecordedTrack{static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head), {}});
  trackBytes_ = 0;
  return true;
}

uint8_t* RecordedMedium::AddSector(unsigned cylinder, unsigned head, unsigned number,
                                   unsigned sizeCode, SectorState state, std::string& reason,
                                   bool& refused) {
  refused = true;
  if (tracks_.empty()) {
    reason = "it has a sector before its first track";
    return nullptr;
  }
  RecordedTrack& track = tracks_.back();
  auto where = [&] { return " on " + TrackName(track.cylinder, track.head); };
  if (sizeCode > kMaxSizeCode || cylinder > 0xFF || head > 0xFF || number > 0xFF) {
    reason = "it has a sector of size code " + std::to_string(sizeCode) + where() +
             ", larger than any diskette's";
    return nullptr;
  }
  // An unreadable sector takes no room, but its ID is still recorded, so that Read can tell it
  // from a sector that isn't there.
  const size_t bytes = state == SectorState::kUnreadable ? 0 : size_t{128} << sizeCode;
  if (trackBytes_ + bytes > kMaxTrackBytes) {
    reason = "it has more bytes" + where() + " than a track holds";
    return nullptr;
  }
  if (data_.size() + bytes > kMaxBytes) {
    reason = "it holds more bytes than any diskette";
    return nullptr;
  }
  refused = false;
  trackBytes_ += bytes;
  track.sectors.push_back(RecordedSector{
      static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head), static_cast<uint8_t>(number),
      static_cast<uint8_t>(sizeCode), state, static_cast<uint32_t>(data_.size())});
  if (bytes == 0) return nullptr;
  // Reserving the most that the check above admits keeps `data_` from moving as it grows, so
  // pointers handed out for earlier sectors stay good while more are added.
  if (data_.capacity() == 0) data_.reserve(kMaxBytes);  // taken from the host as it is touched
  data_.resize(data_.size() + bytes, 0);
  return data_.data() + data_.size() - bytes;
}

bool RecordedMedium::Finish(std::string& reason) {
  if (tracks_.empty()) {
    reason = "it holds no track";
    return false;
  }
  unsigned cylinders = 0, heads = 0;
  for (const RecordedTrack& track : tracks_) {
    // The highest number plus one, not a count of tracks: tracks at cylinders 0 and 79 alone give
    // 80 cylinders.
    if (track.cylinder + 1u > cylinders) cylinders = track.cylinder + 1u;
    if (track.head + 1u > heads) heads = track.head + 1u;
  }
  // Stays 0 when cylinder 0, head 0 wasn't recorded. It fits a byte, as a track's 32768 bytes hold
  // at most 64 sectors of 512.
  unsigned sectors = 0;
  if (const RecordedTrack* first = FindTrack(0, 0))
    for (const RecordedSector& sector : first->sectors)
      if (sector.sizeCode == 2 && sector.state != SectorState::kUnreadable) ++sectors;
  geometry_ = DisketteGeometry{nullptr, static_cast<uint16_t>(cylinders),
                               static_cast<uint8_t>(heads), static_cast<uint8_t>(sectors)};
  name_ = std::to_string(cylinders) + "x" + std::to_string(heads) + "x" + std::to_string(sectors);
  return true;
}

DisketteGeometry RecordedMedium::Geometry() const {
  DisketteGeometry geometry = geometry_;
  // This name points into the medium, so the result mustn't be used after the medium is gone.
  geometry.name = name_.c_str();
  for (const DisketteGeometry& standard : kDisketteGeometries)
    if (standard.cylinders == geometry.cylinders && standard.heads == geometry.heads &&
        standard.sectorsPerTrack == geometry.sectorsPerTrack)
      geometry.name = standard.name;
  return geometry;
}

const RecordedTrack* RecordedMedium::FindTrack(unsigned cylinder, unsigned head) const {
  if (cylinder >= kMaxCylinders || head > 1) return nullptr;
  const int slot = index_[cylinder * 2 + head];
  return slot < 0 ? nullptr : &tracks_[static_cast<size_t>(slot)];
}

uint8_t RecordedMedium::Read(DisketteAddress first, uint8_t count, uint8_t* buffer) const {
  const RecordedTrack* track = FindTrack(first.cylinder, first.head);
  if (track == nullptr) return kDisketteSectorNotFound;
  // Sectors moved before a failing one stay in the buffer. The sector number is wider than a byte
  // and doesn't wrap: 255 + 1 is 256, which matches no ID.
  for (unsigned i = 0; i < count; ++i) {
    // The controller takes the first sector whose ID matches all four fields.
    const unsigned number = first.sector + i;
    const RecordedSector* found = nullptr;
    for (const RecordedSector& sector : track->sectors) {
      if (sector.number == number && sector.cylinder == first.cylinder &&
          sector.head == first.head && sector.sizeCode == 2) {
        found = &sector;
        break;
      }
    }
    if (found == nullptr) return kDisketteSectorNotFound;
    if (found->state == SectorState::kUnreadable) return kDisketteAddressMarkNotFound;
    std::memcpy(buffer + size_t{i} * kSectorSize, Bytes(*found), kSectorSize);
    if (found->state == SectorState::kDataError) return kDisketteCrcError;
  }
  return kDisketteOk;
}

}  // namespace pc::host
