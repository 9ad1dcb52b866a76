// The buffered file library over DOS file services.
#pragma once
#include <stdint.h>

#include "pc/memory_block.h"

namespace pc {

struct File;  // an open stream

// Modes: "r" (text: CR LF read as LF, Ctrl-Z ends the file), "rb", "wb" (create or
// truncate), "ab" (append). Paths: "D:NAME" or "D:DIR\NAME". Null when it fails. A device's
// name (NUL, CON, ...) or a name with '?' or '*' names no file: kDosFileNotFound (in a
// directory on the way, kDosPathNotFound).
File* FileOpen(const char* path, const char* mode);

// Reads up to size - 1 characters, stopping after a line feed; zero-terminates.
// Returns buffer, or null at the end of the file or on a failure with nothing read;
// FileError tells the two apart.
char* FileGetLine(char* buffer, int size, File* stream);

// Item transfers with the program's own memory; return the number of whole items moved.
uint32_t FileRead(void* buffer, uint32_t itemSize, uint32_t itemCount, File* stream);
uint32_t FileWrite(const void* buffer, uint32_t itemSize, uint32_t itemCount, File* stream);

// The same with a large block (pc/memory_block.h), from `offset` bytes into it; the items lie
// within the block.
uint32_t FileReadBlock(MemoryBlock* block, uint32_t offset, uint32_t itemSize, uint32_t itemCount,
                       File* stream);
uint32_t FileWriteBlock(const MemoryBlock* block, uint32_t offset, uint32_t itemSize,
                        uint32_t itemCount, File* stream);

// Nonzero once a transfer on the stream has failed, as opposed to reaching the end of the
// file (as ferror): a short read or a null line read is an end only while this is 0.
int FileError(File* stream);

// Writes what is buffered and updates the directory entry. 0, or -1 on failure.
int FileClose(File* stream);

// The DOS handle of an open stream.
int FileHandle(File* stream);

// Length of the open file in bytes, or -1.
int32_t FileLength(int handle);

// Makes the open file exactly `length` bytes long (longer or shorter). 0, or -1.
int FileSetLength(int handle, int32_t length);

// DOS error code of the last failed call.
int FileLastError();

// DOS error codes.
constexpr int kDosOk = 0;
constexpr int kDosInvalidFunction = 1;
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosInvalidHandle = 6;
constexpr int kDosInsufficientMemory = 8;
constexpr int kDosInvalidAccessCode = 12;
constexpr int kDosInvalidDrive = 15;
constexpr int kDosWriteProtected = 19;
constexpr int kDosNotReady = 21;
constexpr int kDosCrcError = 23;
constexpr int kDosSeekError = 25;
constexpr int kDosSectorNotFound = 27;
constexpr int kDosWriteFault = 29;
constexpr int kDosReadFault = 30;
constexpr int kDosGeneralFailure = 31;
constexpr int kDosInvalidDiskChange = 34;  // the diskette changed under an open file
constexpr int kDosDiskFull = 39;           // (set by the library: DOS reports a short write)
constexpr int kDosFileExists = 80;
constexpr int kDosFailOnCriticalError = 83;  // the critical-error handler answered Fail

}  // namespace pc
