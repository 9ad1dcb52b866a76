// The whole program with block devices in its drives, as with real floppy drives: image files
// attached to loop devices. Needs root and a usable /dev/loop-control; skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/diskette_bios.h"
#include "pc/registers.h"
#include "support/drive_setup.h"
#include "support/images.h"
#include "support/program.h"
#include "support/sample_disk.h"

namespace {

using images::ReadHostFile;
using images::TempDir;

// A backup from A: to B: on 720K media, the key after the final box, then Quit, Exit to OS.
constexpr const char* kBackupKeys = "<Enter>SSADBM7<Esc>M<Enter><Enter><Enter>QE";

// Why loop devices can't be had here; empty when they can.
std::string LoopDevicesUnavailable() {
  if (geteuid() != 0) return "attaching loop devices needs root";
  if (images::RunTool({"losetup", "--version"}).status != 0) return "losetup can't be run";
  int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return std::string("/dev/loop-control can't be opened: ") + strerror(errno);
  int free = ioctl(control, LOOP_CTL_GET_FREE);
  int error = errno;
  close(control);
  if (free < 0) return std::string("no free loop device: ") + strerror(error);
  return "";
}

// An image file attached to a free loop device, detached again when it goes out of scope.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image, bool readOnly = false) {
    std::vector<std::string> argv = {"losetup", "--find", "--show"};
    if (readOnly) argv.push_back("--read-only");
    argv.push_back(image);
    images::ToolRun run = images::RunTool(argv);
    std::string device = run.out.substr(0, run.out.find('\n'));
    if (run.status == 0 && !device.empty())
      path_ = device;
    else
      error_ = "losetup on " + image + " failed: " + run.err;
  }
  ~LoopDevice() {
    if (!Detach()) ADD_FAILURE() << "loop device " << path_ << " stays attached";
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool Attached() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // The writes made through the device are in the image file once it is detached.
  bool Detach() {
    if (path_.empty()) return true;
    images::ToolRun run = images::RunTool({"losetup", "--detach", path_});
    if (run.status != 0) {
      error_ = "losetup --detach " + path_ + " failed: " + run.err;
      return false;
    }
    path_.clear();
    return true;
  }

 private:
  std::string path_;
  std::string error_;
};

class DisketteDevice : public testing::Test {
 protected:
  void SetUp() override {
    const std::string unavailable = LoopDevicesUnavailable();
    // CI runs as root, and must run these.
    if (!unavailable.empty() && std::getenv("CI") != nullptr)
      FAIL() << unavailable << " (CI must run this test)";
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  }
};

// The first key wait that shows the text at the place; -1 when none does.
int FindWait(const ProgramRun& run, int row, int col, const std::string& text) {
  for (size_t i = 0; i < run.screens.size(); ++i)
    if (run.screens[i].Cp437Text(row, col, static_cast<int>(text.size())) == text)
      return static_cast<int>(i);
  return -1;
}

// The names a definition file lists, one a line.
std::vector<std::string> ListedNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line);
    start = end + 1;
  }
  return names;
}

TEST_F(DisketteDevice, BackupFromOneDeviceToAnother) {
  TempDir dir;
  const std::string source = dir.Path("sample.img"), destination = dir.Path("blank.img");
  ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
  ASSERT_TRUE(sample_disk::MakeBlank("720K", destination));
  const std::string sourceBefore = ReadHostFile(source);
  std::string list;
  ASSERT_TRUE(images::GetFile(source, "DISKTWIN.DFN", list));
  const std::vector<std::string> names = ListedNames(list);
  ASSERT_FALSE(names.empty());

  LoopDevice a(source), b(destination);
  ASSERT_TRUE(a.Attached()) << a.error();
  ASSERT_TRUE(b.Attached()) << b.error();
  const ProgramRun run = RunProgram({"-a", a.path(), "-b", b.path(), "--keys", kBackupKeys});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GE(FindWait(run, 9, 30, "A Copy/Backup has been"), 0);
  EXPECT_TRUE(ReadHostFile(a.path()) == sourceBefore) << "the source device was changed";
  ASSERT_TRUE(a.Detach()) << a.error();
  ASSERT_TRUE(b.Detach()) << b.error();
  EXPECT_TRUE(ReadHostFile(source) == sourceBefore) << "the source image was changed";

  const images::ToolRun fsck = images::CheckVolume(destination);
  EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
  const std::string backup = ReadHostFile(destination);
  ASSERT_GE(backup.size(), 512u);
  EXPECT_EQ(static_cast<uint8_t>(backup[0x13]) | static_cast<uint8_t>(backup[0x14]) << 8, 1440)
      << "the backup's boot sector gives another size than 720K";
  EXPECT_EQ(images::ListRoot(destination), names);
  for (const std::string& name : names) {
    std::string original, copy;
    ASSERT_TRUE(images::GetFile(source, name, original, true)) << name;
    EXPECT_TRUE(images::GetFile(destination, name, copy, true)) << name;
    EXPECT_EQ(copy.size(), original.size()) << name;
    EXPECT_TRUE(copy == original) << name << " differs from the source's";
  }
}

