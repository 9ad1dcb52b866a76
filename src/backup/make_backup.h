// Make Backup.
#pragma once
#include <stdint.h>

#include "screen/keyboard.h"

KeyCode MakeBackup();

// How one file moves: itemCount items of itemSize bytes, itemCount below 65537.
struct TransferSplit {
  uint32_t itemSize;
  uint32_t itemCount;
};
TransferSplit SplitTransfer(int32_t size);
