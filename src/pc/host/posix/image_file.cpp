// Diskette images and block devices on a POSIX host (Linux): file descriptors, pread and
// pwrite, fdatasync, and flock to hold what is written.
#include "pc/host/model/disk/image_file.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pc/diskette_bios.h"
#include "pc/host/model/disk/media.h"

namespace pc::host {
namespace {

uint8_t StatusForError(int error, bool writing) {
  switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
    case EBADF:
      return writing ? kDisketteWriteProtected : kDisketteControllerFailure;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return kDisketteNotReady;
    case EIO:
      return writing ? kDisketteControllerFailure : kDisketteCrcError;
    case ENOSPC:
    case EFBIG:
      return kDisketteSectorNotFound;
    default:
      return kDisketteControllerFailure;
  }
}

// What a path names, as a reason for refusing it, when it is neither a file nor a block
// device; empty when it is one of those (or can't be examined: open then says why).
std::string NoImageReason(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return "";
  if (S_ISFIFO(info.st_mode)) return ImageFaultText(ImageFault::kFifo);
  if (S_ISSOCK(info.st_mode)) return ImageFaultText(ImageFault::kSocket);
  if (S_ISCHR(info.st_mode)) return ImageFaultText(ImageFault::kCharacterDevice);
  return ImageFaultText(S_ISDIR(info.st_mode) ? ImageFault::kDirectory : ImageFault::kNotAFile);
}

// Opens a file or block device, never waiting on the open: a FIFO put in its place after it was
// looked at opens at once and is refused by the caller.
int OpenWithoutWaiting(const std::string& path, int flags) {
  struct stat info;
  const bool file = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | (file ? O_NONBLOCK : 0));
  if (fd >= 0 && file) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Which diskette an open file or device is: a loop device is the file behind it.
void Identify(int fd, const struct stat& info, ImageFile& image) {
  image.volume = info.st_dev;
  image.index = info.st_ino;
  if (!S_ISBLK(info.st_mode)) return;
  image.volume = info.st_rdev;
  image.index = 0;
  struct loop_info64 loop;
  if (major(info.st_rdev) == LOOP_MAJOR && ioctl(fd, LOOP_GET_STATUS64, &loop) == 0) {
    image.volume = loop.lo_device;
    image.index = loop.lo_inode;
  }
}

// Holds an image opened for writing against every other program that takes the same lock for
// as long as this open file description lives. False when another one holds it.
bool Hold(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return true;  // a file system without locks: nothing to hold
  }
  return true;
}

}  // namespace

bool OpenImageFile(const std::string& path, bool readOnly, ImageFile& image, std::string& reason) {
  image.writeProtected = readOnly;
  reason = NoImageReason(path);
  if (!reason.empty()) return false;
  int fd = -1;
  if (!readOnly) fd = OpenWithoutWaiting(path, O_RDWR);
  if (fd < 0 && (readOnly || errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = OpenWithoutWaiting(path, O_RDONLY);
    image.writeProtected = true;
  }
  if (fd < 0) {
    reason = errno == ENOENT   ? ImageFaultText(ImageFault::kMissing)
             : errno == EISDIR ? ImageFaultText(ImageFault::kDirectory)
             : errno == EACCES ? ImageFaultText(ImageFault::kNoAccess)
                               : ImageFaultText(ImageFault::kCantOpen, std::strerror(errno));
    return false;
  }
  image.handle = fd;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    reason = ImageFaultText(ImageFault::kCantExamine, std::strerror(errno));
    return false;
  }
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    reason = ImageFaultText(S_ISDIR(info.st_mode) ? ImageFault::kDirectory : ImageFault::kNotAFile);
    return false;
  }
  Identify(fd, info, image);
  uint64_t bytes = 0;
  if (S_ISREG(info.st_mode)) {
    bytes = static_cast<uint64_t>(info.st_size);
  } else {
    image.blockDevice = true;
    if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
      off_t end = lseek(fd, 0, SEEK_END);
      if (end < 0) {
        reason = ImageFaultText(ImageFault::kCantMeasure, std::strerror(errno));
        return false;
      }
      bytes = static_cast<uint64_t>(end);
    }
    // A device the kernel holds read-only (a read-only loop device, a drive that opens a
    // write-protected diskette for writing all the same) is a write-protected diskette.
    int readOnlyDevice = 0;
    if (ioctl(fd, BLKROGET, &readOnlyDevice) == 0 && readOnlyDevice != 0)
      image.writeProtected = true;
  }
  if (!image.writeProtected && !Hold(fd)) {
    image.busy = true;
    reason = ImageFaultText(ImageFault::kInUse);
    return false;
  }
  // Reads pass the page cache by where the file system or device takes direct I/O.
  image.directHandle = open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  uint8_t probe[kSectorSize];
  if (pread(fd, probe, sizeof probe, 0) < 0) {
    reason = errno == EIO ? ImageFaultText(ImageFault::kInputOutputError)
                          : ImageFaultText(ImageFault::kCantRead, std::strerror(errno));
    return false;
  }
  image.bytes = bytes;
  return true;
}

