// Diskette images in a web page: each image is a byte array the page's script holds under a
// name (the page's image store, Module.disktwinStore), read and written there in place. Nothing
// reaches a file system; what the user takes away is what the page lets them download.
#include "pc/host/model/disk/image_file.h"

#include <emscripten.h>

#include "pc/diskette_bios.h"

// The store's side of each call. An image is found by its name (its "path"); its handle is
// its index in the store, which never reuses one.

// The handle of the image named `path`, its length and whether it is held write-protected;
// -1 when the store has none of that name.
EM_JS(int, PageImageFind, (const char* path, double* bytes, int* readOnly), {
  const image = Module.disktwinStore.find(UTF8ToString(path));
  if (!image) return -1;
  HEAPF64[bytes >> 3] = image.bytes.length;
  HEAP32[readOnly >> 2] = image.readOnly ? 1 : 0;
  return image.handle;
});

// Copies `bytes` bytes between the image and the buffer; false when they run past its end.
EM_JS(int, PageImageTransfer, (int handle, double offset, void* buffer, int bytes, int writing), {
  const image = Module.disktwinStore.byHandle(handle);
  if (!image || offset + bytes > image.bytes.length) return 0;
  if (writing) {
    image.bytes.set(HEAPU8.subarray(buffer, buffer + bytes), offset);
  } else {
    HEAPU8.set(image.bytes.subarray(offset, offset + bytes), buffer);
  }
  return 1;
});

// A new image of `bytes` zero bytes named `path`: its handle, or -1 when the name is taken.
EM_JS(int, PageImageCreate, (const char* path, double bytes),
      { return Module.disktwinStore.create(UTF8ToString(path), bytes); });

// The image named `path` goes from the store, if it is still the one of `handle`.
EM_JS(void, PageImageRemove, (const char* path, int handle),
      { Module.disktwinStore.remove(UTF8ToString(path), handle); });

namespace pc::host {

bool OpenImageFile(const std::string& path, bool readOnly, ImageFile& image, std::string& reason) {
  double bytes = 0;
  int heldReadOnly = 0;
  const int handle = PageImageFind(path.c_str(), &bytes, &heldReadOnly);
  if (handle < 0) {
    reason = ImageFaultText(ImageFault::kMissing);
    return false;
  }
  image.handle = handle;
  image.bytes = static_cast<uint64_t>(bytes);
  image.writeProtected = readOnly || heldReadOnly != 0;
  image.volume = 1;
  image.index = static_cast<uint64_t>(handle);
  return true;
}

// The store is the medium, and no cache stands before it (`fromMedium` changes nothing).
uint8_t TransferImageFile(ImageFile& image, uint64_t offset, void* buffer, size_t bytes,
                          bool writing, bool /*fromMedium*/) {
  if (image.handle < 0) return kDisketteNotReady;
  if (PageImageTransfer(static_cast<int>(image.handle), static_cast<double>(offset), buffer,
                        static_cast<int>(bytes), writing ? 1 : 0) == 0)
    return kDisketteSectorNotFound;
  return kDisketteOk;
}

// The store is the medium: a write is there once it is done.
bool SyncImageFile(ImageFile& /*image*/) {
  return true;
}

void CloseImageFile(ImageFile& image) {
  image.handle = -1;
}

bool SameImageFile(const ImageFile& a, const ImageFile& b) {
  return a.volume == b.volume && a.index == b.index;
}

PathKind ExaminePath(const std::string& path, uint64_t& bytes, std::string& /*reason*/) {
  double length = 0;
  int readOnly = 0;
  bytes = 0;
  if (PageImageFind(path.c_str(), &length, &readOnly) < 0) return PathKind::kMissing;
  bytes = static_cast<uint64_t>(length);
  return PathKind::kFile;
}

bool CreateBlankImageFile(const std::string& path, uint64_t bytes, ImageFile& image,
                          std::string& reason) {
  const int handle = PageImageCreate(path.c_str(), static_cast<double>(bytes));
  if (handle < 0) {
    reason = "the page already holds an image of that name";
    return false;
  }
  image = ImageFile{};
  image.handle = handle;
  image.bytes = bytes;
  image.volume = 1;
  image.index = static_cast<uint64_t>(handle);
  return true;
}

void RemoveImageFile(const std::string& path, ImageFile& image) {
  if (image.handle >= 0) PageImageRemove(path.c_str(), static_cast<int>(image.handle));
  CloseImageFile(image);
}

std::string ImageFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash + 1 < path.size()) return path.substr(slash + 1);
  return path;
}

}  // namespace pc::host
