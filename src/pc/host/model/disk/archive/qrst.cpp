// QRST (Compaq's Quick Release Sector Transfer): a header of 796 bytes (signature, the
// checksum of the whole diskette, its capacity, the volume of its set), then a record for each
// track: its cylinder and head and the track's bytes as they are, as one byte for all of them,
// or compressed in alternating runs of literal bytes and repeated bytes.
#include <cstring>

#include "pc/host/model/disk/archive/archive_bytes.h"

namespace pc::host::archive {
namespace {

constexpr size_t kHeaderBytes = 796;
constexpr uint8_t kRaw = 0, kBlank = 1, kCompressed = 2;

// The capacities the header names, by their number from 1.
constexpr const char* kCapacities[] = {"360K", "1.2M", "720K", "1.44M", "160K", "180K", "320K"};

const DisketteGeometry* Capacity(uint8_t code) {
  if (code == 0 || code > sizeof kCapacities / sizeof kCapacities[0]) return nullptr;
  for (const DisketteGeometry& geometry : kDisketteGeometries)
    if (std::strcmp(geometry.name, kCapacities[code - 1]) == 0) return &geometry;
  return nullptr;
}

// Alternating runs, literal bytes first: a count and that many bytes, a count and the byte it
// repeats. False when they don't make exactly the track.
bool Expand(const uint8_t* packed, size_t size, uint8_t* track, size_t length) {
  size_t in = 0, out = 0;
  for (bool literal = true; in < size; literal = !literal) {
    const size_t count = packed[in++];
    if (count > length - out || (literal ? count : 1) > size - in) return false;
    if (literal) {
      std::memcpy(track + out, packed + in, count);
      in += count;
    } else {
      std::memset(track + out, packed[in++], count);
    }
    out += count;
  }
  return out == length;
}

}  // namespace

bool DecodeQrst(const uint8_t* data, size_t size, RecordedMedium& medium, std::string& reason) {
  ArchiveBytes bytes(data, size);
  const uint8_t* header = nullptr;
  if (!bytes.Take(kHeaderBytes, header)) {
    reason = "its header is cut short";
    return false;
  }
  const DisketteGeometry* geometry = Capacity(header[0x0C]);
  if (geometry == nullptr) {
    reason = "its header gives a capacity (" + std::to_string(header[0x0C]) + ") QRST doesn't know";
    return false;
  }
  if (header[0x0E] > 1) {
    reason = "it is volume " + std::to_string(header[0x0D]) + " of a set of " +
             std::to_string(header[0x0E]) + ", which holds one diskette in several files";
    return false;
  }
  const size_t trackLength = size_t{geometry->sectorsPerTrack} * 512;
  std::vector<uint8_t> track(trackLength);
  uint32_t checksum = 0;
  unsigned tracks = 0;
  while (bytes.Left() > 0) {
    const uint8_t* record = nullptr;
    if (!bytes.Take(3, record)) {
      reason = "its last track record is cut short";
      return false;
    }
    const unsigned cylinder = record[0], head = record[1];
    const std::string name = TrackName(cylinder, head);
    if (cylinder >= geometry->cylinders || head >= geometry->heads) {
      reason = "it has a track at " + name + ", outside its " + geometry->name + " diskette";
      return false;
    }
    const uint8_t* stored = nullptr;
    bool whole = false;
    if (record[2] == kRaw) {
      whole = bytes.Take(trackLength, stored);
      if (whole) std::memcpy(track.data(), stored, trackLength);
    } else if (record[2] == kBlank) {
      whole = bytes.Take(1, stored);
      if (whole) std::memset(track.data(), stored[0], trackLength);
    } else if (record[2] == kCompressed) {
      const uint8_t* length = nullptr;
      whole = bytes.Take(2, length) && bytes.Take(Le16(length), stored);
      if (whole && !Expand(stored, Le16(length), track.data(), trackLength)) {
        reason = "the compressed " + name + " doesn't make a whole track";
        return false;
      }
    } else {
      reason = "the record of " + name + " has a type (" + std::to_string(record[2]) +
               ") QRST doesn't write";
      return false;
    }
    if (!whole) {
      reason = "the record of " + name + " runs past the end of the file";
      return false;
    }
    if (!medium.BeginTrack(cylinder, head, reason)) return false;
    const uint32_t base = (cylinder * geometry->heads + head) * static_cast<uint32_t>(trackLength);
    for (size_t i = 0; i < trackLength; ++i) checksum += track[i] * (base + i + 1);
    for (unsigned sector = 0; sector < geometry->sectorsPerTrack; ++sector) {
      bool refused = false;
      uint8_t* place =
          medium.AddSector(cylinder, head, sector + 1, 2, SectorState::kGood, reason, refused);
      if (refused) return false;
      std::memcpy(place, track.data() + size_t{sector} * 512, 512);
    }
    ++tracks;
  }
  if (tracks != unsigned{geometry->cylinders} * geometry->heads) {
    reason = "it holds " + std::to_string(tracks) + " of the " +
             std::to_string(geometry->cylinders * geometry->heads) + " tracks of its diskette";
    return false;
  }
  if (checksum != Le32(header + 8)) {
    reason = "the checksum of its diskette doesn't match";
    return false;
  }
  return medium.Finish(reason);
}

}  // namespace pc::host::archive
