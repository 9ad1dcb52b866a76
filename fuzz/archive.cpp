/*
 * Turns arbitrary bytes into a recorded medium, checks that its tracks agree with its lookup and
 * geometry, then reads sectors into a scratch buffer nobody inspects; the first failed check comes
 * back as text.
 */
#include "archive.h"

#include <vector>

#include "pc/diskette_bios.h"
#include "pc/host/model/disk/archive/archive.h"

namespace fuzz {

std::string DecodeArchiveImage(const uint8_t* data, size_t size) {
  pc::host::RecordedMedium medium;
  std::string reason;
  if (!pc::host::DecodeArchive(data, size, medium, reason)) {
    // Refusal is a normal outcome for arbitrary input; just a refusal that leaves the reason empty
    // counts as wrong.
    if (reason.empty()) return "an archive refused without a reason";
    return "";
  }
  const pc::host::DisketteGeometry geometry = medium.Geometry();
  if (geometry.name == nullptr || geometry.cylinders == 0 || geometry.heads == 0)
    return "a medium without a geometry";
  // The longest read below asks for 64 - 1 = 63 sectors, so one sector of room is left over.
  std::vector<uint8_t> track(64 * pc::kSectorSize);
  for (const pc::host::RecordedTrack& recorded : medium.Tracks()) {
    // Compares addresses, not contents, so two tracks with the same cylinder and head fail here.
    if (medium.FindTrack(recorded.cylinder, recorded.head) != &recorded)
      return "a track not found where it lies";
    if (recorded.cylinder >= geometry.cylinders || recorded.head >= geometry.heads)
      return "a track outside the medium's geometry";
    // Each sector by its number, alone and as the rest of the track in one transfer.
    for (unsigned sector = 1; sector < 64; ++sector) {
      const pc::host::DisketteAddress address{recorded.cylinder, recorded.head,
                                              static_cast<uint8_t>(sector)};
      medium.Read(address, 1, track.data());
      medium.Read(address, static_cast<uint8_t>(64 - sector), track.data());
    }
  }
  return "";
}

}  // namespace fuzz
