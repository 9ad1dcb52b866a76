// The definition file: the list of files a backup holds.
#pragma once
#include <stdint.h>

#include "pc/file.h"
#include "pc/memory_block.h"

constexpr int kMaxCopyFiles = 18;
constexpr int kCopyFileNameSize = 15;

struct CopyFile {
  char name[kCopyFileNameSize];
  int32_t size;
  pc::MemoryBlock* data;
  pc::File* stream;
};

extern CopyFile copyFiles[kMaxCopyFiles];
extern int16_t copyFileCount;

// The one path buffer of a backup run: drive letter, colon, a name of up to 14 characters and
// the terminating zero. It holds the definition file's path, then each source and destination
// path in turn; a failure box shows what it holds at that moment.
constexpr int kBackupPathSize = 17;
extern char backupPath[kBackupPathSize];

// What reading the definition file came to.
constexpr int16_t kListRead = 0;        // copyFiles filled, with no entry or more
constexpr int16_t kListNotFound = 1;    // there is no such file, or it can't be opened
constexpr int16_t kListUnreadable = 2;  // a transfer failed while it was opened or read

// Fills copyFiles from DISKTWIN.DFN on the drive. Unless the list was read, copyFileCount is 0.
int16_t ReadDefinitionFile(int drive);

// True when the DOS error of a failed call stands for a diskette transfer that failed (a
// critical error: not ready, CRC, seek, sector not found, a read or write fault, a general
// failure, a changed diskette), not for a file that isn't there or can't be opened.
bool TransferFailed(int dosError);
