// Make Backup.
#pragma once
#include <stdint.h>

#include "screen/keyboard.h"

KeyCode MakeBackup();

// Entry i's path on the drive, put into backupPath and shown with `format` (holding one "%s")
// on the entry's progress line in the file-list box; with no `format` the line stays as it is.
void ShowProgress(int i, int drive, const char* format);

// How one file moves: itemCount items of itemSize bytes, itemCount below 65537.
struct TransferSplit {
  uint32_t itemSize;
  uint32_t itemCount;
};
TransferSplit SplitTransfer(int32_t size);
