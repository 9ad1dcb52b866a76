// The host's file or device behind a diskette drive: opened and measured, read and written at
// offsets, flushed and closed. Each host system has its own (posix/, windows/).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

namespace pc::host {

// What a host keeps of an open image besides its handles (each host that keeps any defines
// it).
struct ImageFileState;

struct ImageFile {
  intptr_t handle = -1;         // the host's file descriptor or handle; -1 when closed
  uint64_t bytes = 0;           // the length of the file, or what the device holds
  bool writeProtected = false;  // opened for reading only
  bool blockDevice = false;     // a real drive, or a device standing in for one
  bool unsynced = false;        // written since the last flush
  bool written = false;         // written since it was opened: reads then come from the medium
  // With `index`, the same for every name of one diskette: one file under other names, and
  // on Linux a loop device and the file behind it.
  uint64_t volume = 0;
  uint64_t index = 0;
  // The file or device opened once more for reads that pass the host's cache by, so that what
  // is read comes from the medium, not from what was written a moment ago; -1 if none.
  intptr_t directHandle = -1;
  // Shared by the copies of one open image.
  std::shared_ptr<ImageFileState> state;
  // Set when OpenImageFile refused because another program holds the image for writing
  // (`volume` and `index` then tell which diskette it is).
  bool busy = false;
};

// Opens `path` for reading and writing (for reading only when `readOnly`, or when the host
// refuses writing) and measures it; false with `reason`, which completes a sentence that
// names the image ("... does not exist"). An image opened for writing is held against other
// programs that would write it (an advisory lock on POSIX, a share mode on Windows) until it
// is closed; one that another program holds is refused with `busy` set. A FIFO, a socket or a
// character device is refused without waiting for anything.
bool OpenImageFile(const std::string& path, bool readOnly, ImageFile& image, std::string& reason);

// Reads or writes `bytes` at `offset`; the BIOS diskette status the outcome stands for. What a
// read gives of a device, or of a file written since it was opened, comes from its medium
// unless `fromMedium` is false (then the host's cache may give it).
uint8_t TransferImageFile(ImageFile& image, uint64_t offset, void* buffer, size_t bytes,
                          bool writing, bool fromMedium = true);

// Puts what was written on the file or device; false when the host says it failed.
bool SyncImageFile(ImageFile& image);
void CloseImageFile(ImageFile& image);

bool SameImageFile(const ImageFile& a, const ImageFile& b);

// What a path names before anything opens it: nothing yet, a folder, an image file (with its
// length) or something else (a device); kUnknown, with `reason` completing a sentence that names
// the path, when the host can't tell.
enum class PathKind { kMissing, kDirectory, kFile, kOther, kUnknown };
PathKind ExaminePath(const std::string& path, uint64_t& bytes, std::string& reason);

// Makes a new file of `bytes` zero bytes where nothing is and opens it as OpenImageFile does,
// held from the moment it exists; false with the host's reason (nothing is left behind then).
bool CreateBlankImageFile(const std::string& path, uint64_t bytes, ImageFile& image,
                          std::string& reason);
// Removes the file `path` while `image` still holds it open, and only while `path` still names
// that file; then closes it.
void RemoveImageFile(const std::string& path, ImageFile& image);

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
  kFifo,
  kSocket,
  kCharacterDevice,
  kDanglingLink,  // `detail`: what the link names
  kCantExamine,
  kCantMeasure,
  kCantRead,
  kInputOutputError,  // a read that failed on the medium
  kCantLock,
  kInUse,  // held for writing by another program
};
std::string ImageFaultText(ImageFault fault, const std::string& detail = "");

}  // namespace pc::host