// A loop device is the file behind it, and two loop devices over one file are one diskette:
// batch mode refuses it as both SOURCE and DESTINATION, the interactive program in both drives,
// before anything is written.
TEST_F(DisketteDevice, ALoopDeviceIsTheDisketteOfItsFile) {
  TempDir dir;
  const std::string image = dir.Path("sample.img");
  ASSERT_TRUE(sample_disk::MakeSample("1.44M", image));
  const std::string before = ReadHostFile(image);
  LoopDevice first(image), second(image);
  ASSERT_TRUE(first.Attached()) << first.error();
  ASSERT_TRUE(second.Attached()) << second.error();
  const std::string& a = first.path();
  const std::string& b = second.path();
  const std::vector<std::vector<std::string>> cases = {
      {"--backup", "1.44M", image, a},
      {"--backup", "1.44M", a, image},
      {"--backup", "1.44M", a, b},
      {"--backup", "1.44M", a, a},
      {"--backup", "1.44M", "ro:" + b, image},
      {"--backup", "1.44M", image, "ro:" + a},
      {"--keys", "QE", "-a", image, "-b", a},
      {"--keys", "QE", "-a", a, "-b", "ro:" + b},
      {"--keys", "QE", "-a", a, "-a", image},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.status, 64);
    EXPECT_NE(run.err.find("are the same diskette"), std::string::npos) << run.err;
    EXPECT_TRUE(run.screens.empty());  // the program never ran
    EXPECT_TRUE(ReadHostFile(a) == before) << "the diskette was written";
  }
  ASSERT_TRUE(first.Detach()) << first.error();
  ASSERT_TRUE(second.Detach()) << second.error();
  EXPECT_TRUE(ReadHostFile(image) == before) << "the image was written";
}

TEST_F(DisketteDevice, DeviceOfNoDisketteSizeIsRefusedAtStartUp) {
  TempDir dir;
  const std::string image = dir.Path("odd.img");
  ASSERT_TRUE(images::WriteHostFile(image, std::string(1000 * 1024, '\0')));
  LoopDevice device(image);
  ASSERT_TRUE(device.Attached()) << device.error();
  const images::ToolRun run = images::RunTool({DISKTWIN_BINARY, "--keys", "", "-b", device.path()});
  EXPECT_EQ(run.status, 66) << run.err;
  EXPECT_NE(run.err.find("'" + device.path() + "' for drive B:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1024000 bytes"), std::string::npos) << run.err;
}

TEST_F(DisketteDevice, ReadOnlyDeviceIsAWriteProtectedDestination) {
  TempDir dir;
  const std::string source = dir.Path("sample.img"), destination = dir.Path("blank.img");
  ASSERT_TRUE(sample_disk::MakeSample("720K", source));
  ASSERT_TRUE(sample_disk::MakeBlank("720K", destination));
  const std::string destinationBefore = ReadHostFile(destination);

  LoopDevice b(destination, true);
  ASSERT_TRUE(b.Attached()) << b.error();
  std::string refusal;
  ASSERT_TRUE(images::StartMachine({}, {b.path()}, &refusal)) << refusal;
  const std::string label = pc::host::DriveLabel(1);
  pc::host::RemoveAllDiskettes();
  EXPECT_NE(label.find("write-protected"), std::string::npos) << label;

  const ProgramRun run = RunProgram({"-a", source, "-b", b.path(), "--keys", kBackupKeys});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GE(FindWait(run, 9, 22, "Invalid Destination diskette inserted"), 0);
  EXPECT_EQ(FindWait(run, 9, 30, "A Copy/Backup has been"), -1);
  EXPECT_TRUE(ReadHostFile(b.path()) == destinationBefore) << "the device was written";
  ASSERT_TRUE(b.Detach()) << b.error();
  EXPECT_TRUE(ReadHostFile(destination) == destinationBefore) << "the image was written";
}

// A sector written through the device and then changed on the medium behind the kernel's
// back (the image file under the loop device) reads back as the medium holds it: what the
// read-back of a backup sees is the diskette, not the page cache of what was just written.
TEST_F(DisketteDevice, ReadsComeFromTheMediumNotFromWhatWasWritten) {
  TempDir dir;
  const std::string image = dir.Path("blank.img");
  ASSERT_TRUE(sample_disk::MakeBlank("1.44M", image));
  LoopDevice b(image);
  ASSERT_TRUE(b.Attached()) << b.error();
  ASSERT_TRUE(images::StartMachine({}, {b.path()}));
  const uint8_t written[pc::kSectorSize] = {0x57, 0x52, 0x49, 0x54, 0x54, 0x45, 0x4E};
  pc::Registers write = {pc::MakeWord(pc::kDisketteWrite, 1), 0, pc::MakeWord(0, 5),
                         pc::MakeWord(0, 1), false};
  pc::CallDisketteBios(write, const_cast<uint8_t*>(written));
  ASSERT_EQ(pc::HighByte(write.ax), pc::kDisketteOk);
  ASSERT_TRUE(pc::host::SyncDiskette(1));
  // Cylinder 0, head 0, sector 5: logical sector 4.
  const std::string medium(pc::kSectorSize, '\x6D');
  const int fd = open(image.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, medium.data(), medium.size(), 4 * pc::kSectorSize),
            static_cast<ssize_t>(medium.size()));
  ASSERT_EQ(fsync(fd), 0);
  close(fd);
  uint8_t read[pc::kSectorSize] = {};
  pc::Registers again = {pc::MakeWord(pc::kDisketteRead, 1), 0, pc::MakeWord(0, 5),
                         pc::MakeWord(0, 1), false};
  pc::CallDisketteBios(again, read);
  pc::host::RemoveAllDiskettes();
  ASSERT_EQ(pc::HighByte(again.ax), pc::kDisketteOk);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(read), sizeof read) == medium)
      << "the read gave what was written, not what the medium holds";
}

}  // namespace
