// The DOS file library over FAT12: names, text mode, set length, full diskettes and root
// directories, write protection, stale caches, swaps, retries and corrupt volumes. What ends
// up on a diskette is checked with mtools and fsck.fat.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "pc/diskette_bios.h"
#include "pc/file.h"
#include "pc/host/model/dos/dos_state.h"
#include "pc/host/model/dos/sectors.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/front_end.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/machine_state.h"
#include "pc/keyboard_bios.h"
#include "support/dos_io.h"
#include "support/drive_setup.h"
#include "support/images.h"

namespace {

using images::ReadThrough;
using images::WriteThrough;

// Clusters in use as fsck.fat counts them ("..., 3/2847 clusters").
int UsedClusters(const std::string& image) {
  // The count is found backwards from the word "clusters": first the slash before it, then the
  // blank before that. For "3/2847 clusters" the text between blank and slash is 3.
  std::string out = images::CheckVolume(image).out;
  size_t clusters = out.find(" clusters");
  size_t slash = out.rfind('/', clusters);
  size_t start = out.rfind(' ', slash);
  // A search that starts from a position not found just covers the whole string, so one check
  // after all three is enough. The result is then -1, which callers have to tell from a count.
  if (clusters == std::string::npos || slash == std::string::npos || start == std::string::npos)
    return -1;
  return std::stoi(out.substr(start + 1, slash - start - 1));
}

// A number mtools prints in a line that holds `label` (digit groups may be split by blanks).
long ToolNumber(const std::string& text, const std::string& label) {
  // Only the first line with the label counts. The result is -1 when there is no such line or it
  // has no digits.
  size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  size_t lineStart = text.rfind('\n', at);
  size_t lineEnd = text.find('\n', at);
  // With the label on the first line lineStart is npos, and the unsigned arithmetic of the length
  // wraps round to exactly lineEnd, so that case needs no length of its own.
  std::string line =
      text.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                  lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart - 1);
  // The number after the label (minfo), else the digits before it (mdir).
  std::string after = line.substr(line.find(label) + label.size());
  // All digits on one side of the label are joined, so "362 496 bytes free" gives 362496. A line
  // with two separate numbers on that side would give a meaningless one.
  std::string digits;
  for (char c : after)
    if (isdigit(static_cast<unsigned char>(c))) digits += c;
  if (digits.empty())
    for (char c : line.substr(0, line.find(label)))
      if (isdigit(static_cast<unsigned char>(c))) digits += c;
  return digits.empty() ? -1 : std::stol(digits);
}

// The tool's output goes into the failure message here, since the caller's EXPECT_TRUE would show
// nothing but "false". Any status other than 0 counts as a failure.
bool FsckClean(const std::string& image) {
  images::ToolRun run = images::CheckVolume(image);
  if (run.status != 0) ADD_FAILURE() << run.out << run.err;
  return run.status == 0;
}

// A terminal whose user takes the diskette out of A: through the host menu at the first
// redraw tick.
class SwappingFrontEnd : public pc::host::FrontEnd {
 public:
  uint16_t ReadKey() override { return 0; }
  void Tick() override {
    // Ticks keep coming during a transfer. Without the flag a second tick would swap again and,
    // with two images, bring the first diskette back.
    if (!swapped_) pc::host::SwapDiskette(0);
    swapped_ = true;
  }

 private:
  bool swapped_ = false;
};

// Each test makes its images in `dir`, puts them in the drives with StartMachine, works through
// the DOS calls and then looks at the image files with host tools. TearDown runs before `dir` is
// destroyed, so the diskettes leave the drives while the directory object still exists.
class DosFiles : public ::testing::Test {
 protected:
  // A blank volume at `name` in the test's directory.
  std::string Volume(const std::string& name, uint32_t kilobytes = 1440) {
    std::string path = dir.Path(name);
    // ASSERT_TRUE can't be used in a function that returns a value, so a failure here is recorded
    // and the path is returned all the same.
    EXPECT_TRUE(images::MakeVolume(path, kilobytes));
    return path;
  }
  void TearDown() override {
    // One test sets the clock to a fixed time; it must not carry over into the next test.
    pc::host::dos::SetDosClock(0);
    pc::host::RemoveAllDiskettes();
  }
  images::TempDir dir;
};

