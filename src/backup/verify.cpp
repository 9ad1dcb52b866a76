// Reading a backup back: the destination as the diskette BIOS delivers it, the volume laid out
// as the boot sector just written says, compared with what was meant to be written. Nothing
// DOS remembers of the drive takes part.
#include "backup/verify.h"

#include <string.h>

#include "backup/definition.h"
#include "backup/prepare.h"
#include "backup/progress.h"
#include "disk/sector_io.h"
#include "pc/far_memory.h"
#include "pc/memory_block.h"
#include "shell/state.h"

namespace {

constexpr int kAttempts = 5;
constexpr unsigned kSectorBytes = 512;
constexpr int kMaxTrackSectors = 18;
constexpr int kMaxFatSectors = 9;
constexpr uint16_t kMaxClusters = 4084;       // more and the volume is no FAT12 one
constexpr uint16_t kFirstEndOfChain = 0xFF8;  // FF8h-FFFh end a chain
constexpr int kEntryBytes = 32;
constexpr int kMaxRootEntries = 224;
constexpr uint8_t kArchive = 0x20;       // the one attribute DOS gives a file it writes
constexpr uint16_t kNoCluster = 0xFFFF;  // no file starts there: its entry is not as written

// Where the volume lies, from the boot sector just written.
struct Layout {
  int drive;
  uint16_t sectorsPerTrack;
  uint16_t heads;
  uint16_t sectorsPerCluster;
  uint16_t fatStart;
  uint16_t sectorsPerFat;
  uint16_t fatCount;
  uint16_t rootStart;
  uint16_t rootEntries;
  uint16_t dataStart;
  uint16_t clusters;
};
Layout layout;

// The sectors last read of one track: from trackFirst to trackEnd (0-based) of track trackHeld,
// in a far buffer (pc/far_memory.h) reached only through its calls.
FAR_BUFFER uint8_t trackBuffer[kMaxTrackSectors * kSectorBytes];
int32_t trackHeld = -1;
int trackFirst = 0;
int trackEnd = 0;
int32_t trackUnreadable = -1;  // a track that would not read whole: read a sector at a time

// The FAT and the map of the clusters stay in the program's own memory, where every cluster's
// entry is looked up at the cost of a plain read.
uint8_t fat[kMaxFatSectors * kSectorBytes];   // the first copy
uint8_t claimed[(kMaxClusters + 2 + 7) / 8];  // clusters of the listed files' chains

// Each listed file's directory entry, once the root directory has been searched.
int16_t entryOf[kMaxCopyFiles];
uint16_t firstClusterOf[kMaxCopyFiles];
uint32_t sizeOf[kMaxCopyFiles];
int progressShown;  // the files whose progress line says "Verify"

uint16_t Word(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t Long(const uint8_t* bytes) {
  return Word(bytes) | static_cast<uint32_t>(Word(bytes + 2)) << 16;
}

bool TakeLayout(int drive) {
  const uint8_t* boot = bootSectorBuffer;
  layout.drive = drive;
  layout.sectorsPerTrack = Word(boot + 0x18);
  layout.heads = Word(boot + 0x1A);
  layout.sectorsPerCluster = boot[0x0D];
  layout.fatStart = Word(boot + 0x0E);
  layout.fatCount = boot[0x10];
  layout.rootEntries = Word(boot + 0x11);
  layout.sectorsPerFat = Word(boot + 0x16);
  const uint32_t total = Word(boot + 0x13);
  if (layout.sectorsPerTrack == 0 || layout.sectorsPerTrack > kMaxTrackSectors ||
      layout.heads == 0 || layout.heads > 2 || layout.sectorsPerCluster == 0 ||
      layout.fatStart == 0 || layout.fatCount == 0 || layout.fatCount > 2 ||
      layout.sectorsPerFat == 0 || layout.sectorsPerFat > kMaxFatSectors ||
      layout.rootEntries == 0 || layout.rootEntries > kMaxRootEntries ||
      layout.rootEntries % (kSectorBytes / kEntryBytes) != 0)
    return false;
  layout.rootStart =
      static_cast<uint16_t>(layout.fatStart + layout.fatCount * layout.sectorsPerFat);
  layout.dataStart =
      static_cast<uint16_t>(layout.rootStart + layout.rootEntries * kEntryBytes / kSectorBytes);
  if (total <= layout.dataStart) return false;
  const uint32_t clusters = (total - layout.dataStart) / layout.sectorsPerCluster;
  // Every cluster's entry, the two reserved ones before them, within one FAT copy.
  if (clusters == 0 || clusters > kMaxClusters ||
      (clusters + 2) * 3 / 2 + 1 > layout.sectorsPerFat * kSectorBytes)
    return false;
  layout.clusters = static_cast<uint16_t>(clusters);
  return true;
}

// The logical sector as the diskette holds it, or null when it can't be read. The rest of its
// track comes with it in the same call; should a sector past it fail, the one sector alone,
// and so on for the rest of that track.
const uint8_t* ReadBack(uint32_t lba) {
  const int32_t track = static_cast<int32_t>(lba / layout.sectorsPerTrack);
  const int sector = static_cast<int>(lba % layout.sectorsPerTrack);
  uint8_t* place = trackBuffer + sector * kSectorBytes;
  if (track == trackHeld && sector >= trackFirst && sector < trackEnd) return place;
  const int head = track % layout.heads;
  const int cylinder = track / layout.heads;
  trackHeld = -1;
  const int rest = layout.sectorsPerTrack - sector;
  bool whole = false;
  if (track != trackUnreadable) {
    whole = DiskSectorsIo(kSectorRead, layout.drive, head, cylinder, sector + 1, rest, place,
                          kAttempts) == 0;
    if (!whole && rest == 1) return nullptr;  // that was the one sector
    if (!whole) trackUnreadable = track;
  }
  if (whole) {
    trackEnd = layout.sectorsPerTrack;
  } else {
    if (DiskSectorIo(kSectorRead, layout.drive, head, cylinder, sector + 1, place, kAttempts) != 0)
      return nullptr;
    trackEnd = sector + 1;
  }
  trackHeld = track;
  trackFirst = sector;
  return place;
}

// The sectors, from `lba` on, that the ReadBack(lba) just done holds in one piece: 1 or more.
uint32_t HeldFrom(uint32_t lba) {
  return static_cast<uint32_t>(trackEnd) - lba % layout.sectorsPerTrack;
}

uint16_t FatEntry(uint16_t cluster) {
  const uint16_t pair = Word(fat + cluster + cluster / 2u);
  return (cluster & 1) != 0 ? static_cast<uint16_t>(pair >> 4)
                            : static_cast<uint16_t>(pair & 0xFFF);
}

bool IsDataCluster(uint16_t cluster) {
  return cluster >= 2 && cluster < layout.clusters + 2u;
}

bool Claim(uint16_t cluster) {
  uint8_t& byte = claimed[cluster / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (cluster % 8));
  if ((byte & bit) != 0) return false;
  byte = static_cast<uint8_t>(byte | bit);
  return true;
}

bool Claimed(uint16_t cluster) {
  return (claimed[cluster / 8] & (1u << (cluster % 8))) != 0;
}

// Both FAT copies alike, the first holding the media descriptor and the reserved entry.
bool FatsRight() {
  for (uint16_t copy = 0; copy < layout.fatCount; ++copy) {
    for (uint16_t i = 0; i < layout.sectorsPerFat; ++i) {
      const uint8_t* sector = ReadBack(layout.fatStart + copy * layout.sectorsPerFat + i);
      if (sector == nullptr) return false;
      uint8_t* kept = fat + i * kSectorBytes;
      if (copy == 0)
        pc::FarMove(kept, sector, kSectorBytes);
      else if (!pc::FarEqual(kept, sector, kSectorBytes))
        return false;
    }
  }
  return FatEntry(0) == (0xF00 | bootSectorBuffer[0x15]) && FatEntry(1) == 0xFFF;
}

// The name as DOS stores it for the path it was created by: the first eight characters before
// the dot and the first three after it, in capitals, padded with blanks.
void DirectoryName(const char* name, char stored[11]) {
  memset(stored, ' ', 11);
  int at = 0;
  int limit = 8;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '.' && at <= 8) {
      at = 8;
      limit = 11;
      continue;
    }
    if (at < limit) stored[at++] = (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 32) : *c;
  }
}

