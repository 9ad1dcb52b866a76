#include "source_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "backup/definition.h"
#include "backup/make_backup.h"
#include "pc/file.h"
#include "pc/host/model/disk/archive/archive.h"
#include "pc/host/model/disk/media.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/memory_blocks.h"
#include "pc/memory.h"
#include "screen/text.h"
#include "shell/state.h"

namespace fuzz {
namespace {

constexpr size_t kSector = 512;

// A diskette image in memory, reached by a path as an image file is.
class MemoryImage {
 public:
  explicit MemoryImage(const char* name) : fd_(memfd_create(name, MFD_CLOEXEC)) {
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryImage() { close(fd_); }
  MemoryImage(const MemoryImage&) = delete;
  MemoryImage& operator=(const MemoryImage&) = delete;

  const std::string& path() const { return path_; }
  bool usable() const { return fd_ >= 0; }

  // `size` bytes of `data` (at most `total`), then zeros up to `total` bytes.
  bool Fill(const uint8_t* data, size_t size, size_t total) {
    if (ftruncate(fd_, 0) != 0 || ftruncate(fd_, static_cast<off_t>(total)) != 0) return false;
    size_t done = 0;
    for (size_t want = size < total ? size : total; done < want;) {
      ssize_t put = pwrite(fd_, data + done, want - done, static_cast<off_t>(done));
      if (put <= 0) return false;
      done += static_cast<size_t>(put);
    }
    return true;
  }

  std::string Bytes(size_t total) const {
    std::string bytes(total, '\0');
    size_t done = 0;
    while (done < total) {
      ssize_t got = pread(fd_, bytes.data() + done, total - done, static_cast<off_t>(done));
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  int fd_;
  std::string path_;
};

uint32_t Word(const uint8_t* data, size_t size, size_t offset) {
  return offset + 1 < size ? data[offset] | (data[offset + 1] << 8) : 0;
}

// The size of the diskette: the one its boot sector gives, when a diskette has that size, else
// the smallest that holds the image.
uint64_t DisketteBytes(const uint8_t* data, size_t size) {
  uint64_t sectors = Word(data, size, 19);
  if (sectors == 0) sectors = Word(data, size, 32) | (Word(data, size, 34) << 16);
  if (pc::host::GeometryForSize(sectors * kSector) != nullptr) return sectors * kSector;
  for (const auto& geometry : pc::host::kDisketteGeometries)
    if (geometry.Bytes() >= size) return geometry.Bytes();
  return pc::host::kDisketteGeometries[std::size(pc::host::kDisketteGeometries) - 1].Bytes();
}

std::string ScreenRow(int row) {
  std::string text;
  for (int col = 0; col < 80; ++col) {
    text += static_cast<char>(
        pc::ReadMemoryByte(ColorScheme.videoSegment, static_cast<uint16_t>((row * 80 + col) * 2)));
  }
  return text;
}

// The rows of a box at the last key wait.
std::string lastWait;

bool EndedWithSuccess() {
  return lastWait.find("A Copy/Backup has been") != std::string::npos &&
         lastWait.find("successfully   created") != std::string::npos;
}

bool EndedWithABox() {
  const bool success = EndedWithSuccess();
  const bool failure = lastWait.find("Unable to make backup") != std::string::npos ||
                       lastWait.find("Invalid Destination diskette inserted") != std::string::npos;
  return success || failure;
}

// "A:NAME.EXT" for each entry of the root directory as the image's boot sector places it
// (the first 64 entries at most), whatever the entries hold.
std::vector<std::string> RootNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  if (size < kSector) return names;
  const size_t root = (Word(data, size, 14) + size_t{data[16]} * Word(data, size, 22)) * kSector;
  for (size_t entry = 0; entry < 64; ++entry) {
    const size_t at = root + entry * 32;
    if (at + 32 > size) break;
    const uint8_t* bytes = data + at;
    if (bytes[0] == 0) break;
    if (bytes[0] == 0xE5 || (bytes[11] & 0x08) != 0) continue;
    std::string name = "A:";
    for (int i = 0; i < 8 && bytes[i] != ' '; ++i) name += static_cast<char>(bytes[i]);
    if (bytes[8] != ' ') name += '.';
    for (int i = 8; i < 11 && bytes[i] != ' '; ++i) name += static_cast<char>(bytes[i]);
    names.push_back(name);
  }
  return names;
}

// The file's bytes read whole through the file library; false when it can't be read.
bool ReadWhole(const std::string& path, std::string& bytes) {
  pc::File* file = pc::FileOpen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const int32_t length = pc::FileLength(pc::FileHandle(file));
  bytes.assign(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  const uint32_t got = pc::FileRead(bytes.data(), 1, static_cast<uint32_t>(bytes.size()), file);
  const bool failed = pc::FileError(file) != 0;
  return pc::FileClose(file) == 0 && length >= 0 && got == bytes.size() && !failed;
}

// Opens the file and reads it whole, then by lines, as far as it goes.
void ReadBack(const std::string& path) {
  static std::vector<uint8_t> buffer(1 << 21);
  if (pc::File* file = pc::FileOpen(path.c_str(), "rb")) {
    int32_t length = pc::FileLength(pc::FileHandle(file));
    uint32_t want = length < 0 ? 0 : static_cast<uint32_t>(length);
    if (want > buffer.size()) want = static_cast<uint32_t>(buffer.size());
    pc::FileRead(buffer.data(), 1, want, file);
    pc::FileError(file);
    pc::FileClose(file);
  }
  if (pc::File* file = pc::FileOpen(path.c_str(), "r")) {
    char line[15];
    for (int i = 0; i < 4000 && pc::FileGetLine(line, sizeof line, file) != nullptr; ++i) {
    }
    pc::FileError(file);
    pc::FileClose(file);
  }
}

}  // namespace

std::string BackUpSourceImage(const uint8_t* data, size_t size) {
  static MemoryImage source("source"), destination("destination");
  if (!source.usable() || !destination.usable()) return "no memory file for the images";
  const uint64_t bytes = DisketteBytes(data, size);
  if (!source.Fill(data, size, bytes) || !destination.Fill(nullptr, 0, 1474560))
    return "the images can't be filled";
  const std::string before = source.Bytes(bytes);

  pc::host::Options options;
  options.driveA.push_back({source.path(), false});
  options.driveB.push_back({destination.path(), false});
  pc::host::InitMachine(options);
  std::string message;
  if (!pc::host::SetUpDrives(options, message)) {
    // An image that begins as an archive does is decoded as one, and refused when damaged.
    if (pc::host::ArchiveFormat(data, size, bytes) != nullptr) return "";
    return "the drives refuse the images: " + message;
  }
  pc::host::ClearBlockCounters();
  lastWait.clear();
  pc::host::RegisterScriptAction("wait", [] {
    lastWait.clear();
    for (int row = 8; row <= 12; ++row) lastWait += ScreenRow(row);
  });
  std::string error;
  if (!pc::host::QueueKeyScript("<wait><Enter><wait><Enter><wait><Enter>", error))
    return "key script: " + error;
  displayKind = 0;
  SelectColorScheme();
  Selection = {0, 1, kMedia144};

  std::string wrong;
  if (MakeBackup() != KeyEscape) wrong = "Make Backup returned something other than Escape";
  const pc::host::BlockCounters blocks = pc::host::GetBlockCounters();
  if (wrong.empty() && (blocks.outstanding != 0 || blocks.badFrees != 0))
    wrong = "a block not given back, or given back twice";
  if (wrong.empty() && !EndedWithABox()) wrong = "the run ended without a box";
  // A backup said to be made holds every listed file as the source does.
  for (int i = 0; wrong.empty() && EndedWithSuccess() && i < copyFileCount; ++i) {
    std::string original, copy;
    const std::string name = copyFiles[i].name;
    if (!ReadWhole("A:" + name, original) || !ReadWhole("B:" + name, copy) || original != copy)
      wrong = "the backup's " + name + " is not the source's";
  }
  for (const std::string& name : RootNames(data, size)) ReadBack(name);
  pc::host::RemoveAllDiskettes();
  if (wrong.empty() && source.Bytes(bytes) != before) wrong = "the source was written";
  return wrong;
}

}  // namespace fuzz
