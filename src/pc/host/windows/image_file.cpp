// Diskette images and drives on Windows: files through the Win32 file API, and the volume of
// a removable drive ("A:" or "\\.\A:"), locked and dismounted for the run, measured by its
// geometry or else by its length, read and written in whole sectors from aligned buffers.
#include "pc/host/model/disk/image_file.h"

#include <malloc.h>
#include <windows.h>
#include <winioctl.h>

#include <cctype>
#include <cstring>

#include "pc/diskette_bios.h"
#include "pc/host/model/disk/media.h"
#include "pc/host/windows/wide.h"

namespace pc::host {
namespace {

// Transfers on a volume go through a buffer aligned for any device.
constexpr size_t kDeviceAlignment = 4096;

HANDLE Handle(const ImageFile& image) {
  return reinterpret_cast<HANDLE>(image.handle);
}

// "A:" and "\\.\A:" name the volume of a drive; anything else is a file.
bool VolumePath(const std::string& path, std::string& volume) {
  std::string letter;
  if (path.size() == 2 && path[1] == ':')
    letter = path;
  else if (path.size() == 6 && path.compare(0, 4, "\\\\.\\") == 0 && path[5] == ':')
    letter = path.substr(4);
  else
    return false;
  if (!std::isalpha(static_cast<unsigned char>(letter[0]))) return false;
  volume = "\\\\.\\" + letter;
  return true;
}

uint8_t StatusForError(DWORD error, bool writing) {
  switch (error) {
    case ERROR_WRITE_PROTECT:
    case ERROR_ACCESS_DENIED:
      return writing ? kDisketteWriteProtected : kDisketteControllerFailure;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_MEDIA_CHANGED:
      return kDisketteNotReady;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
      return kDisketteCrcError;
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_HANDLE_EOF:
    case ERROR_DISK_FULL:
      return kDisketteSectorNotFound;
    default:
      return kDisketteControllerFailure;
  }
}

// The bytes a drive's diskette holds: by its geometry, or where the drive has none to give,
// by the length of the volume.
bool MeasureVolume(HANDLE handle, uint64_t& bytes) {
  DISK_GEOMETRY geometry;
  DWORD returned = 0;
  if (DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                      &returned, nullptr)) {
    bytes = static_cast<uint64_t>(geometry.Cylinders.QuadPart) * geometry.TracksPerCylinder *
            geometry.SectorsPerTrack * geometry.BytesPerSector;
    return true;
  }
  GET_LENGTH_INFORMATION length;
  if (DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                      &returned, nullptr)) {
    bytes = static_cast<uint64_t>(length.Length.QuadPart);
    return true;
  }
  LARGE_INTEGER size;
  if (GetFileSizeEx(handle, &size)) {
    bytes = static_cast<uint64_t>(size.QuadPart);
    return true;
  }
  LARGE_INTEGER zero = {}, end = {};
  if (!SetFilePointerEx(handle, zero, &end, FILE_END)) return false;
  bytes = static_cast<uint64_t>(end.QuadPart);
  return true;
}

bool TransferAt(HANDLE handle, uint64_t offset, void* buffer, DWORD bytes, bool writing,
                DWORD& done) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  done = 0;
  return writing ? WriteFile(handle, buffer, bytes, &done, &at)
                 : ReadFile(handle, buffer, bytes, &done, &at);
}

// Which file an open handle is: the same for every name of it.
void Identify(const BY_HANDLE_FILE_INFORMATION& info, ImageFile& image) {
  image.volume = info.dwVolumeSerialNumber;
  image.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Why a file can't be opened, as every host tells it.
std::string OpenFaultText(const std::wstring& name, DWORD error) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ImageFaultText(ImageFault::kDirectory);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return ImageFaultText(ImageFault::kMissing);
  if (error == ERROR_ACCESS_DENIED) return ImageFaultText(ImageFault::kNoAccess);
  return ImageFaultText(ImageFault::kCantOpen, ErrorText(error));
}

}  // namespace

