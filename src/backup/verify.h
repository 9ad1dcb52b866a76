// Reading a backup back before it is called a success.
#pragma once
#include <stdint.h>

// What reading the destination back came to.
constexpr int16_t kBackupVerified = 0;
constexpr int16_t kBootSectorNotVerified = 1;  // unreadable, or not what was written
constexpr int16_t kVolumeNotVerified = 2;      // a FAT, the root directory or a stray cluster
constexpr int16_t kFileNotVerified = 3;        // backupPath holds the file's destination path

// Reads the destination diskette back through the diskette BIOS, as a machine that has never
// seen it would: the boot sector against bootSectorBuffer, both FAT copies and the root
// directory where that boot sector puts them, and every listed file's directory entry, cluster
// chain and bytes against its block; no cluster may be taken beyond the listed files' chains.
// A backup that doesn't pass is read once more, whole, before it fails. Each file's progress
// line is shown in the file-list box, once. The blocks are only read.
int16_t VerifyBackup();