// The cases run in order on one volume and build on each other: README.TXT, made by the first,
// later stands where a directory is wanted. A bad last name gives "file not found", a bad or
// absent directory before it "path not found".
TEST_F(DosFiles, NamesFollowTheDosRules) {
  std::string image = Volume("names.img");
  ASSERT_TRUE(images::MakeDirectory(image, "SUB"));
  ASSERT_TRUE(images::StartMachine({image}));
  struct Case {
    const char* path;
    int error;           // 0: created
    // Null when the file is refused or is not in the root directory, so the root listing is not
    // expected to show it.
    const char* stored;  // as mtools lists it
  };
  // Long names are cut to eight and three characters: LongFileName.Text becomes LONGFILE.TEX.
  // Device names are refused with any extension and in any directory, but COM5 is an ordinary name
  // because only COM1 to COM4 are devices.
  const Case cases[] = {
      {"A:readme.txt", pc::kDosOk, "README.TXT"},
      {"a:LongFileName.Text", pc::kDosOk, "LONGFILE.TEX"},
      {"A:NOEXT", pc::kDosOk, "NOEXT"},
      {"A:TRAIL.", pc::kDosOk, "TRAIL"},
      {"A:\\ROOTED.TXT", pc::kDosOk, "ROOTED.TXT"},
      {"A:COM5", pc::kDosOk, "COM5"},
      {"A:SUB\\inner.txt", pc::kDosOk, nullptr},
      {"A:a.b.c", pc::kDosFileNotFound, nullptr},
      {"A:BAD*NAME", pc::kDosFileNotFound, nullptr},
      {"A:WHAT?.TXT", pc::kDosFileNotFound, nullptr},
      {"A:SP ACE", pc::kDosFileNotFound, nullptr},
      {"A:PL+US", pc::kDosFileNotFound, nullptr},
      {"A:.EXT", pc::kDosFileNotFound, nullptr},
      {"A:", pc::kDosFileNotFound, nullptr},
      {"A:TAB\tX", pc::kDosFileNotFound, nullptr},
      {"A:CON", pc::kDosFileNotFound, nullptr},
      {"A:con.txt", pc::kDosFileNotFound, nullptr},
      {"A:NUL", pc::kDosFileNotFound, nullptr},
      {"A:AUX", pc::kDosFileNotFound, nullptr},
      {"A:PRN", pc::kDosFileNotFound, nullptr},
      {"A:COM1", pc::kDosFileNotFound, nullptr},
      {"A:COM4.DAT", pc::kDosFileNotFound, nullptr},
      {"A:LPT1", pc::kDosFileNotFound, nullptr},
      {"A:lpt3", pc::kDosFileNotFound, nullptr},
      {"A:clock$", pc::kDosFileNotFound, nullptr},
      {"A:SUB\\NUL.TXT", pc::kDosFileNotFound, nullptr},
      {"A:NUL\\X.TXT", pc::kDosPathNotFound, nullptr},
      {"A:SUB*\\X.TXT", pc::kDosPathNotFound, nullptr},
      {"A:NODIR\\X.TXT", pc::kDosPathNotFound, nullptr},
      {"A:README.TXT\\X.TXT", pc::kDosPathNotFound, nullptr},
      {"A:BAD|DIR\\X.TXT", pc::kDosPathNotFound, nullptr},
      {"C:FILE.TXT", pc::kDosInvalidDrive, nullptr},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    pc::File* file = pc::FileOpen(c.path, "wb");
    if (c.error == pc::kDosOk) {
      ASSERT_NE(file, nullptr) << pc::FileLastError();
      EXPECT_EQ(pc::FileClose(file), 0);
      if (c.stored != nullptr) expected.push_back(c.stored);
    } else {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(pc::FileLastError(), c.error);
    }
  }
  // Names are found again however they are written.
  EXPECT_NE(pc::FileOpen("A:LONGFILE.TEXTS", "rb"), nullptr);
  EXPECT_EQ(pc::FileOpen("A:MISSING.TXT", "rb"), nullptr);
  EXPECT_EQ(pc::FileLastError(), pc::kDosFileNotFound);
  pc::host::RemoveAllDiskettes();
  std::vector<std::string> listed = images::ListRoot(image);
  // SUB was made before any of the files, so it has the first root entry.
  listed.erase(listed.begin());  // SUB/
  // The order is compared as well: new files take the root entries one after another, so the
  // listing follows the table.
  EXPECT_EQ(listed, expected);
  std::string inner;
  EXPECT_TRUE(images::GetFile(image, "SUB/INNER.TXT", inner));
  EXPECT_TRUE(FsckClean(image));
}

TEST_F(DosFiles, TextModeTranslatesLineEndsAndStopsAtControlZ) {
  std::string image = Volume("text.img");
  // Besides ordinary line ends there are a lone CR, which is kept, a lone LF, which ends a line,
  // lines of 14 and 20 characters for the 15-byte buffer below, an empty line, and text behind a
  // control-Z.
  const std::string raw = std::string("ONE\r\nTWO\rX\n") + "ABCDEFGHIJKLMN\r\n" +
                          "ABCDEFGHIJKLMNOPQRST\r\n\r\nLAST\x1aHIDDEN\r\n";
  // A line end split over two sectors.
  const std::string split = std::string(511, 'x') + "\r\ny";
  ASSERT_TRUE(images::PutFile(image, "LIST.TXT", raw));
  ASSERT_TRUE(images::PutFile(image, "SPLIT.TXT", split));
  ASSERT_TRUE(images::StartMachine({"ro:" + image}));

  pc::File* file = pc::FileOpen("A:LIST.TXT", "r");
  ASSERT_NE(file, nullptr);
  // A call returns at most 14 characters and the closing zero. The 14-letter line fills that, so
  // its line end comes as a piece of its own; the 20-letter line comes as 14 letters, then six and
  // the line end. LAST has no line end because the control-Z stops it.
  const char* pieces[] = {"ONE\n", "TWO\rX\n", "ABCDEFGHIJKLMN", "\n", "ABCDEFGHIJKLMN", "OPQRST\n",
                          "\n",    "LAST"};
  char buffer[15];
  for (const char* piece : pieces) EXPECT_STREQ(pc::FileGetLine(buffer, 15, file), piece);
  // The control-Z stays the end of the file: a further call doesn't go on to the text behind it.
  EXPECT_EQ(pc::FileGetLine(buffer, 15, file), nullptr);
  EXPECT_EQ(pc::FileClose(file), 0);

  std::string text(split.size(), '\0');
  file = pc::FileOpen("A:SPLIT.TXT", "r");
  ASSERT_NE(file, nullptr);
  // The item size is 1, so the result counts characters: 514 bytes are asked for and 513 come
  // back, the CR having been dropped.
  uint32_t got = pc::FileRead(text.data(), 1, static_cast<uint32_t>(text.size()), file);
  EXPECT_EQ(text.substr(0, got), std::string(511, 'x') + "\ny");
  pc::FileClose(file);

  // Binary mode leaves every byte as it is.
  std::string bytes;
  ASSERT_TRUE(ReadThrough("A:LIST.TXT", bytes));
  EXPECT_EQ(bytes, raw);
}

