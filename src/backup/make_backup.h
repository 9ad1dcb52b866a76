// Make Backup.
#pragma once
#include <stdint.h>

#include "screen/keyboard.h"

KeyCode MakeBackup();

// Puts the path of a listed file on the drive, "%c:%s", into backupPath.
void BuildBackupPath(int drive, const char* name);

// How one file moves: itemCount items of itemSize bytes, itemCount below 65537.
struct TransferSplit {
  uint32_t itemSize;
  uint32_t itemCount;
};
TransferSplit SplitTransfer(int32_t size);
