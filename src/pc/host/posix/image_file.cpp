// Diskette images and block devices on a POSIX host (Linux): file descriptors, pread and
// pwrite, fdatasync.
#include "pc/host/model/disk/image_file.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

}  // namespace

bool OpenImageFile(const std::string& path, bool readOnly, ImageFile& image, std::string& reason) {
  image.writeProtected = readOnly;
  int fd = -1;
  if (!readOnly) fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && (readOnly || errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
  image.volume = info.st_dev;
  image.index = info.st_ino;
  uint64_t bytes = 0;
  if (S_ISREG(info.st_mode)) {
    bytes = static_cast<uint64_t>(info.st_size);
  } else if (S_ISBLK(info.st_mode)) {
    image.blockDevice = true;
    image.volume = info.st_rdev;
    image.index = 0;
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
    image.directHandle = open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  } else {
    reason = ImageFaultText(S_ISDIR(info.st_mode) ? ImageFault::kDirectory : ImageFault::kNotAFile);
    return false;
  }
  uint8_t probe[kSectorSize];
  if (pread(fd, probe, sizeof probe, 0) < 0) {
    reason = errno == EIO ? ImageFaultText(ImageFault::kInputOutputError)
                          : ImageFaultText(ImageFault::kCantRead, std::strerror(errno));
    return false;
  }
  image.bytes = bytes;
  return true;
}

namespace {

// Reads a device through its descriptor for direct I/O, in a buffer aligned as it wants. Where
// the device takes no direct I/O, what was written is flushed and the device's buffers dropped
// before an ordinary read.
ssize_t ReadMedium(ImageFile& image, void* buffer, size_t bytes, off_t offset) {
  const int fd = static_cast<int>(image.handle);
  if (image.directHandle >= 0) {
    constexpr size_t kAlignment = 4096;
    void* aligned = nullptr;
    const size_t room = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    if (posix_memalign(&aligned, kAlignment, room) == 0) {
      const ssize_t done = pread(static_cast<int>(image.directHandle), aligned, bytes, offset);
      const int error = errno;
      if (done > 0) std::memcpy(buffer, aligned, static_cast<size_t>(done));
      std::free(aligned);
      if (done >= 0 || error != EINVAL) {
        errno = error;
        return done;
      }
    }
    close(static_cast<int>(image.directHandle));
    image.directHandle = -1;
  }
  if (image.blockDevice) {
    // Flushing the device's buffers drops them too, where the host lets us.
    if (!image.writeProtected) fdatasync(fd);
    if (ioctl(fd, BLKFLSBUF, 0) != 0)
      posix_fadvise(fd, offset, static_cast<off_t>(bytes), POSIX_FADV_DONTNEED);
  }
  return pread(fd, buffer, bytes, offset);
}

}  // namespace

uint8_t TransferImageFile(ImageFile& image, uint64_t offset, void* buffer, size_t bytes,
                          bool writing) {
  const int fd = static_cast<int>(image.handle);
  ssize_t done = writing ? pwrite(fd, buffer, bytes, static_cast<off_t>(offset))
                         : ReadMedium(image, buffer, bytes, static_cast<off_t>(offset));
  if (writing && done > 0) image.unsynced = true;
  if (done < 0) return StatusForError(errno, writing);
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
    if (errno == ENOENT) return PathKind::kMissing;
    reason = ImageFaultText(ImageFault::kCantExamine, std::strerror(errno));
    return PathKind::kUnknown;
  }
  if (S_ISDIR(info.st_mode)) return PathKind::kDirectory;
  if (!S_ISREG(info.st_mode)) return PathKind::kOther;
  bytes = static_cast<uint64_t>(info.st_size);
  return PathKind::kFile;
}

bool CreateBlankImageFile(const std::string& path, uint64_t bytes, std::string& reason) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  const bool sized = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
  if (!sized) reason = std::strerror(errno);
  const bool closed = close(fd) == 0;
  if (!closed && sized) reason = std::strerror(errno);
  if (!sized || !closed) unlink(path.c_str());
  return sized && closed;
}

void RemoveImageFile(const std::string& path) {
  unlink(path.c_str());
}

}  // namespace pc::host