TEST_F(DosFiles, SetLengthGrowsWithZerosAndShrinksFreeingClusters) {
  std::string image = Volume("length.img");  // 512-byte clusters
  // The count on the blank volume is the base; each step below adds the clusters of the one file
  // to it.
  int base = UsedClusters(image);
  ASSERT_GE(base, 0);
  ASSERT_TRUE(images::StartMachine({image}));
  const std::string data = images::Pattern(1000, 5);
  ASSERT_TRUE(WriteThrough("A:GROW.BIN", data));

  struct Step {
    int32_t length;
    std::string expected;
  };
  // Each step starts from the file the step before it left. That is why 600 after 10 must show 10
  // old bytes and 590 zeros: the rest of the first cluster still held earlier data when the file
  // was cut to 10.
  const Step steps[] = {
      {5000, data + std::string(4000, '\0')},
      {10, data.substr(0, 10)},
      // The bytes cut off before must not come back.
      {600, data.substr(0, 10) + std::string(590, '\0')},
      {0, ""},
      {513, std::string(513, '\0')},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.length);
    // This mode keeps the contents and allows writing; "wb" would empty the file before its length
    // is set.
    pc::File* file = pc::FileOpen("A:GROW.BIN", "ab");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(pc::FileSetLength(pc::FileHandle(file), step.length), 0) << pc::FileLastError();
    EXPECT_EQ(pc::FileLength(pc::FileHandle(file)), step.length);
    ASSERT_EQ(pc::FileClose(file), 0);
    std::string back;
    // The diskette is still in the drive here, so closing the file must already have brought
    // everything to the image.
    ASSERT_TRUE(images::GetFile(image, "GROW.BIN", back));
    EXPECT_TRUE(back == step.expected);
    // Lengths are rounded up to whole clusters: 5000 takes 10, 513 takes 2, and 0 takes none, so
    // an empty file gives back its last cluster too.
    EXPECT_EQ(UsedClusters(image), base + (step.length + 511) / 512);
    EXPECT_TRUE(FsckClean(image));
  }

  pc::File* reading = pc::FileOpen("A:GROW.BIN", "rb");
  ASSERT_NE(reading, nullptr);
  // The diskette can be written to, so it is the mode of the open file alone that denies the
  // change.
  EXPECT_EQ(pc::FileSetLength(pc::FileHandle(reading), 1), -1);
  EXPECT_EQ(pc::FileLastError(), pc::kDosAccessDenied);
  pc::FileClose(reading);
}

TEST_F(DosFiles, ItemsWrittenThenTrimmedAsTheBackupDoes) {
  std::string image = Volume("trim.img", 720);
  ASSERT_TRUE(images::StartMachine({image}));
  std::string data = images::Pattern(70002, 6);
  pc::File* file = pc::FileOpen("A:BIG.DAT", "wb");
  ASSERT_NE(file, nullptr);
  // The result counts items, not bytes. The 70002 bytes are more than 16 bits can count, so a byte
  // count kept in a word would go wrong here.
  EXPECT_EQ(pc::FileWrite(data.data(), 2, 35001, file), 35001u);
  EXPECT_EQ(pc::FileClose(file), 0);
  file = pc::FileOpen("A:BIG.DAT", "ab");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(pc::FileLength(pc::FileHandle(file)), 70002);
  // The last item is cut in half: a length is in bytes and need not be a multiple of the item size
  // the file was written with.
  EXPECT_EQ(pc::FileSetLength(pc::FileHandle(file), 70001), 0);
  EXPECT_EQ(pc::FileClose(file), 0);
  std::string back;
  ASSERT_TRUE(images::GetFile(image, "BIG.DAT", back));
  EXPECT_TRUE(back == data.substr(0, 70001));
  // Appending adds at the end.
  file = pc::FileOpen("A:BIG.DAT", "ab");
  ASSERT_NE(file, nullptr);
  // One item of three bytes. It must land at 70001, the trimmed length, and not at the 70002 of
  // the first write.
  EXPECT_EQ(pc::FileWrite("END", 3, 1, file), 1u);
  EXPECT_EQ(pc::FileClose(file), 0);
  ASSERT_TRUE(images::GetFile(image, "BIG.DAT", back));
  EXPECT_TRUE(back == data.substr(0, 70001) + "END");
  EXPECT_TRUE(FsckClean(image));
}