// Of an open image file: what was read from the medium ahead of the reads that follow, and
// what was written since its pages were last sent on their way to the medium.
struct ImageFileState {
  static constexpr size_t kAlignment = 4096;  // of memory, offsets and lengths for direct I/O
  // Some 28 tracks of a 1.44M diskette: the direct reads of a whole read-back number a handful
  // instead of one a track, each of which waits for the disk.
  static constexpr size_t kReadAheadBytes = 256 * 1024;
  static constexpr size_t kWritebackBytes = 256 * 1024;

  // One direct read of kReadAheadBytes from `aheadOffset`, of which `aheadLength` came, for the
  // reads from the medium after it: each sector of it is handed over once (`fresh`), so that a
  // sector asked for again (the second reading of one that didn't compare) comes from the
  // medium again. A write drops it.
  uint8_t* ahead = nullptr;
  uint64_t aheadOffset = 0;
  size_t aheadLength = 0;
  bool fresh[kReadAheadBytes / kSectorSize] = {};
  // Bytes written since the last start of writeback.
  size_t unsent = 0;

  ~ImageFileState() { std::free(ahead); }

  // True when every sector of the request lies in what was read ahead and is still to be
  // handed over.
  bool Holds(uint64_t from, size_t count) const {
    if (from < aheadOffset || from + count > aheadOffset + aheadLength) return false;
    for (uint64_t at = from; at < from + count; at += kSectorSize)
      if (!fresh[(at - aheadOffset) / kSectorSize]) return false;
    return true;
  }
};

namespace {

ImageFileState& StateOf(ImageFile& image) {
  if (image.state == nullptr) image.state = std::make_shared<ImageFileState>();
  return *image.state;
}

// A read through the descriptor for direct I/O, in a buffer aligned as it wants; -1 with errno
// EINVAL where the file system or device takes none (or no memory for it can be had).
ssize_t ReadDirect(ImageFile& image, void* buffer, size_t bytes, off_t offset) {
  constexpr size_t kAlignment = ImageFileState::kAlignment;
  void* aligned = nullptr;
  const size_t room = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  if (posix_memalign(&aligned, kAlignment, room) != 0) {
    errno = EINVAL;
    return -1;
  }
  const ssize_t done = pread(static_cast<int>(image.directHandle), aligned, bytes, offset);
  const int error = errno;
  if (done > 0) std::memcpy(buffer, aligned, static_cast<size_t>(done));
  std::free(aligned);
  errno = error;
  return done;
}

// A read of an image file from the medium through its read-ahead: what that holds of the
// request, or else one direct read of the read-ahead's length from where the request begins.
ssize_t ReadAhead(ImageFile& image, void* buffer, size_t bytes, off_t offset) {
  constexpr size_t kAlignment = ImageFileState::kAlignment;
  const uint64_t from = static_cast<uint64_t>(offset);
  const uint64_t start = from / kAlignment * kAlignment;
  if (from % kSectorSize != 0 || from + bytes - start > ImageFileState::kReadAheadBytes)
    return ReadDirect(image, buffer, bytes, offset);
  ImageFileState& state = StateOf(image);
  if (state.ahead == nullptr) {
    void* aligned = nullptr;
    if (posix_memalign(&aligned, kAlignment, ImageFileState::kReadAheadBytes) != 0)
      return ReadDirect(image, buffer, bytes, offset);
    state.ahead = static_cast<uint8_t*>(aligned);
  }
  if (!state.Holds(from, bytes)) {
    state.aheadLength = 0;
    const ssize_t got = pread(static_cast<int>(image.directHandle), state.ahead,
                              ImageFileState::kReadAheadBytes, static_cast<off_t>(start));
    if (got < 0) return got;
    state.aheadOffset = start;
    state.aheadLength = static_cast<size_t>(got);
    for (bool& sector : state.fresh) sector = true;
  }
  const size_t skip = static_cast<size_t>(from - state.aheadOffset);
  const size_t done = state.aheadLength > skip ? std::min(bytes, state.aheadLength - skip) : 0;
  std::memcpy(buffer, state.ahead + skip, done);
  for (size_t at = skip; at < skip + done; at += kSectorSize) state.fresh[at / kSectorSize] = false;
  return static_cast<ssize_t>(done);
}

// After a write: what was read ahead is dropped, and every kWritebackBytes written to an image
// file its dirty pages are sent on their way to the medium (writeback started, not waited for),
// so that the flush before the read-back, or at the end, waits for little more than the last of
// them. What goes wrong meanwhile, the flush reports.
void Written(ImageFile& image, size_t bytes) {
  ImageFileState& state = StateOf(image);
  state.aheadLength = 0;
  if (image.blockDevice) return;
  state.unsent += bytes;
  if (state.unsent < ImageFileState::kWritebackBytes) return;
  state.unsent = 0;
  sync_file_range(static_cast<int>(image.handle), 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Reads the medium through the descriptor for direct I/O: a device at every read, an image
// file through its read-ahead once all that was written is flushed (before that a direct read
// of the request, which the kernel serves once it has written the request's dirty pages).
// Where the file system or device takes no direct I/O, the cached pages of what is read are
// dropped first (what was written has been flushed before it is read back). An image file
// this run hasn't written holds nothing of its in the cache: it is read as it is.
ssize_t ReadMedium(ImageFile& image, void* buffer, size_t bytes, off_t offset, bool fromMedium) {
  const int fd = static_cast<int>(image.handle);
  if (!fromMedium || (!image.blockDevice && !image.written))
    return pread(fd, buffer, bytes, offset);
  if (image.directHandle >= 0) {
    const ssize_t done = image.blockDevice || image.unsynced
                             ? ReadDirect(image, buffer, bytes, offset)
                             : ReadAhead(image, buffer, bytes, offset);
    if (done >= 0 || errno != EINVAL) return done;
    close(static_cast<int>(image.directHandle));
    image.directHandle = -1;
  }
  // Flushing a device's buffers drops them too, where the host lets us.
  if (!image.blockDevice || ioctl(fd, BLKFLSBUF, 0) != 0)
    posix_fadvise(fd, offset, static_cast<off_t>(bytes), POSIX_FADV_DONTNEED);
  return pread(fd, buffer, bytes, offset);
}

}  // namespace

uint8_t TransferImageFile(ImageFile& image, uint64_t offset, void* buffer, size_t bytes,
                          bool writing, bool fromMedium) {
  const int fd = static_cast<int>(image.handle);
  ssize_t done = writing ? pwrite(fd, buffer, bytes, static_cast<off_t>(offset))
                         : ReadMedium(image, buffer, bytes, static_cast<off_t>(offset), fromMedium);
  const int error = errno;
  if (writing && done > 0) image.unsynced = image.written = true;
  if (writing) Written(image, done > 0 ? static_cast<size_t>(done) : 0);
  if (done < 0) return StatusForError(error, writing);
  if (static_cast<size_t>(done) != bytes) return kDisketteSectorNotFound;
  return kDisketteOk;
}

// Only the data needs to get there: the image keeps its size, and its times don't matter.
bool SyncImageFile(ImageFile& image) {
  if (image.writeProtected || image.handle < 0 || !image.unsynced) return true;
  if (fdatasync(static_cast<int>(image.handle)) != 0 && errno != EINVAL)
    return false;  // EINVAL: nothing to sync
  image.unsynced = false;
  return true;
}

void CloseImageFile(ImageFile& image) {
  if (image.directHandle >= 0) close(static_cast<int>(image.directHandle));
  image.directHandle = -1;
  image.state.reset();
  if (image.handle < 0) return;
  SyncImageFile(image);
  close(static_cast<int>(image.handle));
  image.handle = -1;
}

bool SameImageFile(const ImageFile& a, const ImageFile& b) {
  return a.volume == b.volume && a.index == b.index;
}

std::string ImageFileName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash + 1 < path.size()) return path.substr(slash + 1);
  return path;
}

