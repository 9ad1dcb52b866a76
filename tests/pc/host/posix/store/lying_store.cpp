// A store that lies: a FUSE file system of one file, disk.img, kept in a backing image file,
// that takes every write but can be told to fail its flushes, to show some bytes other than
// those written, or to give one sector's old bytes at the first read after it was written.
// Every open is direct I/O, so that each read and write reaches it, past the page cache.
//
//   lying_store MOUNTPOINT BACKING [--fail-fsync] [--patch OFFSET=BYTE]... [--stale SECTOR]
//               [FUSE options such as -f]
//
// OFFSET and BYTE as C numbers (0x2600, 0x22). Unmount with fusermount3 -u MOUNTPOINT.
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr char kName[] = "/disk.img";
constexpr off_t kSector = 512;

struct Store {
  int backing = -1;
  bool failFsync = false;
  std::map<off_t, unsigned char> patches;  // what reads show at these offsets
  off_t staleSector = -1;
  bool staleDue = false;  // the next read of the stale sector gives `staleBytes`
  std::vector<unsigned char> staleBytes;
  std::mutex lock;
};

Store store;

int GetAttributes(const char* path, struct stat* info, fuse_file_info*) {
  std::memset(info, 0, sizeof *info);
  if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, kName) != 0) return -ENOENT;
  struct stat backing;
  if (fstat(store.backing, &backing) != 0) return -errno;
  info->st_mode = S_IFREG | 0644;
  info->st_nlink = 1;
  info->st_size = backing.st_size;
  return 0;
}

int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, kName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  if (std::strcmp(path, kName) != 0) return -ENOENT;
  file->direct_io = 1;
  return 0;
}

int Read(const char*, char* buffer, size_t bytes, off_t offset, fuse_file_info*) {
  std::lock_guard<std::mutex> hold(store.lock);
  const ssize_t done = pread(store.backing, buffer, bytes, offset);
  if (done < 0) return -errno;
  for (const auto& [at, value] : store.patches)
    if (at >= offset && at < offset + done) buffer[at - offset] = static_cast<char>(value);
  const off_t stale = store.staleSector * kSector;
  if (store.staleDue && stale >= offset && stale + kSector <= offset + done) {
    std::memcpy(buffer + (stale - offset), store.staleBytes.data(), kSector);
    store.staleDue = false;
    std::fprintf(stderr, "stale read of sector %lld served\n",
                 static_cast<long long>(store.staleSector));
  }
  return static_cast<int>(done);
}

int Write(const char*, const char* buffer, size_t bytes, off_t offset, fuse_file_info*) {
  std::lock_guard<std::mutex> hold(store.lock);
  const off_t stale = store.staleSector * kSector;
  if (stale >= offset && stale < offset + static_cast<off_t>(bytes) && !store.staleDue) {
    store.staleBytes.assign(kSector, 0);
    if (pread(store.backing, store.staleBytes.data(), kSector, stale) < 0) return -errno;
    store.staleDue = true;
  }
  const ssize_t done = pwrite(store.backing, buffer, bytes, offset);
  return done < 0 ? -errno : static_cast<int>(done);
}

int Fsync(const char*, int, fuse_file_info*) {
  if (store.failFsync) return -EIO;
  return fsync(store.backing) == 0 ? 0 : -errno;
}

int Truncate(const char* path, off_t, fuse_file_info*) {
  return std::strcmp(path, kName) == 0 ? -EPERM : -ENOENT;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: lying_store MOUNTPOINT BACKING [--fail-fsync] [--patch OFFSET=BYTE]... "
               "[--stale SECTOR] [FUSE options]\n");
  std::exit(64);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Usage();
  store.backing = open(argv[2], O_RDWR | O_CLOEXEC);
  if (store.backing < 0) {
    std::perror(argv[2]);
    return 66;
  }
  std::vector<char*> fuseArgs = {argv[0], argv[1]};
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--fail-fsync") {
      store.failFsync = true;
    } else if (arg == "--patch" && i + 1 < argc) {
      const std::string value = argv[++i];
      const size_t equals = value.find('=');
      if (equals == std::string::npos) Usage();
      store.patches[std::strtoll(value.c_str(), nullptr, 0)] =
          static_cast<unsigned char>(std::strtoul(value.c_str() + equals + 1, nullptr, 0));
    } else if (arg == "--stale" && i + 1 < argc) {
      store.staleSector = std::strtoll(argv[++i], nullptr, 0);
    } else {
      fuseArgs.push_back(argv[i]);
    }
  }
  fuse_operations operations = {};
  operations.getattr = GetAttributes;
  operations.readdir = ReadDirectory;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.fsync = Fsync;
  operations.truncate = Truncate;
  return fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &operations, nullptr);
}
