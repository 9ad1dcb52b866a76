// DOS paths and names: "D:NAME", "D:DIR\NAME", upper-cased and cut to 8.3 as DOS cuts them.
#pragma once
#include <stdint.h>

#include <vector>

namespace pc::host::dos {

constexpr int kCurrentDrive = 0;  // A:, the drive DOS was started from

struct ParsedPath {
  int drive = kCurrentDrive;
  std::vector<uint8_t> directories;  // 11 bytes per directory on the way, from the root
  uint8_t name[11];                  // the file's name, blank-padded
  int DirectoryCount() const { return static_cast<int>(directories.size() / 11); }
  const uint8_t* Directory(int i) const { return directories.data() + i * 11; }
};

// 0 with `parsed` filled, or the DOS error that refuses the path.
int ParsePath(const char* path, ParsedPath& parsed);

}  // namespace pc::host::dos
