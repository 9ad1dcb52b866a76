// The host's file or device behind a diskette drive: opened and measured, read and written at
// offsets, flushed and closed. Each host system has its own (posix/, windows/).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace pc::host {

struct ImageFile {
  intptr_t handle = -1;         // the host's file descriptor or handle; -1 when closed
  uint64_t bytes = 0;           // the length of the file, or what the device holds
  bool writeProtected = false;  // opened for reading only
  bool blockDevice = false;     // a real drive, or a device standing in for one
  bool unsynced = false;        // written since the last flush
  uint64_t volume = 0;          // with `index`, the same for two opens of one file
  uint64_t index = 0;
  // A device opened once more for reads that pass the host's cache by, so that what is read
  // comes from the medium, not from what was written a moment ago; -1 if none.
  intptr_t directHandle = -1;
};

// Opens `path` for reading and writing (for reading only when `readOnly`, or when the host
// refuses writing) and measures it; false with `reason`, which completes a sentence that
// names the image ("... does not exist").
bool OpenImageFile(const std::string& path, bool readOnly, ImageFile& image, std::string& reason);

// Reads or writes `bytes` at `offset`; the BIOS diskette status the outcome stands for. What a
// read gives of a device comes from its medium.
uint8_t TransferImageFile(ImageFile& image, uint64_t offset, void* buffer, size_t bytes,
                          bool writing);

// Puts what was written on the file or device; false when the host says it failed.
bool SyncImageFile(ImageFile& image);
void CloseImageFile(ImageFile& image);

bool SameImageFile(const ImageFile& a, const ImageFile& b);

// What a path names before anything opens it: nothing yet, a folder, an image file (with its
// length) or something else (a device); kUnknown, with `reason` completing a sentence that names
// the path, when the host can't tell.
enum class PathKind { kMissing, kDirectory, kFile, kOther, kUnknown };
PathKind ExaminePath(const std::string& path, uint64_t& bytes, std::string& reason);

// Makes a new file of `bytes` zero bytes where nothing is; false with the host's reason.
bool CreateBlankImageFile(const std::string& path, uint64_t bytes, std::string& reason);
void RemoveImageFile(const std::string& path);

// The name of the file without the folders before it.
std::string ImageFileName(const std::string& path);

// Why an image can't be used, the same on every host: the end of the sentence that names the
// image (" does not exist"). `detail` gives the host's own words where there are none here.
enum class ImageFault {
  kMissing,
  kDirectory,
  kNoAccess,
  kCantOpen,
  kNotAFile,  // neither a file nor a device that holds a diskette
  kCantExamine,
  kCantMeasure,
  kCantRead,
  kInputOutputError,  // a read that failed on the medium
  kCantLock,
};
std::string ImageFaultText(ImageFault fault, const std::string& detail = "");

}  // namespace pc::host
