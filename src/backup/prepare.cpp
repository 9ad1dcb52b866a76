// Erasing the destination: the source's boot sector with the chosen media's parameters, two
// empty FATs and an empty root directory, written sector by sector through the BIOS.
#include "backup/prepare.h"

#include "disk/sector_io.h"
#include "pc/far_memory.h"
#include "shell/state.h"

uint8_t bootSectorBuffer[512];
int16_t sectorsPerFat;
int16_t rootDirSectors;
int16_t sectorsPerTrack;

namespace {

constexpr int kAttempts = 5;

// Boot sector offsets.
constexpr int kBytesPerSector = 0x0B;
constexpr int kReservedSectors = 0x0E;
constexpr int kFatCount = 0x10;
constexpr int kHeads = 0x1A;
constexpr int kMediaDescriptor = 0x15;

// One byte store into the boot sector.
struct BootByte {
  uint16_t offset;
  uint8_t value[4];  // by media type: 1.44M, 720K, 1.2M, 360K
};

constexpr BootByte kBootBytes[] = {
    {0x0D, {0x01, 0x02, 0x01, 0x02}},   // sectors per cluster
    {0x11, {0xE0, 0x70, 0xE0, 0x70}},   // root-directory entries, low byte
    {0x13, {0x40, 0xA0, 0x60, 0xD0}},   // total sectors, low byte
    {0x14, {0x0B, 0x05, 0x09, 0x02}},   // total sectors, high byte
    {0x15, {0xF0, 0xF9, 0xF9, 0xFD}},   // media descriptor
    {0x16, {0x09, 0x03, 0x07, 0x02}},   // sectors per FAT, low byte
    {0x18, {0x12, 0x09, 0x0F, 0x09}},   // sectors per track, low byte
    {0xAC, {0x21, 0x0E, 0x1D, 0x0C}},   // boot program: first data sector
    {0x148, {0x13, 0x07, 0x0F, 0x05}},  // boot program: first root-directory sector
    {0x14A, {0x0E, 0x07, 0x0E, 0x07}},  // boot program: number of root-directory sectors
};

struct MediaCounts {
  int16_t sectorsPerFat;
  int16_t rootDirSectors;
  int16_t sectorsPerTrack;
};

constexpr MediaCounts kMediaCounts[] = {
    {9, 14, 18},  // 1.44M 3.5 in.
    {3, 7, 9},    // 720K 3.5 in.
    {7, 14, 15},  // 1.2M 5.25 in.
    {2, 7, 9},    // 360K 5.25 in.
};

FAR_BUFFER uint8_t fillSector[512];

struct Position {
  int cylinder;
  int head;
  int sector;
};

void Advance(Position& at) {
  if (at.sector < sectorsPerTrack) {
    ++at.sector;
    return;
  }
  at.sector = 1;
  if (at.head == 0) {
    at.head = 1;
  } else {
    at.head = 0;
    ++at.cylinder;
  }
}

// Writes fillSector at the position and moves on; false when the write failed.
bool WriteFill(Position& at) {
  if (DiskSectorIo(kSectorWrite, Selection.destinationDrive, at.head, at.cylinder, at.sector,
                   fillSector, kAttempts) != 0) {
    return false;
  }
  Advance(at);
  return true;
}

uint16_t Word(const uint8_t* bytes, int offset) {
  return static_cast<uint16_t>(bytes[offset] | (static_cast<unsigned>(bytes[offset + 1]) << 8));
}

}  // namespace

bool BootSectorLayoutFits(const uint8_t* bootSector) {
  return Word(bootSector, kBytesPerSector) == 512 && Word(bootSector, kReservedSectors) == 1 &&
         bootSector[kFatCount] == 2 && Word(bootSector, kHeads) == 2;
}

int16_t PrepareDestinationDisk() {
  const int media = Selection.mediaType;
  for (const BootByte& store : kBootBytes) bootSectorBuffer[store.offset] = store.value[media];
  sectorsPerFat = kMediaCounts[media].sectorsPerFat;
  rootDirSectors = kMediaCounts[media].rootDirSectors;
  sectorsPerTrack = kMediaCounts[media].sectorsPerTrack;

  if (DiskSectorIo(kSectorWrite, Selection.destinationDrive, 0, 0, 1, bootSectorBuffer,
                   kAttempts) != 0) {
    return 1;
  }

  pc::FarSet(fillSector, 0, sizeof fillSector);
  Position at = {0, 0, 2};
  for (int copy = 0; copy < 2; ++copy) {
    for (int i = 0; i < sectorsPerFat; ++i) {
      const bool first = i == 0;
      // The first sector of a copy starts with the media descriptor and the reserved entry.
      const uint8_t head[3] = {first ? bootSectorBuffer[kMediaDescriptor] : uint8_t{0x00},
                               first ? uint8_t{0xFF} : uint8_t{0x00},
                               first ? uint8_t{0xFF} : uint8_t{0x00}};
      pc::FarMove(fillSector, head, sizeof head);
      if (!WriteFill(at)) return 1;
    }
  }
  pc::FarSet(fillSector, 0, sizeof fillSector);
  for (int i = 0; i < rootDirSectors; ++i) {
    if (!WriteFill(at)) return 1;
  }
  return 0;
}