// Finds every listed file's entry; whatever else the root directory holds must be empty.
bool RootDirectoryRight() {
  for (int i = 0; i < copyFileCount; ++i) entryOf[i] = -1;
  for (int entry = 0; entry < layout.rootEntries; ++entry) {
    const uint8_t* sector =
        ReadBack(layout.rootStart + entry / static_cast<int>(kSectorBytes / kEntryBytes));
    if (sector == nullptr) return false;
    uint8_t bytes[kEntryBytes];
    pc::FarMove(bytes, sector + entry % (kSectorBytes / kEntryBytes) * kEntryBytes, kEntryBytes);
    bool listed = false;
    for (int i = 0; i < copyFileCount; ++i) {
      char stored[11];
      DirectoryName(copyFiles[i].name, stored);
      if (memcmp(bytes, stored, sizeof stored) != 0) continue;
      if (entryOf[i] >= 0) return false;
      entryOf[i] = static_cast<int16_t>(entry);
      // Every other byte the program can know: the attributes (archive at most: DOS sets it,
      // or not), the reserved byte and the high word of the first cluster, all as written.
      firstClusterOf[i] = (bytes[11] & ~kArchive) != 0 || bytes[12] != 0 || Word(bytes + 0x14) != 0
                              ? kNoCluster
                              : Word(bytes + 0x1A);
      sizeOf[i] = Long(bytes + 0x1C);
      listed = true;
    }
    if (listed) continue;
    for (int b = 0; b < kEntryBytes; ++b)
      if (bytes[b] != 0) return false;
  }
  return true;
}