TEST_F(DosFiles, FullDisketteGivesAShortWriteOfWholeItems) {
  std::string image = Volume("full.img", 360);
  // The free space is taken from mdir, so the expected numbers don't come from the code under
  // test.
  long free = ToolNumber(images::RunTool({"mdir", "-i", image, "::"}).out, "bytes free");
  ASSERT_GT(free, 0);
  ASSERT_TRUE(images::StartMachine({image}));
  std::string data = images::Pattern(static_cast<size_t>(free) + 3000, 7);
  pc::File* file = pc::FileOpen("A:HUGE.BIN", "wb");
  ASSERT_NE(file, nullptr);
  // Seven bytes an item makes it likely that the space runs out within an item. With 362496 bytes
  // free, 51785 items fit and one byte is left over.
  uint32_t items = pc::FileWrite(data.data(), 7, static_cast<uint32_t>(data.size() / 7), file);
  EXPECT_EQ(items, static_cast<uint32_t>(free / 7));
  EXPECT_EQ(pc::FileLastError(), pc::kDosDiskFull);
  // The part of an item that still fitted stays in the file, so the length is all of the free
  // space although the result counts whole items only.
  EXPECT_EQ(pc::FileLength(pc::FileHandle(file)), free);
  EXPECT_EQ(pc::FileClose(file), 0);
  // Another file can be created but gets nothing.
  file = pc::FileOpen("A:MORE.BIN", "wb");
  ASSERT_NE(file, nullptr);
  // Creating the file worked because an empty file needs a directory entry but no cluster; the
  // first byte needs one.
  EXPECT_EQ(pc::FileWrite(data.data(), 1, 1, file), 0u);
  EXPECT_EQ(pc::FileLastError(), pc::kDosDiskFull);
  pc::FileClose(file);
  std::string back;
  ASSERT_TRUE(images::GetFile(image, "HUGE.BIN", back));
  EXPECT_TRUE(back == data.substr(0, static_cast<size_t>(free)));
  EXPECT_TRUE(FsckClean(image));
}

TEST_F(DosFiles, FullRootDirectoryRefusesToCreate) {
  std::string image = Volume("root.img", 360);
  // The number of entries is asked of minfo because it depends on the format of the diskette.
  long slots = ToolNumber(images::RunTool({"minfo", "-i", image, "::"}).out,
                          "max available root directory slots:");
  ASSERT_GT(slots, 0);
  ASSERT_TRUE(images::StartMachine({image}));
  for (long i = 0; i < slots; ++i) {
    std::string path = "A:F" + std::to_string(i) + ".TXT";
    // Each file is closed before the next is made, so the limit on open files doesn't come into
    // it; only the root entries run out.
    ASSERT_TRUE(WriteThrough(path, std::to_string(i))) << path << " " << pc::FileLastError();
  }
  EXPECT_EQ(pc::FileOpen("A:ONEMORE.TXT", "wb"), nullptr);
  // A full root directory is reported as access denied, not as a full disk: there are still free
  // clusters.
  EXPECT_EQ(pc::FileLastError(), pc::kDosAccessDenied);
  // An existing file can still be rewritten.
  EXPECT_TRUE(WriteThrough("A:F0.TXT", "again"));
  EXPECT_EQ(images::ListRoot(image).size(), static_cast<size_t>(slots));
  EXPECT_TRUE(FsckClean(image));
}

TEST_F(DosFiles, ASubdirectoryGrowsByAClusterWhenFull) {
  std::string image = Volume("grow.img");  // one sector, 16 entries, a cluster
  ASSERT_TRUE(images::MakeDirectory(image, "SUB"));
  ASSERT_TRUE(images::StartMachine({image}));
  std::vector<std::string> names;
  // With the two dot entries 40 files need 42 entries, three clusters of 16. The directory
  // therefore grows twice, for the 15th file and for the 31st.
  for (int i = 0; i < 40; ++i) {
    names.push_back("F" + std::to_string(i) + ".TXT");
    ASSERT_TRUE(WriteThrough("A:SUB\\" + names.back(), names.back())) << pc::FileLastError();
  }
  pc::host::RemoveAllDiskettes();
  EXPECT_TRUE(FsckClean(image));
  // Each file holds its own name, so an entry that was overwritten or points to another file's
  // cluster shows up here.
  for (const auto& name : names) {
    std::string back;
    ASSERT_TRUE(images::GetFile(image, "SUB/" + name, back)) << name;
    EXPECT_EQ(back, name);
  }
}

TEST_F(DosFiles, WriteProtectedDisketteRefusesEveryWrite) {
  std::string image = Volume("protected.img");
  ASSERT_TRUE(images::PutFile(image, "FILE.TXT", "kept"));
  std::string before = images::ReadHostFile(image);
  ASSERT_TRUE(images::StartMachine({"ro:" + image}));
  EXPECT_EQ(pc::FileOpen("A:NEW.TXT", "wb"), nullptr);
  EXPECT_EQ(pc::FileLastError(), pc::kDosWriteProtected);
  // The refusal has to come before the existing file is emptied; the check of its contents below
  // depends on that.
  EXPECT_EQ(pc::FileOpen("A:FILE.TXT", "wb"), nullptr);
  EXPECT_EQ(pc::FileLastError(), pc::kDosWriteProtected);
  // Opening to append changes nothing on the diskette, so it succeeds; the refusal comes with the
  // first write or change of length.
  pc::File* file = pc::FileOpen("A:FILE.TXT", "ab");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(pc::FileWrite("more", 1, 4, file), 0u);
  EXPECT_EQ(pc::FileLastError(), pc::kDosWriteProtected);
  EXPECT_EQ(pc::FileSetLength(pc::FileHandle(file), 1), -1);
  EXPECT_EQ(pc::FileLastError(), pc::kDosWriteProtected);
  // Shrinking and growing are both tried, since one frees clusters and the other takes them.
  EXPECT_EQ(pc::FileSetLength(pc::FileHandle(file), 9000), -1);
  pc::FileClose(file);
  std::string data;
  EXPECT_TRUE(ReadThrough("A:FILE.TXT", data));
  EXPECT_EQ(data, "kept");
  pc::host::RemoveAllDiskettes();
  EXPECT_TRUE(images::ReadHostFile(image) == before);
}

