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

// Fills copyFiles from DISKTWIN.DFN on the drive. False when the file can't be opened.
bool ReadDefinitionFile(int drive);