PathKind ExaminePath(const std::string& path, uint64_t& bytes, std::string& reason) {
  struct stat info;
  bytes = 0;
  if (stat(path.c_str(), &info) != 0) {
    const int error = errno;
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (error == ENOENT && length >= 0) {
      reason = ImageFaultText(ImageFault::kDanglingLink,
                              std::string(target, static_cast<size_t>(length)));
      return PathKind::kUnknown;
    }
    if (error == ENOENT) return PathKind::kMissing;
    reason = ImageFaultText(ImageFault::kCantExamine, std::strerror(error));
    return PathKind::kUnknown;
  }
  if (S_ISDIR(info.st_mode)) return PathKind::kDirectory;
  if (!S_ISREG(info.st_mode)) return PathKind::kOther;
  bytes = static_cast<uint64_t>(info.st_size);
  return PathKind::kFile;
}

bool CreateBlankImageFile(const std::string& path, uint64_t bytes, ImageFile& image,
                          std::string& reason) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  image = ImageFile{};
  image.handle = fd;
  struct stat info;
  bool made = fstat(fd, &info) == 0;
  if (made) Identify(fd, info, image);
  if (made && !Hold(fd)) {
    reason = ImageFaultText(ImageFault::kInUse).substr(1);
    made = false;
  } else if (!made || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    reason = std::strerror(errno);
    made = false;
  }
  if (!made) {
    RemoveImageFile(path, image);
    return false;
  }
  image.directHandle = open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  image.bytes = bytes;
  return true;
}

void RemoveImageFile(const std::string& path, ImageFile& image) {
  struct stat named, held;
  if (image.handle >= 0 && stat(path.c_str(), &named) == 0 &&
      fstat(static_cast<int>(image.handle), &held) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino)
    unlink(path.c_str());
  image.unsynced = false;  // nothing of it is to be kept
  CloseImageFile(image);
}

}  // namespace pc::host