TEST_F(DosFiles, EntriesGetArchiveAttributeAndTheClockAndTakeTheFirstFreeClusters) {
  std::string image = Volume("stamp.img");
  ASSERT_TRUE(images::PutFile(image, "X.BIN", std::string(1500, 'x')));  // clusters 2-4
  ASSERT_TRUE(images::PutFile(image, "Y.BIN", "y"));                     // cluster 5
  // Clusters 2 to 4 are free again while Y.BIN keeps 5. The 2000 bytes written below need four
  // clusters, so they have to take 2 to 4 and then step over 5 to 6.
  ASSERT_EQ(images::RunTool({"mdel", "-i", image, "::X.BIN"}).status, 0);
  struct tm when = {};
  // struct tm counts years from 1900 and months from 0, so these values are 5 March 2024.
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 10;
  // With -1 mktime works out itself whether daylight saving time applies, so the hour stays 13 in
  // any time zone.
  when.tm_isdst = -1;
  pc::host::dos::SetDosClock(mktime(&when));
  ASSERT_TRUE(images::StartMachine({image}));
  ASSERT_TRUE(WriteThrough("A:Z.BIN", std::string(2000, 'z')));
  pc::host::RemoveAllDiskettes();
  EXPECT_NE(images::RunTool({"mshowfat", "-i", image, "::Z.BIN"}).out.find("<2-4> <6>"),
            std::string::npos);
  std::string listing = images::RunTool({"mdir", "-i", image, "::Z.BIN"}).out;
  EXPECT_NE(listing.find("2024-03-05"), std::string::npos) << listing;
  EXPECT_NE(listing.find("13:45"), std::string::npos) << listing;
  std::string attributes = images::RunTool({"mattrib", "-i", image, "::Z.BIN"}).out;
  // The first three columns are compared whole, so that the archive attribute is there and nothing
  // stands before it.
  EXPECT_EQ(attributes.substr(0, 3), "  A") << attributes;
  EXPECT_TRUE(FsckClean(image));
}

TEST_F(DosFiles, OpenFilesAreLimitedAndWritersExclusive) {
  std::string image = Volume("share.img");
  ASSERT_TRUE(images::PutFile(image, "ONE.TXT", "1"));
  ASSERT_TRUE(images::StartMachine({image}));
  pc::File* writer = pc::FileOpen("A:TWO.TXT", "wb");
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(pc::FileOpen("A:TWO.TXT", "wb"), nullptr);
  EXPECT_EQ(pc::FileLastError(), pc::kDosAccessDenied);
  EXPECT_EQ(pc::FileOpen("A:TWO.TXT", "rb"), nullptr);
  EXPECT_EQ(pc::FileLastError(), pc::kDosAccessDenied);
  // A stream opened for writing refuses the read before it touches the buffer, so the null pointer
  // is never used.
  EXPECT_EQ(pc::FileRead(nullptr, 1, 1, writer), 0u);
  EXPECT_EQ(pc::FileLastError(), pc::kDosAccessDenied);
  std::vector<pc::File*> readers;
  // Files are opened until one is refused. The loop leaves no call between that refusal and the
  // check of the last error.
  for (pc::File* file; (file = pc::FileOpen("A:ONE.TXT", "rb")) != nullptr;)
    readers.push_back(file);
  EXPECT_EQ(pc::FileLastError(), pc::kDosTooManyOpenFiles);
  EXPECT_EQ(readers.size(), 14u);  // with the writer: 15, what a DOS program has after 0-4
  for (pc::File* file : readers) EXPECT_EQ(pc::FileClose(file), 0);
  EXPECT_EQ(pc::FileClose(writer), 0);
  EXPECT_EQ(pc::FileClose(writer), -1);  // already closed
  EXPECT_EQ(pc::FileLastError(), pc::kDosInvalidHandle);
  // ONE.TXT exists and no one has it open any more, so only the mode is left as a reason to
  // refuse.
  EXPECT_EQ(pc::FileOpen("A:ONE.TXT", "r+"), nullptr);
  EXPECT_EQ(pc::FileLastError(), pc::kDosInvalidAccessCode);
}

// Writes logical sectors through interrupt 13h with the geometry of a 1.44M diskette.
void BiosWrite(int drive, uint32_t lba, const char* data) {
  // Sectors are numbered from 1, heads and cylinders from 0, with 18 sectors a track and 36 a
  // cylinder. Logical sector 39 is sector 4 of head 0 on cylinder 1.
  uint8_t sector = static_cast<uint8_t>(lba % 18 + 1), head = (lba / 18) % 2,
          cylinder = static_cast<uint8_t>(lba / 36);
  // The high bytes hold the function, the cylinder and the head, the low bytes the sector count of
  // 1, the sector and the drive.
  pc::Registers regs{pc::MakeWord(pc::kDisketteWrite, 1), 0, pc::MakeWord(cylinder, sector),
                     pc::MakeWord(head, static_cast<uint8_t>(drive)), false};
  // The call takes one kind of pointer for both directions, hence the cast; a write only reads
  // from the buffer.
  pc::CallDisketteBios(regs, const_cast<char*>(data));
  ASSERT_EQ(pc::HighByte(regs.ax), pc::kDisketteOk);
}

