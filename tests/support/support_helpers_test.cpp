// The test helpers fail loudly: a listing mdir can't make, a temporary directory that can't be
// made, a volume fsck.fat finds fault with and a screen log cut short each fail the test with
// what went wrong, rather than passing on empty results.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "backup/backup_fixture.h"
#include "support/images.h"
#include "support/program.h"

namespace {

TEST(SupportHelpers, ARootListingMdirCantMakeFailsWithItsMessage) {
  images::TempDir dir;
  const std::string notAVolume = dir.Path("zeros.img");
  ASSERT_TRUE(images::WriteHostFile(notAVolume, std::string(737280, '\0')));
  const std::string said = images::RunTool({"mdir", "-b", "-i", notAVolume, "::"}).err;
  ASSERT_FALSE(said.empty());
  std::vector<std::string> names;
  EXPECT_NONFATAL_FAILURE(names = images::ListRoot(notAVolume), said);
  EXPECT_TRUE(names.empty());
  EXPECT_NONFATAL_FAILURE(images::ListRoot(dir.Path("missing.img")), "mdir");
}

TEST(SupportHelpers, ATempDirThatCantBeMadeThrows) {
  images::TempDir dir;
  EXPECT_THROW(images::TempDir inMissing(dir.Path("missing")), std::runtime_error);
  const std::string file = dir.Path("file");
  ASSERT_TRUE(images::WriteHostFile(file, "x"));
  EXPECT_THROW(images::TempDir inFile(file), std::runtime_error);
  // Two made in the same place are apart, and each goes with its contents.
  std::string first;
  {
    images::TempDir a(dir.path());
    images::TempDir b(dir.path());
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(a.path().rfind(dir.path() + "/", 0), 0u) << a.path();
    ASSERT_TRUE(images::WriteHostFile(a.Path("inside"), "x"));
    first = a.path();
  }
  EXPECT_TRUE(images::RunTool({"test", "-e", first}).status != 0) << first << " is still there";
}

TEST(SupportHelpers, AVolumeWithFaultsFailsWithFsckOutput) {
  images::TempDir dir;
  const std::string image = dir.Path("damaged.img");
  ASSERT_TRUE(images::MakeVolume(image, 720));
  ASSERT_TRUE(backup_test::FsckClean(image));
  // The second FAT no longer matches the first.
  std::string bytes = images::ReadHostFile(image);
  const size_t secondFat = 512 + 3 * 512;
  bytes[secondFat + 3] = '\x55';
  ASSERT_TRUE(images::WriteHostFile(image, bytes));
  const images::ToolRun fsck = images::CheckVolume(image);
  ASSERT_NE(fsck.status, 0);
  ASSERT_FALSE(fsck.out.empty());
  const testing::AssertionResult clean = backup_test::FsckClean(image);
  EXPECT_FALSE(clean);
  EXPECT_NE(std::string(clean.message()).find(fsck.out), std::string::npos) << clean.message();
}

TEST(SupportHelpers, AScreenLogCutShortThrows) {
  images::TempDir dir;
  const std::string log = dir.Path("screen.jsonl");
  const images::ToolRun run =
      images::RunTool({DISKTWIN_BINARY, "--screen-log", log, "--keys", "x<Esc>E"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string whole = images::ReadHostFile(log);
  ASSERT_FALSE(whole.empty());
  ASSERT_EQ(whole.back(), '\n');
  const size_t lines = ReadScreenLog(log).size();
  ASSERT_EQ(lines, 4u);  // the title page, the menu bar, Quit, and the exit
  // The same log with its last line cut.
  const std::string cut = whole.substr(0, whole.size() - 100);
  ASSERT_TRUE(images::WriteHostFile(log, cut));
  try {
    ReadScreenLog(log);
    ADD_FAILURE() << "a log cut short was read";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("cut short"), std::string::npos) << error.what();
  }
  // A program still writing may be amid its last line: what is whole is read.
  EXPECT_EQ(ParseScreenLog(cut, true).size(), lines - 1);
}

}  // namespace
