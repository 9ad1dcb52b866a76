/*
 * Recognizes a diskette archive by its first bytes and hands the whole file to the matching
 * decoder. ArchiveFormat answers with one of the name constants below, and the other functions
 * compare that pointer, not its text, so ArchiveName must get the very pointer ArchiveFormat
 * returned.
 */
#include "pc/host/model/disk/archive/archive.h"

#include <cstring>

#include "pc/host/model/disk/archive/archive_bytes.h"

namespace pc::host {
namespace {

constexpr const char kImageDisk[] = "ImageDisk";
constexpr const char kTeleDisk[] = "TeleDisk";
constexpr const char kCopyQm[] = "CopyQM";
constexpr const char kQrst[] = "QRST";

bool StartsWith(const uint8_t* start, size_t available, const char* signature, size_t length) {
  return available >= length && std::memcmp(start, signature, length) == 0;
}

}  // namespace

const char* ArchiveFormat(const uint8_t* start, size_t available, uint64_t fileBytes) {
  if (StartsWith(start, available, "IMD ", 4)) return kImageDisk;
  if (StartsWith(start, available, "CQ\x14", 3)) return kCopyQm;
  // The explicit length makes the zero byte after the letters part of the signature.
  if (StartsWith(start, available, "QRST\0", 5)) return kQrst;
  if (StartsWith(start, available, "TD", 2) || StartsWith(start, available, "td", 2)) {
    // The CRC covers bytes 0 to 9 and is stored in bytes 10 and 11, so 12 bytes must be there.
    const bool checked =
        available >= 12 && archive::TeleDiskCrc(start, 10) == archive::Le16(start + 10);
    // Without a matching CRC, the two letters count only if the file's length fits no raw
    // diskette.
    if (checked || GeometryForSize(fileBytes) == nullptr) return kTeleDisk;
  }
  return nullptr;
}

std::string ArchiveName(const char* format) {
  return std::string(format == kImageDisk ? "an " : "a ") + format + " archive";
}

bool DecodeArchive(const uint8_t* data, size_t size, RecordedMedium& medium, std::string& reason) {
  const char* format = ArchiveFormat(data, size, size);
  medium.SetFormat(format != nullptr ? format : "");
  if (format == kImageDisk) return archive::DecodeImageDisk(data, size, medium, reason);
  if (format == kTeleDisk) return archive::DecodeTeleDisk(data, size, medium, reason);
  if (format == kCopyQm) return archive::DecodeCopyQm(data, size, medium, reason);
  if (format == kQrst) return archive::DecodeQrst(data, size, medium, reason);
  reason = "it is no archive";
  return false;
}

}  // namespace pc::host