TEST_F(DosFiles, NothingReadIsTrustedAfterABiosWrite) {
  std::string image = Volume("reused.img");
  ASSERT_TRUE(images::PutFile(image, "OLD.TXT", images::Pattern(20000, 8)));
  // The same diskette emptied with other parameters: fewer root entries, bigger clusters.
  std::string blank = dir.Path("blank.img");
  // With 64 root entries and two sectors a cluster the root directory is shorter and each cluster
  // number means another place, so a layout remembered from before would go to the wrong sectors.
  ASSERT_EQ(images::RunTool({"mkfs.fat", "-C", "-r", "64", "-s", "2", blank, "1440"}).status, 0);
  std::string blankBytes = images::ReadHostFile(blank);
  ASSERT_TRUE(images::StartMachine({image}));

  std::string old;
  ASSERT_TRUE(ReadThrough("A:OLD.TXT", old));  // the volume is known now
  pc::File* open = pc::FileOpen("A:OLD.TXT", "rb");
  ASSERT_NE(open, nullptr);
  // Forty sectors cover the boot sector, both FATs and the root directory of either layout. The
  // writes go past the file library, which has to notice them by itself.
  for (uint32_t lba = 0; lba < 40; ++lba) BiosWrite(0, lba, blankBytes.data() + lba * 512);
  char byte;
  // The open file's clusters belong to the volume that was there before, so its handle is refused
  // as if the diskette had been changed.
  EXPECT_EQ(pc::FileRead(&byte, 1, 1, open), 0u);
  EXPECT_EQ(pc::FileLastError(), pc::kDosInvalidDiskChange);
  pc::FileClose(open);

  EXPECT_EQ(pc::FileOpen("A:OLD.TXT", "rb"), nullptr);
  EXPECT_EQ(pc::FileLastError(), pc::kDosFileNotFound);
  // 9000 bytes take nine of the new 1024-byte clusters, so both the FAT chain and the cluster size
  // must come from the new boot sector for the checks below to pass.
  std::string fresh = images::Pattern(9000, 9);
  ASSERT_TRUE(WriteThrough("A:NEW.TXT", fresh));
  pc::host::RemoveAllDiskettes();
  EXPECT_TRUE(FsckClean(image));
  EXPECT_EQ(images::ListRoot(image), std::vector<std::string>{"NEW.TXT"});
  std::string back;
  ASSERT_TRUE(images::GetFile(image, "NEW.TXT", back));
  EXPECT_TRUE(back == fresh);
}

