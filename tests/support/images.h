// Diskette images for tests, made and examined with tools nobody here wrote (mtools,
// dosfstools), so what our diskette and DOS layers do is checked from outside.
//
//   images::TempDir dir;                              // removed with everything in it
//   std::string img = dir.Path("a.img");
//   ASSERT_TRUE(images::MakeVolume(img, 1440));       // blank FAT12 volume, mformat
//   ASSERT_TRUE(images::PutFile(img, "README.TXT", "hello"));        // mcopy in
//   std::string back; ASSERT_TRUE(images::GetFile(img, "README.TXT", back));  // mcopy out
//   images::ToolRun check = images::CheckVolume(img); // fsck.fat -n: status 0 when clean
//
// Sizes are in kilobytes as the tools name them: 160, 180, 320, 360, 720, 1200, 1440, 2880.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace images {

struct ToolRun {
  int status = -1;  // exit status; 128 + the signal when killed; -1 when it could not start
  std::string out;
  std::string err;
};

// Runs a program (found through PATH, or a path) with these arguments, argv[0] first, standard
// input from /dev/null; mtools run with an empty configuration. A run that hangs is killed
// after a minute.
ToolRun RunTool(const std::vector<std::string>& argv);
// Starts it as RunTool does, its standard output and error going to pipes whose read ends come
// back in `out` and `err`; the process id, or -1 when it could not start.
pid_t StartTool(const std::vector<std::string>& argv, int& out, int& err);

enum class Formatter { kMformat, kMkfsFat };

// Creates (or replaces) `path` as a blank FAT12 volume of `kilobytes`, with the geometry of
// that diskette. mkfs.fat is only right for 360 and above.
bool MakeVolume(const std::string& path, uint32_t kilobytes,
                Formatter formatter = Formatter::kMformat);

// Copies `data` into the volume as `dosName` ("NAME.EXT" or "DIR/NAME.EXT"), replacing a file
// of that name. MakeDirectory creates "DIR".
bool PutFile(const std::string& image, const std::string& dosName, const std::string& data);
bool MakeDirectory(const std::string& image, const std::string& dosName);

// The bytes of file `dosName` in the volume, with mcopy (or mtype when `useMtype`).
bool GetFile(const std::string& image, const std::string& dosName, std::string& data,
             bool useMtype = false);

// fsck.fat -n (no change) on the image.
ToolRun CheckVolume(const std::string& image);
// Success when fsck.fat -n finds nothing wrong; else a failure that carries its output.
testing::AssertionResult VolumeIsClean(const std::string& image);

// The names mdir lists for the root directory, as "NAME.EXT", in directory order. A listing
// mdir can't make is a test failure (with its message), and no names.
std::vector<std::string> ListRoot(const std::string& image);

std::string ReadHostFile(const std::string& path);
bool WriteHostFile(const std::string& path, const std::string& data);

// The paths of the inputs a fuzz target once found wrong, kept in `directory` (all its files
// but README.md), in the order of their names.
std::vector<std::string> KeptInputs(const std::string& directory);

// `length` bytes of a reproducible pseudo-random pattern.
std::string Pattern(size_t length, uint32_t seed);

// FNV-1a, 64 bits: a short fingerprint of a file's bytes.
uint64_t Hash(const std::string& bytes);

// Where temporary directories go by default: $TMPDIR, else /tmp.
std::string TempParent();

// A fresh directory in `parent` (by default TempParent()), removed with its contents on
// destruction. Throws std::runtime_error when it can't be made.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace images
