// Diskette images for the backup tests, made and read back with mtools and checked with
// fsck.fat, and the key scripts that reach Make Backup through the menus.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace backup_test {

struct MediaFormat {
  int type;          // the media type chosen in the menus
  const char* name;  // what mformat's -f takes
  char menuKey;      // the hot key in the media pull-down
  int totalSectors;
  int sectorsPerTrack;
  int sectorsPerCluster;
  int rootEntries;
  int sectorsPerFat;
  uint8_t mediaDescriptor;
};

constexpr MediaFormat kMediaFormats[] = {
    {0, "1440", '1', 2880, 18, 1, 224, 9, 0xF0},
    {1, "720", '7', 1440, 9, 2, 112, 3, 0xF9},
    {2, "1200", '2', 2400, 15, 1, 224, 7, 0xF9},
    {3, "360", '3', 720, 9, 2, 112, 2, 0xFD},
};

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) {
    if (ch == '\'') {
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

// Runs a shell command; its exit status, with what it wrote to standard output in `out`.
inline int Shell(const std::string& command, std::string* out = nullptr) {
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (out != nullptr) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory for one test's files, removed with everything in it at the end.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char pattern[] = "/tmp/disktwin-backup-XXXXXX";
    const char* dir = mkdtemp(pattern);
    path = dir != nullptr ? dir : "";
  }
  ~ScratchDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

// Bytes that differ from file to file and from offset to offset.
inline std::string Pattern(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 16);
  }
  return bytes;
}

// An empty formatted FAT12 image of the media type.
inline bool FormatImage(const std::string& image, const MediaFormat& media) {
  unlink(image.c_str());
  return Shell("mformat -C -i " + Quote(image) + " -f " + media.name + " ::") == 0;
}

// Gives the image's boot sector a boot program of its own past the parameter block, as a
// bootable diagnostic diskette has, so that a copy can be told from mformat's.
inline void GiveBootProgram(const std::string& image, uint32_t seed) {
  std::string bytes = ReadBytes(image);
  const std::string program = Pattern(0x1FE - 0x3E, seed);
  bytes.replace(0x3E, program.size(), program);
  WriteBytes(image, bytes);
}

inline bool PutFile(const std::string& image, const std::string& name, const std::string& bytes) {
  char host[] = "/tmp/disktwin-put-XXXXXX";
  const int fd = mkstemp(host);
  if (fd < 0) return false;
  close(fd);
  WriteBytes(host, bytes);
  const int status = Shell("mcopy -o -i " + Quote(image) + " " + host + " " + Quote("::" + name));
  unlink(host);
  return status == 0;
}

// The file's contents as mtype reads them back; `found` false when mtype can't.
inline std::string TypeFile(const std::string& image, const std::string& name,
                            bool* found = nullptr) {
  std::string out;
  const int status = Shell("mtype -i " + Quote(image) + " " + Quote("::" + name), &out);
  if (found != nullptr) *found = status == 0;
  return out;
}

// The root directory's file names in directory order, as mdir lists them.
inline std::vector<std::string> ListRoot(const std::string& image) {
  std::string out;
  Shell("mdir -b -i " + Quote(image) + " ::", &out);
  std::vector<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("::/", 0) == 0) names.push_back(line.substr(3));
  }
  return names;
}

// fsck.fat -n finds nothing wrong.
inline bool FsckClean(const std::string& image) {
  return Shell("fsck.fat -n " + Quote(image)) == 0;
}

// From the title screen to the menu bar with the choices made, Selections closed.
inline std::string SelectKeys(int source, int destination, const MediaFormat& media) {
  std::string keys = "<Enter>SS";
  keys += source == 0 ? 'A' : 'B';
  keys += 'D';
  keys += destination == 0 ? 'A' : 'B';
  keys += 'M';
  keys += media.menuKey;
  keys += "<Esc>";
  return keys;
}

// From the menu bar: Quit, Exit to OS.
constexpr const char* kExitKeys = "<Esc>E";

}  // namespace backup_test