TEST_F(DosFiles, ASwappedDisketteIsReadAfresh) {
  // The diskettes differ in size and hold a file of the same name, so anything kept from the first
  // would give wrong contents for the second.
  std::string first = Volume("first.img"), second = Volume("second.img", 720);
  ASSERT_TRUE(images::PutFile(first, "WHICH.TXT", "first"));
  ASSERT_TRUE(images::PutFile(second, "WHICH.TXT", "second diskette"));
  ASSERT_TRUE(images::StartMachine({first, second}));
  std::string data;
  ASSERT_TRUE(ReadThrough("A:WHICH.TXT", data));
  EXPECT_EQ(data, "first");
  // The key-script token swaps when the program reads up to it.
  std::string error;
  ASSERT_TRUE(pc::host::QueueKeyScript("<swap-a>x", error)) << error;
  // The swap stands before the x in the script, so it has happened by the time this key is
  // returned.
  EXPECT_EQ(pc::ReadKeystroke() & 0xFF, 'x');
  EXPECT_EQ(pc::host::DriveLabel(0), "A: second.img (720K, 2 of 2)");
  ASSERT_TRUE(ReadThrough("A:WHICH.TXT", data));
  EXPECT_EQ(data, "second diskette");
  // So does the host menu item, whose label tells what is in the drive.
  const pc::host::HostMenuItem* item = nullptr;
  for (const auto& candidate : pc::host::HostMenuItems())
    if (candidate.label().find("A: second.img") != std::string::npos) item = &candidate;
  ASSERT_NE(item, nullptr);
  // Two images take turns in the drive, so another swap brings back the first.
  item->action();
  ASSERT_TRUE(ReadThrough("A:WHICH.TXT", data));
  EXPECT_EQ(data, "first");

  // A file open while its diskette is taken out can't be written to the next one.
  std::string secondBefore = images::ReadHostFile(second);
  pc::File* file = pc::FileOpen("A:LATE.TXT", "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(pc::host::SwapDiskette(0));
  EXPECT_EQ(pc::FileWrite("late", 1, 4, file), 0u);
  EXPECT_EQ(pc::FileLastError(), pc::kDosInvalidDiskChange);
  // The close fails too: what it would have to write belongs to a diskette that is no longer in
  // the drive.
  EXPECT_EQ(pc::FileClose(file), -1);

  // The host menu opened during a transfer (a terminal's redraw tick) swaps once it is done:
  // that transfer still reaches the diskette it was meant for, and nothing after it.
  ASSERT_TRUE(pc::host::SwapDiskette(0));  // the first diskette again
  file = pc::FileOpen("A:TICK.TXT", "wb");
  ASSERT_NE(file, nullptr);
  // The front end is put in place only after the open, so that its first tick falls into the write
  // or the close below and not into creating the file.
  pc::host::UseFrontEnd(std::make_unique<SwappingFrontEnd>());
  EXPECT_EQ(pc::FileWrite("tick", 1, 4, file), 0u);
  EXPECT_EQ(pc::FileLastError(), pc::kDosInvalidDiskChange);
  EXPECT_EQ(pc::FileClose(file), -1);
  EXPECT_EQ(pc::host::DriveLabel(0), "A: second.img (720K, 2 of 2)");
  pc::host::RemoveAllDiskettes();
  // The snapshot was taken before both attempts, so this covers the write after the swap and the
  // one during it.
  EXPECT_TRUE(images::ReadHostFile(second) == secondBefore);
  // The interrupted files must not leave the first diskette with clusters or entries that
  // disagree.
  EXPECT_TRUE(FsckClean(first));
}

TEST_F(DosFiles, FailedTransfersAreRetriedThenReported) {
  std::string image = Volume("faults.img");
  ASSERT_TRUE(images::PutFile(image, "FILE.TXT", "data"));
  struct Case {
    const char* what;
    pc::host::DisketteOp op;
    uint8_t status;
    uint32_t times;
    const char* mode;
    int error;  // 0: the open succeeds after the retries
  };
  // One failure fewer than the attempts leaves the last attempt to succeed; as many failures as
  // attempts use them all up. The cases sit on both sides of that limit.
  const uint32_t attempts = pc::host::dos::kSectorAttempts;
  const Case cases[] = {
      {"read recovers", pc::host::DisketteOp::kRead, pc::kDisketteCrcError, attempts - 1, "rb", 0},
      {"read CRC", pc::host::DisketteOp::kRead, pc::kDisketteCrcError, attempts, "rb",
       pc::kDosCrcError},
      {"not ready", pc::host::DisketteOp::kRead, pc::kDisketteNotReady, attempts, "rb",
       pc::kDosNotReady},
      {"sector not found", pc::host::DisketteOp::kRead, pc::kDisketteSectorNotFound, attempts, "rb",
       pc::kDosSectorNotFound},
      {"seek", pc::host::DisketteOp::kRead, pc::kDisketteSeekFailed, attempts, "rb",
       pc::kDosSeekError},
      {"write recovers", pc::host::DisketteOp::kWrite, pc::kDisketteControllerFailure, attempts - 1,
       "wb", 0},
      {"write fault", pc::host::DisketteOp::kWrite, pc::kDisketteControllerFailure, attempts, "wb",
       pc::kDosWriteFault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(images::StartMachine({image}));
    pc::host::InjectDisketteFault({0, c.op, 1, c.status, c.times});
    // A read case opens a file that exists. A write case opens OTHER.TXT for writing, so that the
    // open itself has to write to the diskette.
    pc::File* file = pc::FileOpen(c.mode[0] == 'r' ? "A:FILE.TXT" : "A:OTHER.TXT", c.mode);
    // The counters are taken before the file is closed, so that they tell of the open alone.
    auto counters = pc::host::GetDisketteCounters(0);
    if (c.error == 0) {
      ASSERT_NE(file, nullptr) << pc::FileLastError();
      EXPECT_EQ(pc::FileClose(file), 0);
    } else {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(pc::FileLastError(), c.error);
    }
    // Every failure was followed by a reset.
    EXPECT_EQ(counters.failures, std::min<uint32_t>(c.times, attempts));
    EXPECT_EQ(counters.resets, counters.failures);
  }
  pc::host::RemoveAllDiskettes();
  // The image went through the failed write as well, and must still be consistent after it.
  EXPECT_TRUE(FsckClean(image));

  ASSERT_TRUE(images::StartMachine({image}));
  EXPECT_EQ(pc::FileOpen("B:FILE.TXT", "rb"), nullptr);  // drive B: is empty
  EXPECT_EQ(pc::FileLastError(), pc::kDosNotReady);
}

TEST_F(DosFiles, FileErrorTellsAFailedReadFromTheEnd) {
  // A file of two sectors; the read of its second sector fails for good, or doesn't.
  std::string image = Volume("error.img");
  std::string lines;
  // A line is 13 bytes, so 60 of them make 780: the file ends within its second sector.
  for (int i = 0; i < 60; ++i) lines += "LINE" + std::to_string(100 + i) + ".TXT\r\n";
  ASSERT_GT(lines.size(), 512u);
  ASSERT_TRUE(images::PutFile(image, "LINES.TXT", lines));
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "second sector unreadable" : "no failure");
    for (const char* mode : {"r", "rb"}) {
      ASSERT_TRUE(images::StartMachine({image}));
      pc::File* file = pc::FileOpen("A:LINES.TXT", mode);
      ASSERT_NE(file, nullptr);
      char buffer[16];
      // This brings in the first sector before the fault is set, so the fault can only meet the
      // second.
      ASSERT_NE(pc::FileGetLine(buffer, sizeof buffer, file), nullptr);
      EXPECT_EQ(pc::FileError(file), 0);
      // A thousand failures are meant to outlast the retries, so the sector stays unreadable to
      // the end.
      if (failing) pc::host::InjectDisketteFault({0, pc::host::DisketteOp::kRead, 1, 0x10, 1000});
      size_t got = strlen(buffer);
      if (mode[1] == 'b') {
        // More is asked for than the 767 bytes left after the first line, so the read comes back
        // short even without a fault.
        std::string rest(lines.size(), '\0');
        got += pc::FileRead(rest.data(), 1, static_cast<uint32_t>(rest.size()), file);
      } else {
        while (pc::FileGetLine(buffer, sizeof buffer, file) != nullptr) got += strlen(buffer);
      }
      // Both runs end in the same way, with a short count or a null line. Only this tells a
      // failure from the end of the file.
      EXPECT_EQ(pc::FileError(file) != 0, failing) << mode;
      if (failing) {
        EXPECT_EQ(pc::FileLastError(), pc::kDosCrcError);
        // Nothing of the second sector may be counted, so the total can't pass the first sector's
        // 512 bytes.
        EXPECT_LE(got, 512u);
      } else {
        EXPECT_EQ(got, mode[1] == 'b' ? lines.size() : lines.size() - 60);  // CR LF is LF
      }
      EXPECT_EQ(pc::FileClose(file), 0);
    }
  }
  // A transfer the stream refuses is a failure of the stream too.
  ASSERT_TRUE(images::StartMachine({image}));
  pc::File* writer = pc::FileOpen("A:NEW.TXT", "wb");
  ASSERT_NE(writer, nullptr);
  char byte;
  // A refused read gives 0 items, as the end of a file does, so the error mark has to be set here
  // as well. The file can still be closed without an error.
  EXPECT_EQ(pc::FileRead(&byte, 1, 1, writer), 0u);
  EXPECT_NE(pc::FileError(writer), 0);
  EXPECT_EQ(pc::FileClose(writer), 0);
}

