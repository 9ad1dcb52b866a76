// Diskette archives for tests, written by an outside tool (libdsk's dsktrans) from raw images
// and read back by it, or written by the tests themselves where a sector must be marked.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace archives {

struct ArchiveType {
  const char* dsktrans;  // its name for dsktrans's -itype and -otype
  const char* format;    // as the program names it
};
extern const std::vector<ArchiveType> kTypes;  // ImageDisk, TeleDisk, CopyQM, QRST

// dsktrans -itype IN -otype OUT [OPTIONS] FROM TO; true when it succeeded and made TO.
bool Dsktrans(const std::string& inType, const std::string& outType, const std::string& from,
              const std::string& to, const std::vector<std::string>& options = {});

// An ImageDisk file of a raw image of `sectorsPerTrack` sectors a track and two heads, written
// here: each sector a normal record, but for those given another record type in `types`
// (05h a data error, 00h unavailable, ...) and those `missing` from their track.
std::string ImageDiskOf(const std::string& raw, unsigned sectorsPerTrack,
                        const std::map<uint32_t, uint8_t>& types = {},
                        const std::vector<uint32_t>& missing = {});

}  // namespace archives
