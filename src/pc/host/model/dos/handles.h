// DOS file handles over the FAT12 volumes: open, create, read, write, length, set length,
// close. Every call answers a DOS error code, 0 on success.
#pragma once
#include <stdint.h>

namespace pc::host::dos {

constexpr int kFirstHandle = 5;  // 0-4 are the standard devices
constexpr int kMaxOpenFiles = 15;

enum class OpenMode {
  kRead,    // an existing file, for reading
  kCreate,  // create, or truncate an existing file, for writing
  kAppend,  // an existing file for writing at its end, or a new one
};

int OpenHandle(const char* path, OpenMode mode, int& handle);
int ReadHandle(int handle, void* buffer, uint32_t bytes, uint32_t& done);
// Writes and commits: data, FAT and directory entry are on the diskette when it returns.
// A full diskette writes what fits and answers kDosDiskFull.
int WriteHandle(int handle, const void* buffer, uint32_t bytes, uint32_t& done);
int HandleLength(int handle, uint32_t& length);
int SetHandleLength(int handle, uint32_t length);
// Commits a file open for writing (its data, FAT and directory entry written; on a real drive
// flushed to the diskette as well); the handle is free afterwards even when that fails.
int CloseHandle(int handle);

void ForgetHandles();

}  // namespace pc::host::dos
