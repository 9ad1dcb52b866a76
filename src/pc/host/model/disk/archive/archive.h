// Diskette archives: ImageDisk, TeleDisk, CopyQM and QRST files, told apart by their content
// and decoded in memory into a recorded medium. Portable: bytes in, sectors out.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "pc/host/model/disk/recorded_medium.h"

namespace pc::host {

// How many bytes of a file's start tell an archive from a raw image.
constexpr size_t kArchiveSignatureBytes = 12;
// No archive of a diskette comes near this size.
constexpr uint64_t kMaxArchiveBytes = 16u << 20;

// The format the file's first bytes (`start`, of which `available` were read) announce, or
// null for none. `fileBytes` is the file's length: TeleDisk's signature is two letters, so in
// a file of a raw diskette's size its header's CRC must match as well.
const char* ArchiveFormat(const uint8_t* start, size_t available, uint64_t fileBytes);

// "an ImageDisk archive", "a TeleDisk archive", ...
std::string ArchiveName(const char* format);

// Decodes a whole archive into `medium`; false with a reason ("it ...") when it is damaged or
// records what no diskette holds.
bool DecodeArchive(const uint8_t* data, size_t size, RecordedMedium& medium, std::string& reason);

}  // namespace pc::host
