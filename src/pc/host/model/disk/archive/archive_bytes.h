// What the archive decoders share: a bounded reader over the file's bytes, little-endian
// fields, the formats' entry points and their checks.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "pc/host/model/disk/recorded_medium.h"

namespace pc::host::archive {

inline uint16_t Le16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline uint32_t Le32(const uint8_t* at) {
  return Le16(at) | (static_cast<uint32_t>(Le16(at + 2)) << 16);
}

// The bytes of an archive, taken in order; never past the end.
class ArchiveBytes {
 public:
  ArchiveBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Take(size_t bytes, const uint8_t*& at) {
    if (bytes > size_ - offset_) return false;
    at = data_ + offset_;
    offset_ += bytes;
    return true;
  }
  bool Byte(uint8_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(1, at)) return false;
    value = *at;
    return true;
  }
  size_t Offset() const { return offset_; }
  size_t Left() const { return size_ - offset_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// The size code of a sector of `bytes` bytes (128 << code), or -1 for a size no diskette has.
inline int SizeCode(unsigned bytes) {
  for (int code = 0; code <= static_cast<int>(RecordedMedium::kMaxSizeCode); ++code)
    if (bytes == 128u << code) return code;
  return -1;
}

// TeleDisk's CRC: 16 bits, polynomial A097h, from 0, most significant bit first.
uint16_t TeleDiskCrc(const uint8_t* data, size_t size, uint16_t crc = 0);

// CopyQM's CRC of the bytes its cylinders hold: CRC-32, reflected polynomial EDB88320h, from
// 0, of each byte only the low six bits of the table's index counting.
uint32_t CopyQmCrc(const uint8_t* data, size_t size);

bool DecodeImageDisk(const uint8_t* data, size_t size, RecordedMedium& medium, std::string& reason);
bool DecodeTeleDisk(const uint8_t* data, size_t size, RecordedMedium& medium, std::string& reason);
bool DecodeCopyQm(const uint8_t* data, size_t size, RecordedMedium& medium, std::string& reason);
bool DecodeQrst(const uint8_t* data, size_t size, RecordedMedium& medium, std::string& reason);

}  // namespace pc::host::archive
