// A FAT12 volume as DOS sees it: the boot sector's parameters, the FAT kept in memory and
// written to every copy, and the directories.
#pragma once
#include <stdint.h>

#include <vector>

#include "pc/host/model/dos/dos_state.h"
#include "pc/host/model/dos/sectors.h"

namespace pc::host::dos {

constexpr uint16_t kFatFree = 0x000;
constexpr uint16_t kFatBad = 0xFF7;
constexpr uint16_t kFatEndFirst = 0xFF8;  // FF8h-FFFh end a chain
constexpr uint16_t kFatEnd = 0xFFF;
constexpr uint16_t kFirstDataCluster = 2;

constexpr unsigned kEntrySize = 32;
constexpr unsigned kEntriesPerSector = 512 / kEntrySize;

// Directory entry fields.
constexpr unsigned kEntryName = 0;  // 11 bytes: name and extension, blank-padded
constexpr unsigned kEntryAttribute = 11;
constexpr unsigned kEntryTime = 22;
constexpr unsigned kEntryDate = 24;
constexpr unsigned kEntryCluster = 26;
constexpr unsigned kEntrySizeField = 28;

constexpr uint8_t kAttributeReadOnly = 0x01;
constexpr uint8_t kAttributeVolumeLabel = 0x08;
constexpr uint8_t kAttributeDirectory = 0x10;
constexpr uint8_t kAttributeArchive = 0x20;
constexpr uint8_t kAttributeLongName = 0x0F;

constexpr uint8_t kEntryUnused = 0x00;   // this entry and all after it never used
constexpr uint8_t kEntryDeleted = 0xE5;  // free for reuse
constexpr uint8_t kEntryE5Stand = 0x05;  // a name beginning with E5h

struct Volume {
  bool mounted = false;
  uint64_t stamp = 0;       // the drive's media stamp the volume was read under
  uint64_t swaps = 0;       // the drive's swap count then: its sectors are of this diskette only
  uint32_t generation = 0;  // grows at every mount: open files of an older one are stale
  bool reload = false;      // a write of ours failed: what is in memory may not be on the diskette
  SectorGeometry geometry{};
  uint32_t sectorsPerCluster = 0;
  uint32_t fatCount = 0;
  uint32_t sectorsPerFat = 0;
  uint32_t rootEntries = 0;
  uint32_t totalSectors = 0;
  uint32_t fatStart = 0;
  uint32_t rootStart = 0;
  uint32_t rootSectors = 0;
  uint32_t dataStart = 0;
  uint32_t clusterCount = 0;
  uint32_t nextFree = kFirstDataCluster;  // no cluster below it is free
  std::vector<uint8_t> fat;               // the first FAT copy
  std::vector<bool> fatSectorDirty;

  uint32_t ClusterBytes() const { return sectorsPerCluster * 512; }
  uint32_t LastCluster() const { return clusterCount + kFirstDataCluster - 1; }
  bool IsDataCluster(uint32_t cluster) const {
    return cluster >= kFirstDataCluster && cluster <= LastCluster();
  }
  uint32_t ClusterSector(uint32_t cluster) const {
    return dataStart + (cluster - kFirstDataCluster) * sectorsPerCluster;
  }
};

// The volume in `drive`, read afresh when the diskette may have changed since. Null with a
// DOS error when there is none that can be used.
Volume* MountedVolume(int drive, int& error);
void ForgetVolumes();

// Sector transfers within the volume; a DOS error code, 0 on success. Writes outside the volume
// are refused.
int ReadVolumeSector(int drive, Volume& volume, uint32_t lba, uint8_t* buffer);
int WriteVolumeSector(int drive, Volume& volume, uint32_t lba, const uint8_t* buffer);
// `count` consecutive sectors, one interrupt 13h call for each track they touch.
int ReadVolumeSectors(int drive, Volume& volume, uint32_t lba, uint32_t count, uint8_t* buffer);
int WriteVolumeSectors(int drive, Volume& volume, uint32_t lba, uint32_t count,
                       const uint8_t* buffer);

uint16_t FatEntry(const Volume& volume, uint32_t cluster);
void SetFatEntry(Volume& volume, uint32_t cluster, uint16_t value);
int FlushFat(int drive, Volume& volume);  // writes the changed FAT sectors to every copy

// Takes the first free cluster as a chain end; 0 when the volume is full. The search starts
// where the last one ended (and below a cluster freed since), not at the start of the FAT.
uint32_t AllocateCluster(Volume& volume);
// Marks a chain free from `cluster` on, stopping at anything that isn't a chain.
void FreeChain(Volume& volume, uint32_t cluster);

// The cluster after `cluster` in its chain: true with `next` set, or true with `next` 0 at the
// end of the chain; false (with the reason recorded) when the chain is corrupt.
bool NextCluster(const Volume& volume, uint32_t cluster, uint32_t& next);

// Checks a chain from `first` and counts its clusters; false with the reason recorded.
bool WalkChain(const Volume& volume, uint32_t first, uint32_t& clusters);

// Records why a call was refused; always returns kDosGeneralFailure.
int Corrupt(VolumeProblem problem);

// A place of a directory entry.
struct EntrySpot {
  uint32_t lba = 0;
  uint32_t index = 0;  // entry within the sector
};

// A directory: the root (cluster 0) or a subdirectory's first cluster.
struct Directory {
  uint32_t firstCluster = 0;
};

struct Lookup {
  bool found = false;
  EntrySpot spot;  // where the name is, when found
  uint8_t entry[kEntrySize]{};
  bool haveFree = false;  // a free slot seen (for creating)
  EntrySpot freeSpot;
  uint32_t lastCluster = 0;  // the last cluster of a subdirectory (for growing it)
};

// Looks for the 11-byte name in the directory. A DOS error code, 0 on success (found or not).
int FindEntry(int drive, Volume& volume, const Directory& directory, const uint8_t name[11],
              Lookup& lookup);

// Adds a zeroed cluster to a subdirectory whose slots are all taken; its first slot in `spot`.
int GrowDirectory(int drive, Volume& volume, uint32_t lastCluster, EntrySpot& spot);

// Puts one directory entry in place: reads its sector, patches the entry, writes it back.
int UpdateEntry(int drive, Volume& volume, const EntrySpot& spot, const uint8_t entry[kEntrySize]);

}  // namespace pc::host::dos
