// The DOS file services of the host, seen from the host side: starting over, the clock that
// stamps directory entries, and why the last volume was refused.
#pragma once
#include <stdint.h>
#include <time.h>

namespace pc::host::dos {

// Forgets every open file and everything read from the diskettes.
void ForgetAllFiles();

// Directory entries get this time; 0 (the default) means the host clock.
void SetDosClock(time_t when);

// Tests: once `clusters` more clusters have been handed out on the drive, it has no free one
// left, whatever its FAT says (a diskette that fills up at a chosen place). kNoClusterLimit,
// or forgetting every file, lifts the limit.
constexpr uint32_t kNoClusterLimit = 0xFFFFFFFF;
void LimitClusters(int drive, uint32_t clusters);

// What was wrong with the volume or file that the last refused call met.
enum class VolumeProblem {
  kNone,
  kBytesPerSector,     // not 512
  kSectorsPerCluster,  // not a power of two from 1 to 128
  kReservedSectors,    // none: the boot sector itself is reserved
  kFatCount,           // not 1 or 2
  kRootEntries,        // no room for a root directory
  kTotalSectors,       // 0
  kMediaDescriptor,    // below F0h
  kSectorsPerFat,      // 0
  kSectorsPerTrack,    // not 1 to 63
  kHeads,              // not 1 or 2
  kNoDataArea,         // FATs and root directory fill the volume
  kTooManyClusters,    // more than FAT12 can number
  kFatTooSmall,        // the FAT can't hold an entry for every cluster
  kFirstCluster,       // a directory entry starts at a cluster the volume doesn't have
  kChainLeavesVolume,  // a FAT entry points outside the volume
  kChainBroken,        // a chain runs into a free, reserved or bad cluster
  kChainLoops,         // a chain comes back to itself
  kSizeBeyondChain,    // a file longer than its clusters
};
VolumeProblem LastVolumeProblem();
const char* VolumeProblemText(VolumeProblem problem);

}  // namespace pc::host::dos