// `bytes` of a file's bytes from `offset` on against the diskette's sectors from `lba` on, one
// after the other: as many at a time as ReadBack holds of a track.
bool SectorsHold(uint32_t lba, const CopyFile& file, uint32_t offset, uint32_t bytes) {
  while (bytes > 0) {
    const uint8_t* sectors = ReadBack(lba);
    if (sectors == nullptr) return false;
    uint32_t piece = HeldFrom(lba) * kSectorBytes;
    if (piece > bytes) piece = bytes;
    if (!pc::BlockEquals(file.data, offset, sectors, piece)) return false;
    lba += piece / kSectorBytes;
    offset += piece;
    bytes -= piece;
  }
  return true;
}

// The file's entry, its chain of exactly as many clusters as its size needs, and its bytes,
// compared a run of clusters one after the other on the diskette at a time. The first of two
// files listed under one name takes the chain.
bool FileRight(int i) {
  const CopyFile& file = copyFiles[i];
  if (entryOf[i] < 0 || file.size < 0 || sizeOf[i] != static_cast<uint32_t>(file.size))
    return false;
  bool first = true;
  for (int j = 0; j < i; ++j)
    if (entryOf[j] == entryOf[i]) first = false;
  const uint32_t clusterBytes = layout.sectorsPerCluster * kSectorBytes;
  const uint32_t size = sizeOf[i];
  uint16_t cluster = firstClusterOf[i];
  if (size == 0) return cluster == 0;
  uint32_t runLba = 0;  // the run so far: its first sector, where in the file, its bytes
  uint32_t runOffset = 0;
  uint32_t runBytes = 0;
  for (uint32_t offset = 0; offset < size; offset += clusterBytes) {
    if (!IsDataCluster(cluster) || (first && !Claim(cluster))) return false;
    const uint32_t lba = layout.dataStart + (cluster - 2u) * layout.sectorsPerCluster;
    if (runBytes > 0 && lba != runLba + runBytes / kSectorBytes) {
      if (!SectorsHold(runLba, file, runOffset, runBytes)) return false;
      runBytes = 0;
    }
    if (runBytes == 0) {
      runLba = lba;
      runOffset = offset;
    }
    runBytes += size - offset < clusterBytes ? size - offset : clusterBytes;
    const uint16_t next = FatEntry(cluster);
    if (offset + clusterBytes >= size)
      return next >= kFirstEndOfChain && SectorsHold(runLba, file, runOffset, runBytes);
    cluster = next;
  }
  return false;
}

bool NoStrayCluster() {
  for (uint16_t cluster = 2; cluster < layout.clusters + 2u; ++cluster)
    if (FatEntry(cluster) != 0 && !Claimed(cluster)) return false;
  return true;
}

// One reading of the backup: the boot sector, the volume, each file, the clusters of none.
int16_t VerifyOnce() {
  const int drive = Selection.destinationDrive;
  trackHeld = -1;
  trackUnreadable = -1;
  memset(claimed, 0, sizeof claimed);
  // The boot sector is read as the first sector of a track of 512-byte sectors, whatever the
  // layout it gives.
  layout.drive = drive;
  layout.sectorsPerTrack = 1;
  layout.heads = 1;
  const uint8_t* boot = ReadBack(0);
  if (boot == nullptr || !pc::FarEqual(boot, bootSectorBuffer, sizeof bootSectorBuffer))
    return kBootSectorNotVerified;
  if (!TakeLayout(drive)) return kVolumeNotVerified;
  trackHeld = -1;
  trackUnreadable = -1;
  if (!FatsRight() || !RootDirectoryRight()) return kVolumeNotVerified;
  for (int i = 0; i < copyFileCount; ++i) {
    const bool shown = i < progressShown;
    if (!shown) progressShown = i + 1;
    ShowProgress(i, drive, shown ? nullptr : "Verify  %s");
    if (!FileRight(i)) return kFileNotVerified;
  }
  return NoStrayCluster() ? kBackupVerified : kVolumeNotVerified;
}

}  // namespace

// What doesn't compare is read once more from the diskette before it counts: a stale read then
// passes, what the diskette really holds fails again.
int16_t VerifyBackup() {
  progressShown = 0;
  const int16_t verified = VerifyOnce();
  return verified == kBackupVerified ? verified : VerifyOnce();
}
