// Backups of the sample diagnostic diskette made with the program as a user
// makes them, checked with mtools and fsck.fat and booted under qemu: a
// backup that doesn't boot is no backup.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/program.h"
#include "support/sample_disk.h"

namespace {

using sample_disk::CommandResult;
using sample_disk::ImageFile;
using sample_disk::RunCommand;
using sample_disk::TempDir;

struct Media {
  const char* name;
  const char* hotKey;    // in the media pull-down
  const char* geometry;  // as DIAG.SYS reports the boot sector
};

constexpr Media kMedia[] = {
    {"1.44M", "1", "Boot media F0h, 2880 sectors, 18 per track"},
    {"720K", "7", "Boot media F9h, 1440 sectors, 9 per track"},
    {"1.2M", "2", "Boot media F9h, 2400 sectors, 15 per track"},
    {"360K", "3", "Boot media FDh, 720 sectors, 9 per track"},
};

struct Backup {
  const Media* from;
  const Media* to;
  bool oneDrive;  // source and destination both in A:, swapped at the destination prompt
};

void PrintTo(const Backup& backup, std::ostream* out) {
  *out << backup.from->name << " to " << backup.to->name
       << (backup.oneDrive ? " in one drive" : "");
}

std::string BackupTestName(const testing::TestParamInfo<Backup>& info) {
  auto digits = [](const char* name) {
    std::string kept;
    for (const char* c = name; *c; ++c)
      if (*c >= '0' && *c <= '9') kept += *c;
    return kept;
  };
  return "From" + digits(info.param.from->name) + "To" + digits(info.param.to->name) +
         (info.param.oneDrive ? "OneDrive" : "");
}

std::vector<Backup> Backups() {
  std::vector<Backup> backups;
  for (const Media& to : kMedia) backups.push_back({&kMedia[0], &to, false});
  for (const Media& media : kMedia)
    if (&media != &kMedia[0]) backups.push_back({&media, &media, false});
  backups.push_back({&kMedia[0], &kMedia[0], true});
  return backups;
}

// The names in the root directory, as mdir lists them (a listing it can't make fails the test).
std::set<std::string> RootFiles(const std::string& image) {
  const std::vector<std::string> names = images::ListRoot(image);
  return std::set<std::string>(names.begin(), names.end());
}

bool ShowsSuccessBox(const ProgramRun& run) {
  for (const ScreenEvent& screen : run.screens)
    if (screen.Cp437Text(9, 30, 22) == "A Copy/Backup has been" &&
        screen.Cp437Text(10, 30, 22) == "successfully   created")
      return true;
  return false;
}

class SampleBackup : public testing::TestWithParam<Backup> {};

INSTANTIATE_TEST_SUITE_P(Media, SampleBackup, testing::ValuesIn(Backups()), BackupTestName);

TEST_P(SampleBackup, HoldsTheListedFilesAndBoots) {
  const Backup& backup = GetParam();
  TempDir dir;
  std::string source = dir.Path("source.img");
  std::string destination = dir.Path("destination.img");
  ASSERT_TRUE(sample_disk::MakeSample(backup.from->name, source));
  ASSERT_TRUE(sample_disk::MakeBlank(backup.to->name, destination));

  // Title page; Selections: source, destination, media; Make Backup with both
  // prompts answered; any key on the success box; Quit, Exit to OS.
  std::string destinationDrive = backup.oneDrive ? "A" : "B";
  std::string keys = std::string("<Enter>SSAD") + destinationDrive + "M" + backup.to->hotKey +
                     "<Esc>M<Enter>" + (backup.oneDrive ? "<swap-a>" : "") + "<Enter><Enter>QE";
  std::vector<std::string> args = {"-a", source};
  args.insert(args.end(), {backup.oneDrive ? "-a" : "-b", destination, "--keys", keys});
  ProgramRun run = RunProgram(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ShowsSuccessBox(run));

  CommandResult fsck = RunCommand({"fsck.fat", "-n", destination});
  EXPECT_EQ(fsck.status, 0) << fsck.out;
  // What DISKTWIN.DFN lists and nothing else, each file as it is on the source.
  std::set<std::string> copied = RootFiles(source);
  ASSERT_EQ(copied.erase("NOTES.TXT"), 1u) << "the sample has no NOTES.TXT";
  EXPECT_EQ(RootFiles(destination), copied);
  for (const std::string& name : copied) {
    CommandResult original = ImageFile(source, name);
    CommandResult copy = ImageFile(destination, name);
    ASSERT_EQ(copy.status, 0) << name;
    EXPECT_EQ(copy.out.size(), original.out.size()) << name;
    EXPECT_TRUE(copy.out == original.out) << name << " differs from the source's";
  }

  std::string com1 = sample_disk::BootUnderQemu(destination, backup.to->name);
  EXPECT_NE(com1.find("DISKTWIN sample diagnostic 1.0\r\n"), std::string::npos) << com1;
  EXPECT_NE(com1.find(std::string(backup.to->geometry) + "\r\n"), std::string::npos) << com1;
  EXPECT_NE(com1.find("File check passed\r\n"), std::string::npos) << com1;
}

}  // namespace