bool OpenImageFile(const std::string& path, bool readOnly, ImageFile& image, std::string& reason) {
  std::string volume;
  const bool isVolume = VolumePath(path, volume);
  const std::wstring name = isVolume ? Wide(volume) : WidePath(path);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD flags = isVolume ? FILE_FLAG_NO_BUFFERING : FILE_ATTRIBUTE_NORMAL;
  image.writeProtected = readOnly;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  if (!readOnly) {
    // An image file opened for writing is held: no other program opens it for writing while
    // this one has it (a volume is held by its lock, below).
    handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, isVolume ? share : FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    error = GetLastError();
  }
  if (handle == INVALID_HANDLE_VALUE && !isVolume && error == ERROR_SHARING_VIOLATION) {
    // Held by another program, or by this one in another drive: which diskette it is tells.
    image.busy = true;
    readOnly = true;
  }
  if (handle == INVALID_HANDLE_VALUE &&
      (readOnly || error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
       error == ERROR_SHARING_VIOLATION)) {
    handle = CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
    error = GetLastError();
    image.writeProtected = true;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    reason = OpenFaultText(name, error);
    return false;
  }
  image.handle = reinterpret_cast<intptr_t>(handle);
  uint64_t bytes = 0;
  if (isVolume) {
    image.blockDevice = true;
    DWORD returned = 0;
    // The drive is the program's for the run: nothing else writes to it, and the file system
    // forgets what it had cached of the diskette.
    image.volume = static_cast<uint64_t>(std::toupper(static_cast<unsigned char>(volume[4])));
    if (!DeviceIoControl(handle, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr)) {
      reason = ImageFaultText(ImageFault::kCantLock, ErrorText(GetLastError()));
      image.busy = true;
      return false;
    }
    DeviceIoControl(handle, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
    if (!image.writeProtected &&
        !DeviceIoControl(handle, IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &returned,
                         nullptr) &&
        GetLastError() == ERROR_WRITE_PROTECT)
      image.writeProtected = true;
    if (!MeasureVolume(handle, bytes)) {
      reason = ImageFaultText(ImageFault::kCantMeasure, ErrorText(GetLastError()));
      return false;
    }
    image.index = 0;
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {  // a device such as NUL, a pipe
      reason = ImageFaultText(type == FILE_TYPE_CHAR ? ImageFault::kCharacterDevice
                                                     : ImageFault::kNotAFile);
      return false;
    }
    if (!GetFileInformationByHandle(handle, &info)) {
      reason = ImageFaultText(ImageFault::kCantExamine, ErrorText(GetLastError()));
      return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      reason = ImageFaultText(ImageFault::kDirectory);
      return false;
    }
    bytes = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    Identify(info, image);
    if (image.busy) {
      reason = ImageFaultText(ImageFault::kInUse);
      return false;
    }
  }
  image.bytes = bytes;
  // A file shorter than a sector reads short, or not at all when empty: its size is told of
  // later. Only an error is a failure here.
  uint8_t probe[kSectorSize];
  SetLastError(ERROR_SUCCESS);
  if (TransferImageFile(image, 0, probe, sizeof probe, false) != kDisketteOk) {
    error = GetLastError();
    if (error != ERROR_SUCCESS && error != ERROR_HANDLE_EOF) {
      const bool medium = error == ERROR_NOT_READY || error == ERROR_CRC ||
                          error == ERROR_READ_FAULT || error == ERROR_IO_DEVICE ||
                          error == ERROR_GEN_FAILURE || error == ERROR_SECTOR_NOT_FOUND;
      reason = medium ? ImageFaultText(ImageFault::kInputOutputError)
                      : ImageFaultText(ImageFault::kCantRead, ErrorText(error));
      return false;
    }
  }
  return true;
}

uint8_t TransferImageFile(ImageFile& image, uint64_t offset, void* buffer, size_t bytes,
                          bool writing, bool /*fromMedium*/) {
  HANDLE handle = Handle(image);
  DWORD done = 0;
  bool ok = false;
  if (image.blockDevice) {
    void* aligned = _aligned_malloc(bytes, kDeviceAlignment);
    if (aligned == nullptr) return kDisketteControllerFailure;
    if (writing) std::memcpy(aligned, buffer, bytes);
    ok = TransferAt(handle, offset, aligned, static_cast<DWORD>(bytes), writing, done);
    const DWORD error = GetLastError();
    if (ok && !writing) std::memcpy(buffer, aligned, done);
    _aligned_free(aligned);
    SetLastError(error);
  } else {
    ok = TransferAt(handle, offset, buffer, static_cast<DWORD>(bytes), writing, done);
  }
  if (writing && done > 0) image.unsynced = true;
  if (!ok) return StatusForError(GetLastError(), writing);
  if (done != bytes) return kDisketteSectorNotFound;
  return kDisketteOk;
}

bool SyncImageFile(ImageFile& image) {
  if (image.writeProtected || image.handle == -1 || !image.unsynced) return true;
  if (!FlushFileBuffers(Handle(image))) return false;
  image.unsynced = false;
  return true;
}

void CloseImageFile(ImageFile& image) {
  if (image.handle == -1) return;
  SyncImageFile(image);
  if (image.blockDevice) {
    DWORD returned = 0;
    DeviceIoControl(Handle(image), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
  }
  CloseHandle(Handle(image));
  image.handle = -1;
}

bool SameImageFile(const ImageFile& a, const ImageFile& b) {
  return a.blockDevice == b.blockDevice && a.volume == b.volume && a.index == b.index;
}

std::string ImageFileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash + 1 < path.size()) return path.substr(slash + 1);
  return path;
}

PathKind ExaminePath(const std::string& path, uint64_t& bytes, std::string& reason) {
  bytes = 0;
  std::string volume;
  if (VolumePath(path, volume)) return PathKind::kOther;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PathKind::kMissing;
    reason = ImageFaultText(ImageFault::kCantExamine, ErrorText(error));
    return PathKind::kUnknown;
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kDirectory;
  bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return PathKind::kFile;
}

bool CreateBlankImageFile(const std::string& path, uint64_t bytes, ImageFile& image,
                          std::string& reason) {
  // Held from the start: others may read it, but neither write nor remove it.
  HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = ErrorText(GetLastError());
    return false;
  }
  image = ImageFile{};
  image.handle = reinterpret_cast<intptr_t>(handle);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(bytes);
  BY_HANDLE_FILE_INFORMATION info;
  if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle) ||
      !GetFileInformationByHandle(handle, &info)) {
    reason = ErrorText(GetLastError());
    RemoveImageFile(path, image);
    return false;
  }
  image.bytes = bytes;
  Identify(info, image);
  return true;
}

// The handle that made the file removes it, wherever it is now: it is still the file this run
// made, and it goes once the handle is closed.
void RemoveImageFile(const std::string& /*path*/, ImageFile& image) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  if (image.handle != -1)
    SetFileInformationByHandle(Handle(image), FileDispositionInfo, &disposition,
                               sizeof disposition);
  image.unsynced = false;  // nothing of it is to be kept
  CloseImageFile(image);
}

}  // namespace pc::host
