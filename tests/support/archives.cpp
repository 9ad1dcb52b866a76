/*
 * Makes diskette archives for tests by two routes: one has the outside converter translate a file
 * between formats and judges the result by exit status and a non-empty output file; the other
 * builds ImageDisk bytes in memory, track by track, so that single sectors can be marked bad or
 * left out.
 */
#include "support/archives.h"

#include <algorithm>

#include "support/images.h"

namespace archives {

const std::vector<ArchiveType> kTypes = {
    {"imd", "ImageDisk"}, {"tele", "TeleDisk"}, {"copyqm", "CopyQM"}, {"qrst", "QRST"}};

bool Dsktrans(const std::string& inType, const std::string& outType, const std::string& from,
              const std::string& to, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"dsktrans", "-itype", inType, "-otype", outType};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {from, to});
  const images::ToolRun run = images::RunTool(argv);
  return run.status == 0 && !images::ReadHostFile(to).empty();
}

std::string ImageDiskOf(const std::string& raw, unsigned sectorsPerTrack,
                        const std::map<uint32_t, uint8_t>& types,
                        const std::vector<uint32_t>& missing) {
  std::string out = "IMD 1.18: 01/01/2000 00:00:00\r\nmade by the tests\x1A";
  // Whole tracks only: a tail shorter than a track is dropped. 368,640 bytes at 9 sectors give 720
  // / 9 = 80 tracks, heads alternating.
  const uint32_t tracks = static_cast<uint32_t>(raw.size() / 512 / sectorsPerTrack);
  for (uint32_t track = 0; track < tracks; ++track) {
    std::string numbers, sectors;
    for (uint32_t sector = 0; sector < sectorsPerTrack; ++sector) {
      const uint32_t lba = track * sectorsPerTrack + sector;
      if (std::find(missing.begin(), missing.end(), lba) != missing.end()) continue;
      numbers += static_cast<char>(sector + 1);
      const auto marked = types.find(lba);
      const uint8_t type = marked == types.end() ? 1 : marked->second;
      sectors += static_cast<char>(type);
      // An odd type carries all 512 bytes, an even one above 0 a single fill byte, and 0 nothing:
      // type 5 adds 513 bytes, type 2 adds 2.
      if (type % 2 == 1)
        sectors += raw.substr(size_t{lba} * 512, 512);
      else if (type != 0)
        sectors += raw[size_t{lba} * 512];
    }
    out += static_cast<char>(sectorsPerTrack > 9 ? 3 : 5);  // 500 or 250 kbps MFM
    out += static_cast<char>(track / 2);
    out += static_cast<char>(track % 2);
    out += static_cast<char>(numbers.size());
    out += static_cast<char>(2);  // 512 bytes
    out += numbers + sectors;
  }
  return out;
}

}  // namespace archives
