// The progress lines of the file-list box, which reading, writing and reading back share.
#pragma once

// Entry i's path on the drive, put into backupPath and shown with `format` (holding one "%s")
// on the entry's progress line in the file-list box; with no `format` the line stays as it is.
void ShowProgress(int i, int drive, const char* format);
