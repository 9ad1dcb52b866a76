// The progress lines of the file-list box.
#include "backup/progress.h"

#include <stdio.h>

#include "backup/definition.h"
#include "screen/format.h"

void ShowProgress(int i, int drive, const char* format) {
  // A name holds at most 14 characters, so the path always fits the buffer.
  snprintf(backupPath, sizeof backupPath, "%c:%.14s", 'A' + drive, copyFiles[i].name);
  if (format != nullptr) PrintAt(5 + i, 30, format, backupPath);
}
