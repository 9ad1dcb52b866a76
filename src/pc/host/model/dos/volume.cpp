/*
 * Keeps one in-memory FAT12 volume for each diskette drive and does the cluster, FAT and directory
 * work on it. Callers get a volume from MountedVolume, which rereads the boot sector and the first
 * FAT copy when the diskette may have changed, and then pass it with its drive number to the other
 * functions. FAT changes are made in memory and marked by sector, so they reach the diskette only
 * through FlushFat. Sector transfers check the volume's bounds and the drive's swap count first.
 * Structural damage is recorded through Corrupt, so a caller that sees only a general failure can
 * still ask for the reason.
 */
#include "pc/host/model/dos/volume.h"

#include <cstring>

#include "pc/file.h"
#include "pc/host/model/disk/diskette_drive.h"
#include "pc/host/model/drives.h"

namespace pc::host::dos {
namespace {

// Indexed by drive number. AllocateCluster works out the drive from a volume's position in this
// array, so it must be given an element of it and not a copy.
Volume volumes[kDriveCount];
// Set by Corrupt and not cleared by a later success, so it tells something only right after a call
// that was refused for a damaged volume.
VolumeProblem lastProblem = VolumeProblem::kNone;
// Needs an initializer for each drive: an element left out would be 0, which AllocateCluster
// treats as a full volume.
uint32_t clustersLeft[kDriveCount] = {kNoClusterLimit, kNoClusterLimit};

// Puts the little-endian value together byte by byte, so the offset may be odd, as the one of the
// sector size (11) is.
uint16_t Word(const uint8_t* bytes, unsigned offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
uint32_t Long(const uint8_t* bytes, unsigned offset) {
  return Word(bytes, offset) | (static_cast<uint32_t>(Word(bytes, offset + 2)) << 16);
}

// Reads the parameters of the boot sector into `volume`, checking them one by one.
bool ReadParameters(const uint8_t* boot, Volume& volume, VolumeProblem& problem) {
  uint32_t bytesPerSector = Word(boot, 11);
  uint32_t sectorsPerCluster = boot[13];
  uint32_t reserved = Word(boot, 14);
  uint32_t fats = boot[16];
  uint32_t rootEntries = Word(boot, 17);
  uint32_t total = Word(boot, 19);
  // A zero 16-bit sector count means that the 32-bit field holds the count.
  if (total == 0) total = Long(boot, 32);
  uint32_t media = boot[21];
  uint32_t sectorsPerFat = Word(boot, 22);
  uint32_t sectorsPerTrack = Word(boot, 24);
  uint32_t heads = Word(boot, 26);

  // The first check that fails decides the reported problem. The arithmetic further down relies on
  // these checks, such as the division by a cluster size that mustn't be 0. A power of two shares
  // no bit with the number below it: 4 & 3 is 0, but 3 & 2 is 2 and is refused.
  problem = VolumeProblem::kNone;
  if (bytesPerSector != 512)
    problem = VolumeProblem::kBytesPerSector;
  else if (sectorsPerCluster == 0 || (sectorsPerCluster & (sectorsPerCluster - 1)) != 0)
    problem = VolumeProblem::kSectorsPerCluster;
  else if (reserved == 0)
    problem = VolumeProblem::kReservedSectors;
  else if (fats < 1 || fats > 2)
    problem = VolumeProblem::kFatCount;
  else if (rootEntries == 0)
    problem = VolumeProblem::kRootEntries;
  else if (total == 0)
    problem = VolumeProblem::kTotalSectors;
  else if (media < 0xF0)
    problem = VolumeProblem::kMediaDescriptor;
  else if (sectorsPerFat == 0)
    problem = VolumeProblem::kSectorsPerFat;
  else if (sectorsPerTrack < 1 || sectorsPerTrack > 63)
    problem = VolumeProblem::kSectorsPerTrack;
  else if (heads < 1 || heads > 2)
    problem = VolumeProblem::kHeads;
  if (problem != VolumeProblem::kNone) return false;

  // Rounds up to whole sectors. With 224 root entries, 1 reserved sector and two FATs of 9
  // sectors, the root takes 14 sectors and the data starts at 1 + 18 + 14 = 33.
  uint32_t rootSectors = (rootEntries * kEntrySize + 511) / 512;
  uint32_t dataStart = reserved + fats * sectorsPerFat + rootSectors;
  // Must come before the subtraction below, which is unsigned and would wrap to a huge cluster
  // count.
  if (dataStart >= total) {
    problem = VolumeProblem::kNoDataArea;
    return false;
  }
  uint32_t clusters = (total - dataStart) / sectorsPerCluster;
  if (clusters == 0) {
    problem = VolumeProblem::kNoDataArea;
    return false;
  }
  // With at most 4084 clusters the highest cluster number is 4085 (FF5h), so no data cluster can
  // be mistaken for the bad mark FF7h or an end mark from FF8h on.
  if (clusters > 4084) {
    problem = VolumeProblem::kTooManyClusters;
    return false;
  }
  // An entry takes a byte and a half, and numbering starts at 2. For 2847 clusters this gives 2849
  // * 3 / 2 + 1 = 4274 bytes, which fit in the 4608 bytes of 9 sectors.
  if ((clusters + kFirstDataCluster) * 3 / 2 + 1 > sectorsPerFat * 512) {
    problem = VolumeProblem::kFatTooSmall;
    return false;
  }
  // Nothing is stored until every check has passed, so a refused boot sector leaves the earlier
  // parameters as they were.
  volume.geometry =
      SectorGeometry{static_cast<uint16_t>(sectorsPerTrack), static_cast<uint16_t>(heads)};
  volume.sectorsPerCluster = sectorsPerCluster;
  volume.fatCount = fats;
  volume.sectorsPerFat = sectorsPerFat;
  volume.rootEntries = rootEntries;
  volume.totalSectors = total;
  volume.fatStart = reserved;
  volume.rootStart = reserved + fats * sectorsPerFat;
  volume.rootSectors = rootSectors;
  volume.dataStart = dataStart;
  volume.clusterCount = clusters;
  return true;
}

// Rereads the volume and sets `mounted` only as the last step, so a failure on the way makes the
// next MountedVolume call start again. Whether the diskette is the same has to be decided before
// the flags and the stamp are overwritten. FAT changes not yet flushed are dropped, since the
// table and its dirty marks are replaced.
int Mount(int drive, Volume& volume) {
  // After a failed write of ours on the same diskette the files open on it stay valid.
  bool sameDiskette = volume.mounted && volume.reload && volume.stamp == DisketteMediaStamp(drive);
  volume.mounted = false;
  volume.reload = false;
  if (!sameDiskette) ++volume.generation;
  // Stamp and swap count are taken before the first read, so a change of diskette during the mount
  // shows as a mismatch at the next use.
  volume.stamp = DisketteMediaStamp(drive);
  volume.swaps = DisketteSwaps(drive);
  uint8_t boot[512];
  // The boot sector is the first sector of the first track, whatever the geometry.
  SectorResult result = ReadSector(drive, SectorGeometry{1, 1}, 0, boot);
  if (result != SectorResult::kOk) return DosErrorFor(result, false);
  VolumeProblem problem;
  if (!ReadParameters(boot, volume, problem)) return Corrupt(problem);
  volume.fat.assign(volume.sectorsPerFat * 512, 0);
  volume.fatSectorDirty.assign(volume.sectorsPerFat, false);
  volume.nextFree = kFirstDataCluster;
  result =
      ReadSectors(drive, volume.geometry, volume.fatStart, volume.sectorsPerFat, volume.fat.data());
  if (result != SectorResult::kOk) return DosErrorFor(result, false);
  volume.mounted = true;
  return kDosOk;
}

}  // namespace

int Corrupt(VolumeProblem problem) {
  lastProblem = problem;
  return kDosGeneralFailure;
}

VolumeProblem LastVolumeProblem() {
  return lastProblem;
}

// The switch has no default, so a compiler that checks enum switches can point out a new problem
// without a text.
const char* VolumeProblemText(VolumeProblem problem) {
  switch (problem) {
    case VolumeProblem::kNone:
      return "none";
    case VolumeProblem::kBytesPerSector:
      return "bytes per sector not 512";
    case VolumeProblem::kSectorsPerCluster:
      return "sectors per cluster not a power of two";
    case VolumeProblem::kReservedSectors:
      return "no reserved sector";
    case VolumeProblem::kFatCount:
      return "FAT count not 1 or 2";
    case VolumeProblem::kRootEntries:
      return "no root directory entries";
    case VolumeProblem::kTotalSectors:
      return "no sectors";
    case VolumeProblem::kMediaDescriptor:
      return "media descriptor below F0h";
    case VolumeProblem::kSectorsPerFat:
      return "no FAT sectors";
    case VolumeProblem::kSectorsPerTrack:
      return "sectors per track not 1 to 63";
    case VolumeProblem::kHeads:
      return "heads not 1 or 2";
    case VolumeProblem::kNoDataArea:
      return "no room for data";
    case VolumeProblem::kTooManyClusters:
      return "too many clusters for FAT12";
    case VolumeProblem::kFatTooSmall:
      return "FAT too small for the clusters";
    case VolumeProblem::kFirstCluster:
      return "directory entry starts outside the volume";
    case VolumeProblem::kChainLeavesVolume:
      return "cluster chain leaves the volume";
    case VolumeProblem::kChainBroken:
      return "cluster chain runs into a free, reserved or bad cluster";
    case VolumeProblem::kChainLoops:
      return "cluster chain loops";
    case VolumeProblem::kSizeBeyondChain:
      return "file size beyond its clusters";
  }
  return "?";
}

Volume* MountedVolume(int drive, int& error) {
  if (drive < 0 || drive >= kDriveCount) {
    error = kDosInvalidDrive;
    return nullptr;
  }
  Volume& volume = volumes[drive];
  // All three conditions must hold to reuse what is in memory: a complete mount, no failed write
  // since, and an unchanged media stamp. The pointer refers to static storage, and a later remount
  // changes the same object in place.
  if (volume.mounted && !volume.reload && volume.stamp == DisketteMediaStamp(drive)) return &volume;
  error = Mount(drive, volume);
  return error == kDosOk ? &volume : nullptr;
}

// Raising the generation here makes files opened earlier stale at once, before any new mount. The
// cluster limits are lifted as well.
void ForgetVolumes() {
  for (auto& volume : volumes) {
    volume.mounted = false;
    ++volume.generation;
  }
  for (auto& left : clustersLeft) left = kNoClusterLimit;
}

// The limit counts down with each cluster AllocateCluster hands out, and freeing clusters doesn't
// raise it again. A limit of 0 makes the volume look full right away; a drive number out of range
// is ignored.
void LimitClusters(int drive, uint32_t clusters) {
  if (drive >= 0 && drive < kDriveCount) clustersLeft[drive] = clusters;
}

int ReadVolumeSector(int drive, Volume& volume, uint32_t lba, uint8_t* buffer) {
  return ReadVolumeSectors(drive, volume, lba, 1, buffer);
}

int WriteVolumeSector(int drive, Volume& volume, uint32_t lba, const uint8_t* buffer) {
  return WriteVolumeSectors(drive, volume, lba, 1, buffer);
}

int ReadVolumeSectors(int drive, Volume& volume, uint32_t lba, uint32_t count, uint8_t* buffer) {
  // Comparing `count` with what is left after `lba` avoids the overflow that `lba + count` could
  // have. With 2880 sectors, a run of 2 from sector 2879 is refused because only 1 is left.
  if (lba >= volume.totalSectors || count > volume.totalSectors - lba) return kDosSectorNotFound;
  // After a swap the geometry and layout in memory belong to another diskette, so the transfer is
  // refused before it starts.
  if (DisketteSwaps(drive) != volume.swaps) return kDosInvalidDiskChange;
  return DosErrorFor(ReadSectors(drive, volume.geometry, lba, count, buffer), false);
}

int WriteVolumeSectors(int drive, Volume& volume, uint32_t lba, uint32_t count,
                       const uint8_t* buffer) {
  if (lba >= volume.totalSectors || count > volume.totalSectors - lba) return kDosSectorNotFound;
  if (DisketteSwaps(drive) != volume.swaps) return kDosInvalidDiskChange;
  // Has to be noted before the write, which may itself change the stamp. If the stamp was already
  // out of date, it stays so and the next MountedVolume call still remounts.
  bool current = volume.stamp == DisketteMediaStamp(drive);
  int error = DosErrorFor(WriteSectors(drive, volume.geometry, lba, count, buffer), true);
  // Our own write doesn't make what we know stale; a swap during it does.
  if (current && DisketteSwaps(drive) == volume.swaps) volume.stamp = DisketteMediaStamp(drive);
  // Makes the next MountedVolume call read the FAT again, while the refusals above, which wrote
  // nothing, leave the volume usable as it is.
  if (error != kDosOk) volume.reload = true;
  return error;
}

// Two 12-bit entries share three bytes: an even cluster has the low 12 bits of its byte pair, an
// odd one the high 12. For cluster 3 the offset is 4, and the bytes 30h 12h there make 1230h,
// which shifts down to 123h. A cluster beyond the table reads as bad, so chain walks stop there.
uint16_t FatEntry(const Volume& volume, uint32_t cluster) {
  uint32_t offset = cluster * 3 / 2;
  if (offset + 1 >= volume.fat.size()) return kFatBad;
  uint16_t pair = static_cast<uint16_t>(volume.fat[offset] | (volume.fat[offset + 1] << 8));
  return (cluster & 1) ? static_cast<uint16_t>(pair >> 4) : static_cast<uint16_t>(pair & 0xFFF);
}

// Keeps the half byte that belongs to the neighbouring entry. Storing 123h for cluster 3 puts 3 in
// the high half of byte 4 and 12h in byte 5. A cluster beyond the table is ignored.
void SetFatEntry(Volume& volume, uint32_t cluster, uint16_t value) {
  uint32_t offset = cluster * 3 / 2;
  if (offset + 1 >= volume.fat.size()) return;
  value &= 0xFFF;
  if (cluster & 1) {
    volume.fat[offset] = static_cast<uint8_t>((volume.fat[offset] & 0x0F) | ((value << 4) & 0xF0));
    volume.fat[offset + 1] = static_cast<uint8_t>(value >> 4);
  } else {
    volume.fat[offset] = static_cast<uint8_t>(value & 0xFF);
    volume.fat[offset + 1] =
        static_cast<uint8_t>((volume.fat[offset + 1] & 0xF0) | ((value >> 8) & 0x0F));
  }
  // An entry can straddle two sectors, so both bytes are marked: cluster 341 lies in bytes 511 and
  // 512.
  volume.fatSectorDirty[offset / 512] = true;
  volume.fatSectorDirty[(offset + 1) / 512] = true;
  // Keeps the rule that no cluster below `nextFree` is free, without which AllocateCluster would
  // miss this one.
  if (value == kFatFree && cluster < volume.nextFree) volume.nextFree = cluster;
}

// With sectors 0, 1 and 4 changed, `fatStart` 1 and two copies of 9 sectors, it writes 2 sectors
// at 1 and at 10, then one sector at 5 and at 14.
int FlushFat(int drive, Volume& volume) {
  // Each run of changed sectors goes to every copy in turn.
  for (uint32_t first = 0; first < volume.sectorsPerFat;) {
    if (!volume.fatSectorDirty[first]) {
      ++first;
      continue;
    }
    uint32_t end = first + 1;
    while (end < volume.sectorsPerFat && volume.fatSectorDirty[end]) ++end;
    for (uint32_t copy = 0; copy < volume.fatCount; ++copy) {
      int error =
          WriteVolumeSectors(drive, volume, volume.fatStart + copy * volume.sectorsPerFat + first,
                             end - first, &volume.fat[first * 512]);
      if (error != kDosOk) return error;
    }
    // The marks are cleared only once every copy has the run, so after an error the whole run
    // still counts as changed.
    for (uint32_t i = first; i < end; ++i) volume.fatSectorDirty[i] = false;
    first = end;
  }
  return kDosOk;
}

// The cluster is marked as a chain end in memory only; the caller links it to its chain and
// flushes the FAT.
uint32_t AllocateCluster(Volume& volume) {
  uint32_t& left = clustersLeft[&volume - volumes];
  if (left == 0) return 0;
  uint32_t cluster = volume.nextFree < kFirstDataCluster ? kFirstDataCluster : volume.nextFree;
  for (; cluster <= volume.LastCluster(); ++cluster) {
    if (FatEntry(volume, cluster) == kFatFree) {
      SetFatEntry(volume, cluster, kFatEnd);
      volume.nextFree = cluster + 1;
      if (left != kNoClusterLimit) --left;
      return cluster;
    }
  }
  // Now one past the last cluster, so further calls on a full volume end without a search until
  // SetFatEntry frees a cluster and lowers it.
  volume.nextFree = cluster;
  return 0;
}

void FreeChain(Volume& volume, uint32_t cluster) {
  for (uint32_t steps = 0; volume.IsDataCluster(cluster) && steps < volume.clusterCount; ++steps) {
    // The link must be read before the entry is cleared, or the rest of the chain would be lost.
    // In a chain that loops, the walk comes back to an entry it has already freed and stops there.
    uint16_t next = FatEntry(volume, cluster);
    if (next == kFatFree || next == kFatBad) break;
    SetFatEntry(volume, cluster, kFatFree);
    if (next >= kFatEndFirst) break;
    cluster = next;
  }
}

// Values below the end marks that are neither free, 1 nor bad must still name a cluster of this
// volume. `next` is left unchanged when the chain is corrupt.
bool NextCluster(const Volume& volume, uint32_t cluster, uint32_t& next) {
  uint16_t value = FatEntry(volume, cluster);
  if (value >= kFatEndFirst) {
    next = 0;
    return true;
  }
  if (value == kFatFree || value == 1 || value == kFatBad) {
    Corrupt(VolumeProblem::kChainBroken);
    return false;
  }
  if (!volume.IsDataCluster(value)) {
    Corrupt(VolumeProblem::kChainLeavesVolume);
    return false;
  }
  next = value;
  return true;
}

// A first cluster of 0 is a valid chain of no clusters. A chain without repeats can't be longer
// than the volume has clusters, so a higher count proves a loop.
bool WalkChain(const Volume& volume, uint32_t first, uint32_t& clusters) {
  clusters = 0;
  if (first == 0) return true;
  if (!volume.IsDataCluster(first)) {
    Corrupt(VolumeProblem::kFirstCluster);
    return false;
  }
  uint32_t cluster = first;
  while (cluster != 0) {
    if (++clusters > volume.clusterCount) {
      Corrupt(VolumeProblem::kChainLoops);
      return false;
    }
    // `cluster` can be both input and output because the input is passed by value.
    if (!NextCluster(volume, cluster, cluster)) return false;
  }
  return true;
}

// Goes through the root by sector number and through a subdirectory along its cluster chain. It
// also notes the first reusable slot on the way, so a caller creating a file needs no second
// search. A name that isn't there returns kDosOk with `found` false.
int FindEntry(int drive, Volume& volume, const Directory& directory, const uint8_t name[11],
              Lookup& lookup) {
  lookup = Lookup{};
  uint32_t cluster = directory.firstCluster;
  uint32_t sectorInCluster = 0;
  uint32_t steps = 0;
  if (cluster != 0 && !volume.IsDataCluster(cluster)) return Corrupt(VolumeProblem::kFirstCluster);
  for (uint32_t n = 0;; ++n) {
    uint32_t lba;
    if (directory.firstCluster == 0) {
      if (n >= volume.rootSectors) return kDosOk;
      lba = volume.rootStart + n;
    } else {
      if (sectorInCluster == volume.sectorsPerCluster) {
        uint32_t next;
        if (!NextCluster(volume, cluster, next)) return kDosGeneralFailure;
        if (next == 0) {
          // Set only when a subdirectory was searched to the end of its chain without meeting a
          // never-used entry. It stays 0 for the root, which has a fixed size.
          lookup.lastCluster = cluster;
          return kDosOk;
        }
        if (++steps > volume.clusterCount) return Corrupt(VolumeProblem::kChainLoops);
        cluster = next;
        sectorInCluster = 0;
      }
      lba = volume.ClusterSector(cluster) + sectorInCluster++;
    }
    uint8_t sector[512];
    int error = ReadVolumeSector(drive, volume, lba, sector);
    if (error != kDosOk) return error;
    for (uint32_t i = 0; i < kEntriesPerSector; ++i) {
      const uint8_t* entry = sector + i * kEntrySize;
      // The last root sector may be only partly used. With 20 root entries the second sector stops
      // at index 4, since 16 + 4 = 20.
      if (directory.firstCluster == 0 && n * kEntriesPerSector + i >= volume.rootEntries)
        return kDosOk;
      bool unused = entry[0] == kEntryUnused;
      if (unused || entry[0] == kEntryDeleted) {
        if (!lookup.haveFree) {
          lookup.haveFree = true;
          lookup.freeSpot = EntrySpot{lba, i};
        }
        if (unused) return kDosOk;  // nothing follows a never-used entry
        continue;
      }
      uint8_t attribute = entry[kEntryAttribute];
      // Labels and long-name parts are no files, so their name bytes mustn't match.
      if (attribute == kAttributeLongName || (attribute & kAttributeVolumeLabel)) continue;
      // A stored first byte of 05h stands for E5h, so `name` must carry the real E5h. The deleted
      // test above has to look at the raw byte, or such a file would pass for a deleted one.
      uint8_t first = entry[0] == kEntryE5Stand ? kEntryDeleted : entry[0];
      if (first == name[0] && std::memcmp(entry + 1, name + 1, 10) == 0) {
        lookup.found = true;
        lookup.spot = EntrySpot{lba, i};
        std::memcpy(lookup.entry, entry, kEntrySize);
        return kDosOk;
      }
    }
  }
}

// Zeroes the new cluster on the diskette before linking it, so the directory never leads to old
// data that would be read as entries. The zeroed slots count as never used, which ends later
// searches there.
int GrowDirectory(int drive, Volume& volume, uint32_t lastCluster, EntrySpot& spot) {
  uint32_t cluster = AllocateCluster(volume);
  if (cluster == 0) return kDosAccessDenied;
  uint8_t zero[512] = {};
  for (uint32_t i = 0; i < volume.sectorsPerCluster; ++i) {
    int error = WriteVolumeSector(drive, volume, volume.ClusterSector(cluster) + i, zero);
    if (error != kDosOk) {
      // The cluster isn't linked yet, so freeing its own entry undoes the allocation in the FAT.
      SetFatEntry(volume, cluster, kFatFree);
      return error;
    }
  }
  SetFatEntry(volume, lastCluster, static_cast<uint16_t>(cluster));
  int error = FlushFat(drive, volume);
  if (error != kDosOk) return error;
  spot = EntrySpot{volume.ClusterSector(cluster), 0};
  return kDosOk;
}

// Sectors are the smallest unit of transfer, so the other 15 entries are read first and written
// back unchanged. `spot.index` must be below kEntriesPerSector, as FindEntry and GrowDirectory set
// it.
int UpdateEntry(int drive, Volume& volume, const EntrySpot& spot, const uint8_t entry[kEntrySize]) {
  uint8_t sector[512];
  int error = ReadVolumeSector(drive, volume, spot.lba, sector);
  if (error != kDosOk) return error;
  std::memcpy(sector + spot.index * kEntrySize, entry, kEntrySize);
  return WriteVolumeSector(drive, volume, spot.lba, sector);
}

}  // namespace pc::host::dos
