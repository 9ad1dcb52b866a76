#include "pc/host/model/dos/handles.h"

#include <cstring>
#include <ctime>

#include "pc/file.h"
#include "pc/host/model/dos/names.h"
#include "pc/host/model/dos/volume.h"
#include "pc/host/model/drives.h"

namespace pc::host::dos {
namespace {

struct OpenFile {
  bool used = false;
  int drive = 0;
  uint32_t generation = 0;  // of the volume it was opened on
  bool writable = false;
  bool append = false;
  EntrySpot spot;
  uint8_t entry[kEntrySize]{};
  uint32_t firstCluster = 0;
  uint32_t size = 0;
  uint32_t position = 0;
  bool entryDirty = false;
  // The cluster of the file at a cluster index, to walk on from.
  bool cursorValid = false;
  uint32_t cursorIndex = 0;
  uint32_t cursorCluster = 0;
  // One sector of the file.
  bool bufferValid = false;
  bool bufferDirty = false;
  uint32_t bufferLba = 0;
  uint8_t buffer[512];
};

OpenFile files[kMaxOpenFiles];
time_t clockOverride = 0;

void PutWord(uint8_t* bytes, unsigned offset, uint32_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}
void PutLong(uint8_t* bytes, unsigned offset, uint32_t value) {
  PutWord(bytes, offset, value & 0xFFFF);
  PutWord(bytes, offset + 2, value >> 16);
}
uint32_t GetWord(const uint8_t* bytes, unsigned offset) {
  return bytes[offset] | (bytes[offset + 1] << 8);
}
uint32_t GetLong(const uint8_t* bytes, unsigned offset) {
  return GetWord(bytes, offset) | (GetWord(bytes, offset + 2) << 16);
}

// DOS time and date of now, into a directory entry.
void StampEntry(uint8_t* entry) {
  time_t now = clockOverride != 0 ? clockOverride : time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  int year = local.tm_year + 1900;
  uint32_t date, clock;
  if (year < 1980) {
    date = (1 << 5) | 1;  // 1 January 1980
    clock = 0;
  } else {
    if (year > 2107) year = 2107;
    date = ((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday;
    clock = (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2);
  }
  PutWord(entry, kEntryTime, clock);
  PutWord(entry, kEntryDate, date);
}

OpenFile* FileFor(int handle) {
  int index = handle - kFirstHandle;
  if (index < 0 || index >= kMaxOpenFiles || !files[index].used) return nullptr;
  return &files[index];
}

// The volume of an open file, unless the diskette changed under it.
Volume* VolumeOf(OpenFile& file, int& error) {
  Volume* volume = MountedVolume(file.drive, error);
  if (volume == nullptr) return nullptr;
  if (volume->generation != file.generation) {
    error = kDosInvalidDiskChange;
    return nullptr;
  }
  return volume;
}

bool OpenElsewhere(int drive, const EntrySpot& spot, bool writersOnly) {
  for (const auto& file : files)
    if (file.used && file.drive == drive && file.spot.lba == spot.lba &&
        file.spot.index == spot.index && (file.writable || !writersOnly))
      return true;
  return false;
}

int FlushBuffer(OpenFile& file, Volume& volume) {
  if (!file.bufferValid || !file.bufferDirty) return kDosOk;
  int error = WriteVolumeSector(file.drive, volume, file.bufferLba, file.buffer);
  if (error == kDosOk) file.bufferDirty = false;
  return error;
}

// Brings sector `lba` of the file into its buffer: read, or zeroed when it holds nothing yet.
int LoadBuffer(OpenFile& file, Volume& volume, uint32_t lba, bool fresh) {
  if (file.bufferValid && file.bufferLba == lba) return kDosOk;
  int error = FlushBuffer(file, volume);
  if (error != kDosOk) return error;
  file.bufferValid = false;
  if (fresh) {
    std::memset(file.buffer, 0, sizeof file.buffer);
  } else {
    error = ReadVolumeSector(file.drive, volume, lba, file.buffer);
    if (error != kDosOk) return error;
  }
  file.bufferValid = true;
  file.bufferLba = lba;
  return kDosOk;
}

// The cluster at cluster index `index` of the file; with `grow`, clusters are added at the end
// as needed (kDosDiskFull when there are none left). `cluster` is 0 after an error.
int ClusterAt(OpenFile& file, Volume& volume, uint32_t index, bool grow, uint32_t& cluster) {
  cluster = 0;
  if (file.firstCluster == 0) {
    if (!grow) return kDosSectorNotFound;
    uint32_t first = AllocateCluster(volume);
    if (first == 0) return kDosDiskFull;
    file.firstCluster = first;
    file.entryDirty = true;
    file.cursorValid = true;
    file.cursorIndex = 0;
    file.cursorCluster = first;
  }
  uint32_t at = 0, current = file.firstCluster;
  if (file.cursorValid && file.cursorIndex <= index) {
    at = file.cursorIndex;
    current = file.cursorCluster;
  }
  for (; at < index; ++at) {
    if (at > volume.clusterCount) return Corrupt(VolumeProblem::kChainLoops);
    uint32_t next;
    if (!NextCluster(volume, current, next)) return kDosGeneralFailure;
    if (next == 0) {
      if (!grow) return kDosSectorNotFound;
      next = AllocateCluster(volume);
      if (next == 0) return kDosDiskFull;
      SetFatEntry(volume, current, static_cast<uint16_t>(next));
    }
    current = next;
  }
  file.cursorValid = true;
  file.cursorIndex = index;
  file.cursorCluster = current;
  cluster = current;
  return kDosOk;
}

// How many of `wanted` whole sectors, from sector `sector` of `cluster` (the file's cluster at
// its position) on, lie one after the other on the diskette: the rest of the cluster, then the
// clusters that follow in the chain as long as each is the next on the diskette. With `grow`
// the clusters are added to the file as the run reaches them. At least one sector.
int SectorRun(OpenFile& file, Volume& volume, uint32_t cluster, uint32_t sector, uint32_t wanted,
              bool grow, uint32_t& sectors) {
  sectors = volume.sectorsPerCluster - sector;
  uint32_t index = file.position / volume.ClusterBytes();
  while (sectors < wanted) {
    uint32_t next;
    int error = ClusterAt(file, volume, index + 1, grow, next);
    if (error == kDosSectorNotFound || error == kDosDiskFull) break;  // the next pass says so
    if (error != kDosOk) return error;
    if (next != cluster + 1) break;
    cluster = next;
    ++index;
    sectors += volume.sectorsPerCluster;
  }
  if (sectors > wanted) sectors = wanted;
  return kDosOk;
}

// Data, FAT and directory entry to the diskette.
int Commit(OpenFile& file, Volume& volume) {
  int error = FlushBuffer(file, volume);
  if (error == kDosOk) error = FlushFat(file.drive, volume);
  if (error == kDosOk && file.entryDirty) {
    PutWord(file.entry, kEntryCluster, file.firstCluster);
    PutLong(file.entry, kEntrySizeField, file.size);
    file.entry[kEntryAttribute] |= kAttributeArchive;
    StampEntry(file.entry);
    error = UpdateEntry(file.drive, volume, file.spot, file.entry);
    if (error == kDosOk) file.entryDirty = false;
  }
  return error;
}

int WriteBytes(OpenFile& file, Volume& volume, const uint8_t* data, uint32_t bytes,
               uint32_t& done) {
  done = 0;
  uint32_t clusterBytes = volume.ClusterBytes();
  while (done < bytes) {
    if (file.position == 0xFFFFFFFF) return kDosDiskFull;
    uint32_t cluster = 0;
    int error = ClusterAt(file, volume, file.position / clusterBytes, true, cluster);
    if (error != kDosOk) return error;
    uint32_t inCluster = file.position % clusterBytes;
    uint32_t lba = volume.ClusterSector(cluster) + inCluster / 512;
    uint32_t offset = inCluster % 512;
    if (offset == 0 && bytes - done >= 512) {
      // Whole sectors go straight from the caller, a run of them in as few calls as the tracks
      // allow; the file's own sector buffer, if it holds one of them, is superseded.
      uint32_t sectors = 0;
      error =
          SectorRun(file, volume, cluster, inCluster / 512, (bytes - done) / 512, true, sectors);
      if (error != kDosOk) return error;
      if (file.bufferValid && file.bufferLba >= lba && file.bufferLba - lba < sectors) {
        file.bufferValid = false;
        file.bufferDirty = false;
      }
      error = WriteVolumeSectors(file.drive, volume, lba, sectors, data + done);
      if (error != kDosOk) return error;
      file.entryDirty = true;
      file.position += sectors * 512;
      done += sectors * 512;
      if (file.position > file.size) file.size = file.position;
      continue;
    }
    uint32_t chunk = 512 - offset;
    if (chunk > bytes - done) chunk = bytes - done;
    // A sector that holds none of the file yet, or that is written whole, needn't be read.
    bool fresh = file.position - offset >= file.size || (offset == 0 && chunk == 512);
    error = LoadBuffer(file, volume, lba, fresh);
    if (error != kDosOk) return error;
    std::memcpy(file.buffer + offset, data + done, chunk);
    file.bufferDirty = true;
    file.entryDirty = true;
    file.position += chunk;
    done += chunk;
    if (file.position > file.size) file.size = file.position;
  }
  return kDosOk;
}

// Cuts the file to `length` bytes (not more than its size), freeing the clusters beyond.
int Shorten(OpenFile& file, Volume& volume, uint32_t length) {
  int error = FlushBuffer(file, volume);
  if (error != kDosOk) return error;
  file.bufferValid = false;
  uint32_t keep = (length + volume.ClusterBytes() - 1) / volume.ClusterBytes();
  if (keep == 0) {
    FreeChain(volume, file.firstCluster);
    file.firstCluster = 0;
  } else if (file.firstCluster != 0) {
    uint32_t last;
    error = ClusterAt(file, volume, keep - 1, false, last);
    if (error != kDosOk) return error;
    uint32_t next;
    if (!NextCluster(volume, last, next)) return kDosGeneralFailure;
    SetFatEntry(volume, last, kFatEnd);
    if (next != 0) FreeChain(volume, next);
  }
  file.cursorValid = false;
  file.size = length;
  if (file.position > length) file.position = length;
  file.entryDirty = true;
  return kDosOk;
}

int NewEntry(int drive, Volume& volume, const Directory& directory, const ParsedPath& path,
             Lookup& lookup, OpenFile& file) {
  EntrySpot spot = lookup.freeSpot;
  if (!lookup.haveFree) {
    // The root directory has a fixed size; a subdirectory grows by a cluster.
    if (directory.firstCluster == 0) return kDosAccessDenied;
    int error = GrowDirectory(drive, volume, lookup.lastCluster, spot);
    if (error != kDosOk) return error;
  }
  std::memset(file.entry, 0, kEntrySize);
  std::memcpy(file.entry + kEntryName, path.name, 11);
  if (file.entry[0] == kEntryDeleted) file.entry[0] = kEntryE5Stand;
  file.spot = spot;
  return kDosOk;
}

}  // namespace

void SetDosClock(time_t when) {
  clockOverride = when;
}

void ForgetHandles() {
  for (auto& file : files) file = OpenFile{};
}

int OpenHandle(const char* path, OpenMode mode, int& handle) {
  ParsedPath parsed;
  int error = ParsePath(path, parsed);
  if (error != kDosOk) return error;
  int slot = 0;
  while (slot < kMaxOpenFiles && files[slot].used) ++slot;
  if (slot == kMaxOpenFiles) return kDosTooManyOpenFiles;
  int drive = parsed.drive;
  Volume* volume = MountedVolume(drive, error);
  if (volume == nullptr) return error;

  Directory directory;
  Lookup lookup;
  for (int i = 0; i < parsed.DirectoryCount(); ++i) {
    error = FindEntry(drive, *volume, directory, parsed.Directory(i), lookup);
    if (error != kDosOk) return error;
    if (!lookup.found || !(lookup.entry[kEntryAttribute] & kAttributeDirectory))
      return kDosPathNotFound;
    uint32_t first = GetWord(lookup.entry, kEntryCluster);
    if (first != 0 && !volume->IsDataCluster(first)) return Corrupt(VolumeProblem::kFirstCluster);
    directory.firstCluster = first;  // 0: ".." of a subdirectory of the root
  }
  error = FindEntry(drive, *volume, directory, parsed.name, lookup);
  if (error != kDosOk) return error;

  OpenFile file;
  file.drive = drive;
  file.generation = volume->generation;
  file.writable = mode != OpenMode::kRead;
  file.append = mode == OpenMode::kAppend;
  if (lookup.found) {
    uint8_t attribute = lookup.entry[kEntryAttribute];
    if (attribute & kAttributeDirectory) return kDosAccessDenied;
    if (file.writable && (attribute & kAttributeReadOnly)) return kDosAccessDenied;
    if (OpenElsewhere(drive, lookup.spot, !file.writable)) return kDosAccessDenied;
    file.spot = lookup.spot;
    std::memcpy(file.entry, lookup.entry, kEntrySize);
    file.firstCluster = GetWord(file.entry, kEntryCluster);
    file.size = GetLong(file.entry, kEntrySizeField);
    uint32_t clusters;
    if (!WalkChain(*volume, file.firstCluster, clusters)) return kDosGeneralFailure;
    if (static_cast<uint64_t>(clusters) * volume->ClusterBytes() < file.size ||
        (file.size > 0 && file.firstCluster == 0))
      return Corrupt(VolumeProblem::kSizeBeyondChain);
    if (mode == OpenMode::kCreate) {
      FreeChain(*volume, file.firstCluster);
      file.firstCluster = 0;
      file.size = 0;
      file.entry[kEntryAttribute] = kAttributeArchive;
      file.entryDirty = true;
    }
  } else {
    if (mode == OpenMode::kRead) return kDosFileNotFound;
    error = NewEntry(drive, *volume, directory, parsed, lookup, file);
    if (error != kDosOk) return error;
    file.entry[kEntryAttribute] = kAttributeArchive;
    file.entryDirty = true;
  }
  if (file.append) file.position = file.size;
  if (file.entryDirty) {
    // A new or emptied file is on the diskette from the start.
    error = Commit(file, *volume);
    if (error != kDosOk) return error;
  }
  file.used = true;
  files[slot] = file;
  handle = kFirstHandle + slot;
  return kDosOk;
}

int ReadHandle(int handle, void* buffer, uint32_t bytes, uint32_t& done) {
  done = 0;
  OpenFile* file = FileFor(handle);
  if (file == nullptr) return kDosInvalidHandle;
  if (file->writable) return kDosAccessDenied;
  int error;
  Volume* volume = VolumeOf(*file, error);
  if (volume == nullptr) return error;
  if (file->position >= file->size) return kDosOk;
  if (bytes > file->size - file->position) bytes = file->size - file->position;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t clusterBytes = volume->ClusterBytes();
  while (done < bytes) {
    uint32_t cluster = 0;
    error = ClusterAt(*file, *volume, file->position / clusterBytes, false, cluster);
    if (error == kDosSectorNotFound) error = Corrupt(VolumeProblem::kSizeBeyondChain);
    if (error != kDosOk) return error;
    uint32_t inCluster = file->position % clusterBytes;
    uint32_t lba = volume->ClusterSector(cluster) + inCluster / 512;
    uint32_t offset = inCluster % 512;
    if (offset == 0 && bytes - done >= 512) {
      // Whole sectors go straight to the caller, a run of them in as few calls as the tracks
      // allow, as DOS moves them.
      uint32_t sectors = 0;
      error =
          SectorRun(*file, *volume, cluster, inCluster / 512, (bytes - done) / 512, false, sectors);
      if (error != kDosOk) return error;
      error = ReadVolumeSectors(file->drive, *volume, lba, sectors, out + done);
      if (error != kDosOk) return error;
      file->position += sectors * 512;
      done += sectors * 512;
      continue;
    }
    uint32_t chunk = 512 - offset;
    if (chunk > bytes - done) chunk = bytes - done;
    error = LoadBuffer(*file, *volume, lba, false);
    if (error != kDosOk) return error;
    std::memcpy(out + done, file->buffer + offset, chunk);
    file->position += chunk;
    done += chunk;
  }
  return kDosOk;
}

namespace {

// The file open for writing under `handle` and its volume; a DOS error when there is none.
int Writer(int handle, OpenFile*& file, Volume*& volume) {
  file = FileFor(handle);
  if (file == nullptr) return kDosInvalidHandle;
  if (!file->writable) return kDosAccessDenied;
  int error = kDosOk;
  volume = VolumeOf(*file, error);
  return error;
}

}  // namespace

int WriteHandle(int handle, const void* buffer, uint32_t bytes, uint32_t& done) {
  done = 0;
  OpenFile* file = nullptr;
  Volume* volume = nullptr;
  int error = Writer(handle, file, volume);
  if (error != kDosOk) return error;
  if (file->append) file->position = file->size;
  error = WriteBytes(*file, *volume, static_cast<const uint8_t*>(buffer), bytes, done);
  int committed = Commit(*file, *volume);
  if (committed != kDosOk) {
    done = 0;
    return committed;
  }
  return error;
}

int HandleLength(int handle, uint32_t& length) {
  OpenFile* file = FileFor(handle);
  if (file == nullptr) return kDosInvalidHandle;
  length = file->size;
  return kDosOk;
}

int SetHandleLength(int handle, uint32_t length) {
  OpenFile* file = nullptr;
  Volume* volume = nullptr;
  int error = Writer(handle, file, volume);
  if (error != kDosOk) return error;
  uint32_t oldSize = file->size;
  if (length < oldSize) {
    error = Shorten(*file, *volume, length);
  } else if (length > oldSize) {
    // Longer: the new bytes are zeros, written out like any data.
    static const uint8_t kZeros[4096] = {};
    uint32_t position = file->position;
    file->position = oldSize;
    error = kDosOk;
    while (error == kDosOk && file->size < length) {
      uint32_t chunk = length - file->size;
      if (chunk > sizeof kZeros) chunk = sizeof kZeros;
      uint32_t done;
      error = WriteBytes(*file, *volume, kZeros, chunk, done);
    }
    file->position = position;
    if (error != kDosOk) {
      int undone = Shorten(*file, *volume, oldSize);
      Commit(*file, *volume);
      return undone != kDosOk ? undone : error;
    }
  }
  if (error != kDosOk) return error;
  return Commit(*file, *volume);
}

int CloseHandle(int handle) {
  OpenFile* file = FileFor(handle);
  if (file == nullptr) return kDosInvalidHandle;
  int error = kDosOk;
  if (file->writable) {
    Volume* volume = VolumeOf(*file, error);
    if (volume != nullptr) error = Commit(*file, *volume);
    // On a real drive a failed write shows only when it is flushed: a file is closed once what
    // it wrote is on the diskette. An image file takes the writes as they come; the machine
    // flushes it before it waits for a key and at the end of the run.
    if (error == kDosOk && DisketteIsBlockDevice(file->drive) && !SyncDiskette(file->drive))
      error = kDosWriteFault;
  }
  *file = OpenFile{};
  return error;
}

}  // namespace pc::host::dos
