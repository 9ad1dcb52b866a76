// The definition file: one file name per line, at most 18 reads of at most 14 characters.
#include "backup/definition.h"

#include <stdio.h>
#include <string.h>

CopyFile copyFiles[kMaxCopyFiles];
int16_t copyFileCount;
char backupPath[kBackupPathSize];

namespace {

// A piece is taken when its first byte is a digit, a letter or one of the signs between them.
bool StartsName(char ch) {
  return ch >= '0' && ch <= 'z';
}
// The name runs on over these bytes: the point, the slash, the digits, the letters and the signs.
bool InName(char ch) {
  return ch >= '.' && ch <= 'z';
}

}  // namespace

bool TransferFailed(int dosError) {
  return (dosError >= pc::kDosWriteProtected && dosError <= pc::kDosGeneralFailure) ||
         dosError == pc::kDosInvalidDiskChange || dosError == pc::kDosFailOnCriticalError;
}

int16_t ReadDefinitionFile(int drive) {
  copyFileCount = 0;
  snprintf(backupPath, sizeof backupPath, "%c:DISKTWIN.DFN", 'A' + drive);
  pc::File* list = pc::FileOpen(backupPath, "r");
  // A directory that can't be searched is no proof that the file isn't there.
  if (list == nullptr) return TransferFailed(pc::FileLastError()) ? kListUnreadable : kListNotFound;

  char piece[kCopyFileNameSize];
  for (int read = 0; read < kMaxCopyFiles; ++read) {
    // The reading stops at the end of the file or at a failure; a piece cut short by a failure
    // is no name.
    if (pc::FileGetLine(piece, sizeof piece, list) == nullptr || pc::FileError(list)) break;
    if (!StartsName(piece[0])) continue;
    CopyFile& entry = copyFiles[copyFileCount];
    memset(entry.name, 0, sizeof entry.name);
    for (int i = 0; i < kCopyFileNameSize - 1 && InName(piece[i]); ++i) entry.name[i] = piece[i];
    ++copyFileCount;
  }
  const bool failed = pc::FileError(list) != 0;
  if (pc::FileClose(list) != 0 || failed) {
    // Part of a list is not the list: nothing of it stands.
    copyFileCount = 0;
    return kListUnreadable;
  }
  return kListRead;
}
