// The definition file: the list of files a backup holds.
#pragma once
#include <stdint.h>

#include "pc/file.h"

constexpr int kMaxCopyFiles = 18;
constexpr int kCopyFileNameSize = 15;

struct CopyFile {
  char name[kCopyFileNameSize];
  int32_t size;
  void* data;
  pc::File* stream;
};

extern CopyFile copyFiles[kMaxCopyFiles];
extern int16_t copyFileCount;

// The one path buffer of a backup run: drive letter, colon, a name of up to 14 characters and
// the terminating zero. It holds the definition file's path, then each source and destination
// path in turn; a failure box shows what it holds at that moment.
constexpr int kBackupPathSize = 17;
extern char backupPath[kBackupPathSize];

// Fills copyFiles from DISKTWIN.DFN on the drive. False when the file can't be opened.
bool ReadDefinitionFile(int drive);