TEST_F(DosFiles, FreeClustersAreTheFirstOnesAfterFreesAndOnAnotherDiskette) {
  std::string first = Volume("first.img"), second = Volume("second.img");
  ASSERT_TRUE(images::StartMachine({first, second}));
  ASSERT_TRUE(WriteThrough("A:X.BIN", std::string(1500, 'x')));  // clusters 2-4
  ASSERT_TRUE(WriteThrough("A:Y.BIN", "y"));                     // cluster 5
  // Opening with "wb" empties the file. The clusters are freed by the library itself here, so
  // where it goes on searching has to move back from behind 5 to 2.
  ASSERT_TRUE(WriteThrough("A:X.BIN", ""));                      // 2-4 free again
  ASSERT_TRUE(WriteThrough("A:Z.BIN", std::string(2000, 'z')));
  // Another diskette, its clusters all free: the search starts over at its first.
  ASSERT_TRUE(pc::host::SwapDiskette(0));
  // The last search on the first diskette ended at cluster 6; carried over to this one, it would
  // leave clusters 2 to 5 unused.
  ASSERT_TRUE(WriteThrough("A:W.BIN", "w"));
  pc::host::RemoveAllDiskettes();
  EXPECT_NE(images::RunTool({"mshowfat", "-i", first, "::Z.BIN"}).out.find("<2-4> <6>"),
            std::string::npos);
  EXPECT_NE(images::RunTool({"mshowfat", "-i", second, "::W.BIN"}).out.find("<2>"),
            std::string::npos);
  EXPECT_TRUE(FsckClean(first));
  EXPECT_TRUE(FsckClean(second));
}

TEST_F(DosFiles, WholeSectorsMoveInOneCallForEachTrack) {
  // 137 sectors of data from logical sector 33 on: the rest of track 1 and tracks 2 to 9. The
  // 136 whole sectors move in one call a track, the last 368 bytes through the file's buffer.
  std::string image = Volume("runs.img");
  const std::string data = images::Pattern(70000, 4);
  ASSERT_TRUE(images::StartMachine({image}));
  // Writing comes first because it makes the file that the second round reads.
  for (bool writing : {true, false}) {
    SCOPED_TRACE(writing ? "written" : "read");
    pc::host::RecordDisketteTransfers(true);
    std::string back;
    if (writing) {
      ASSERT_TRUE(WriteThrough("A:RUN.BIN", data));
    } else {
      ASSERT_TRUE(ReadThrough("A:RUN.BIN", back));
      EXPECT_TRUE(back == data);
    }
    std::vector<uint32_t> tracks;
    uint32_t sectors = 0;
    for (const pc::host::DisketteTransfer& transfer : pc::host::RecordedDisketteTransfers()) {
      // Sectors below 33 are the boot sector, the FATs and the root directory. Transfers in the
      // other direction are left out too, so each round counts only its own.
      if (transfer.lba < 33 || transfer.writing != writing) continue;  // not the file's data
      // The place within the track plus the count may reach 18 but not pass it, or the transfer
      // would run over the end of the track.
      EXPECT_LE(transfer.lba % 18 + transfer.count, 18u) << transfer.lba;
      tracks.push_back(transfer.lba / 18);
      sectors += transfer.count;
    }
    // Sector 33 is the 16th of track 1, so three sectors go there, 18 on each of tracks 2 to 8 and
    // seven on track 9. Track 9 comes twice because the last, partly filled sector is a transfer
    // of its own.
    EXPECT_EQ(tracks, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9}));
    EXPECT_EQ(sectors, 137u);
    pc::host::RecordDisketteTransfers(false);
  }
  pc::host::RemoveAllDiskettes();
  std::string back;
  ASSERT_TRUE(images::GetFile(image, "RUN.BIN", back));
  EXPECT_TRUE(back == data);
  EXPECT_TRUE(FsckClean(image));
}

}  // namespace
