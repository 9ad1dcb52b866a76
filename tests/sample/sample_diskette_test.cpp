// The sample diagnostic diskettes made by mksample: checked with mtools and
// fsck.fat, and booted under qemu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>

#include "support/sample_disk.h"

namespace {

using sample_disk::BootUnderQemu;
using sample_disk::CommandResult;
using sample_disk::ImageFile;
using sample_disk::ReadFile;
using sample_disk::RunCommand;
using sample_disk::TempDir;

// What a diskette of each media type must say about itself.
struct MediaFacts {
  // Also the media argument of MakeSample, MakeBlank and BootUnderQemu.
  const char* name;
  unsigned totalSectors;
  uint8_t mediaDescriptor;
  uint8_t sectorsPerCluster;
  unsigned rootEntries;
  unsigned sectorsPerFat;
  unsigned sectorsPerTrack;
  // These three follow from the fields above. For 1.44M the root directory starts after the boot
  // sector and two FATs, 1 + 2 * 9 = 19 (13h); it takes 224 entries * 32 / 512 = 14 sectors (0Eh);
  // data starts at 19 + 14 = 33 (21h).
  uint8_t firstDataSector;  // the boot program's bytes at 0ACh, 148h, 14Ah
  uint8_t firstRootSector;
  uint8_t rootSectors;
};

constexpr MediaFacts kFacts[] = {
    {"1.44M", 2880, 0xF0, 1, 224, 9, 18, 0x21, 0x13, 0x0E},
    {"720K", 1440, 0xF9, 2, 112, 3, 9, 0x0E, 0x07, 0x07},
    {"1.2M", 2400, 0xF9, 1, 224, 7, 15, 0x1D, 0x0F, 0x0E},
    {"360K", 720, 0xFD, 2, 112, 2, 9, 0x0C, 0x05, 0x07},
};

// Reads a little-endian word: bytes 40h 0Bh give 0B40h, or 2880. The caller makes sure that at + 1
// is inside the vector.
unsigned Word(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Keeps every byte, zeros and CRs included, so that a file can be compared with a command's output
// by ==.
std::string Text(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Each test gets its own directory and a newly made sample, so nothing one test does to its image
// reaches another. A failed ASSERT in SetUp keeps the test body from running.
class SampleDiskette : public testing::TestWithParam<MediaFacts> {
 protected:
  void SetUp() override { ASSERT_TRUE(sample_disk::MakeSample(GetParam().name, image_)); }
  TempDir dir_;
  // Built from dir_, which therefore has to be declared first.
  std::string image_ = dir_.Path("sample.img");
};

// GoogleTest finds this by argument type and shows the media name in place of the struct's raw
// bytes.
void PrintTo(const MediaFacts& facts, std::ostream* out) {
  *out << facts.name;
}

// Test names: 1440K, 720K, 1200K, 360K.
std::string MediaTestName(const testing::TestParamInfo<MediaFacts>& param) {
  // Two 512-byte sectors make 1 KB, so 2880 sectors become 1440K. The name field wouldn't do, as a
  // test name can't hold the dot of "1.44M".
  return "Media" + std::to_string(param.param.totalSectors / 2) + "K";
}

INSTANTIATE_TEST_SUITE_P(AllMedia, SampleDiskette, testing::ValuesIn(kFacts), MediaTestName);

TEST_P(SampleDiskette, IsACleanVolumeWithTheGeometryOfItsMedia) {
  const MediaFacts& facts = GetParam();
  std::vector<unsigned char> image = ReadFile(image_);
  // Fatal on a mismatch, since the checks below index the image at fixed offsets.
  ASSERT_EQ(image.size(), facts.totalSectors * 512u);

  // With -n fsck.fat only reports and leaves the image as it is.
  CommandResult fsck = RunCommand({"fsck.fat", "-n", image_});
  EXPECT_EQ(fsck.status, 0) << fsck.out;

  // From here the fields of the FAT boot sector in order of offset. Those compared with constants
  // are the same on all four media: 512-byte sectors, one reserved sector, two FATs and two heads.
  EXPECT_EQ(Word(image, 0x0B), 512u);
  EXPECT_EQ(image[0x0D], facts.sectorsPerCluster);
  EXPECT_EQ(Word(image, 0x0E), 1u);
  EXPECT_EQ(image[0x10], 2);
  EXPECT_EQ(Word(image, 0x11), facts.rootEntries);
  EXPECT_EQ(Word(image, 0x13), facts.totalSectors);
  EXPECT_EQ(image[0x15], facts.mediaDescriptor);
  EXPECT_EQ(Word(image, 0x16), facts.sectorsPerFat);
  EXPECT_EQ(Word(image, 0x18), facts.sectorsPerTrack);
  EXPECT_EQ(Word(image, 0x1A), 2u);
  EXPECT_EQ(image[0xAC], facts.firstDataSector);
  EXPECT_EQ(image[0x148], facts.firstRootSector);
  EXPECT_EQ(image[0x14A], facts.rootSectors);
  EXPECT_EQ(Word(image, 0x1FE), 0xAA55u);
  // Both FAT copies begin with the media descriptor.
  for (unsigned copy = 0; copy < 2; ++copy) {
    // The FATs follow the one reserved sector back to back: on 360K, with 2 sectors per FAT, they
    // start at sectors 1 and 3, bytes 512 and 1536.
    std::size_t at = (1 + copy * facts.sectorsPerFat) * 512;
    EXPECT_EQ(image[at], facts.mediaDescriptor) << "FAT " << copy + 1;
    // The first two FAT12 entries fill three bytes, the descriptor and then FFh FFh.
    EXPECT_EQ(Word(image, at + 1), 0xFFFFu) << "FAT " << copy + 1;
  }
}

TEST_P(SampleDiskette, HoldsTheListedFilesAndOneUnlistedFile) {
  CommandResult dir = RunCommand({"mdir", "-b", "-i", image_, "::"});
  ASSERT_EQ(dir.status, 0) << dir.out;
  std::set<std::string> onDisk;
  std::istringstream dirLines(dir.out);
  // mdir -b prints a path such as ::/DIAG.SYS, and the part after the last slash is the name.
  // Without a slash, npos + 1 wraps to 0 and the whole line is kept.
  for (std::string line; std::getline(dirLines, line);)
    onDisk.insert(line.substr(line.rfind('/') + 1));
  EXPECT_EQ(onDisk, (std::set<std::string>{"DIAG.SYS", "DISKTWIN.DFN", "README.TXT", "EMPTY.DAT",
                                           "LARGE.DAT", "NOTES.TXT"}));

  // DISKTWIN.DFN: DOS text naming files of the diskette, itself among them, but not NOTES.TXT.
  CommandResult list = RunCommand({"mtype", "-i", image_, "::DISKTWIN.DFN"});
  ASSERT_EQ(list.status, 0) << list.out;
  EXPECT_EQ(list.out, Text(ReadFile(SAMPLE_FILES_DIR "/DISKTWIN.DFN")));
  std::set<std::string> listed;
  std::istringstream listLines(list.out);
  for (std::string line; std::getline(listLines, line);) {
    // Must be fatal: back() and size() - 1 below need at least one character.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r') << "line " << line << " does not end with CR LF";
    // getline has removed the LF, so only the CR is left to cut off.
    listed.insert(line.substr(0, line.size() - 1));
  }
  EXPECT_EQ(listed.count("DIAG.SYS"), 1u);
  EXPECT_EQ(listed.count("DISKTWIN.DFN"), 1u);
  EXPECT_EQ(listed.count("NOTES.TXT"), 0u);
  // One direction only: a listed file must be on the diskette, while NOTES.TXT is there unlisted.
  for (const std::string& name : listed) EXPECT_EQ(onDisk.count(name), 1u) << name;

  EXPECT_EQ(ImageFile(image_, "DIAG.SYS").out, Text(ReadFile(SAMPLE_DIAGNOSTIC_BIN)));
  EXPECT_EQ(RunCommand({"mtype", "-i", image_, "::README.TXT"}).out,
            Text(ReadFile(SAMPLE_FILES_DIR "/README.TXT")));
  EXPECT_EQ(RunCommand({"mtype", "-i", image_, "::NOTES.TXT"}).out,
            Text(ReadFile(SAMPLE_FILES_DIR "/NOTES.TXT")));
  CommandResult empty = ImageFile(image_, "EMPTY.DAT");
  // The status is checked too, because a failed read could also give empty output.
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");

  // LARGE.DAT: more than 64 KB of bytes i * 7 + i / 251, every byte value among them.
  std::string large = ImageFile(image_, "LARGE.DAT").out;
  EXPECT_GT(large.size(), 65536u);
  // The i / 251 term keeps the pattern from repeating every 256 bytes. With i * 7 alone all
  // 512-byte sectors would be alike; with it, bytes one sector apart differ by 2 or 3, so a sector
  // read from the wrong place shows. Counting the mismatches gives one failure instead of
  // thousands.
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < large.size(); ++i)
    if (static_cast<unsigned char>(large[i]) != static_cast<unsigned char>(i * 7 + i / 251))
      ++wrong;
  EXPECT_EQ(wrong, 0u);
}

TEST_P(SampleDiskette, BootsIntoTheDiagnostic) {
  const MediaFacts& facts = GetParam();
  std::string com1 = BootUnderQemu(image_, facts.name);
  EXPECT_NE(com1.find("DISKTWIN sample diagnostic 1.0\r\n"), std::string::npos) << com1;
  // For 1.44M this makes "Boot media F0h, 2880 sectors, 18 per track", from the same facts the
  // boot sector was checked against.
  std::string geometry = "Boot media " + Hex(facts.mediaDescriptor) + "h, " +
                         std::to_string(facts.totalSectors) + " sectors, " +
                         std::to_string(facts.sectorsPerTrack) + " per track\r\n";
  EXPECT_NE(com1.find(geometry), std::string::npos) << com1;
  EXPECT_NE(com1.find("File check passed\r\n"), std::string::npos) << com1;
}

TEST(SampleDisketteBoot, FollowsTheFatChainOfAFragmentedDiagnostic) {
  // One media type with a sector per cluster and one with two, so the chain is followed with both
  // cluster sizes.
  for (const char* media : {"1.44M", "360K"}) {
    SCOPED_TRACE(media);
    TempDir dir;
    std::string image = dir.Path("fragmented.img");
    // The third argument asks for a fragmented DIAG.SYS; the count of runs below confirms that it
    // is, as a file in one piece would boot without the chain being followed.
    ASSERT_TRUE(sample_disk::MakeSample(media, image, true));
    EXPECT_TRUE(images::VolumeIsClean(image));
    // mshowfat lists one <first-last> run per fragment.
    std::string runs = RunCommand({"mshowfat", "-i", image, "::DIAG.SYS"}).out;
    // At least three fragments, so two jumps or more.
    EXPECT_GT(std::count(runs.begin(), runs.end(), '<'), 2) << runs;
    std::string com1 = BootUnderQemu(image, media);
    EXPECT_NE(com1.find("File check passed\r\n"), std::string::npos) << com1;
  }
}

// Spoilt 720K samples and what their boot must show.
TEST(SampleDisketteBoot, ReportsWhatItCannotLoad) {
  std::vector<unsigned char> diag = ReadFile(SAMPLE_DIAGNOSTIC_BIN);
  struct Case {
    const char* what;
    // A plain function pointer, which only lambdas without captures convert to; that is why the
    // program's bytes come in as a parameter.
    void (*spoil)(const std::string& image, const std::vector<unsigned char>& diag);
    const char* expected;
  } cases[] = {
      {"no DIAG.SYS",
       [](const std::string& image, const std::vector<unsigned char>&) {
         RunCommand({"mdel", "-i", image, "::DIAG.SYS"});
       },
       "Boot: DIAG.SYS not found\r\n"},
      {"first root sector of 1.44M media",
       [](const std::string& image, const std::vector<unsigned char>&) {
         std::vector<unsigned char> bytes = ReadFile(image);
         // On 720K the root directory is at sector 7 and data starts at 14, so sector 19 (13h)
         // lies among the file data, where the name isn't found.
         bytes[0x148] = 0x13;
         sample_disk::WriteFile(image, bytes);
       },
       "Boot: DIAG.SYS not found\r\n"},
      {"first data sector of 1.44M media",
       [](const std::string& image, const std::vector<unsigned char>&) {
         std::vector<unsigned char> bytes = ReadFile(image);
         // 33 in place of 14: the directory entry is still found, but each cluster is read 19
         // sectors too far on.
         bytes[0xAC] = 0x21;
         sample_disk::WriteFile(image, bytes);
       },
       "Boot: DIAG.SYS damaged\r\n"},
      {"last byte of DIAG.SYS changed",
       [](const std::string& image, const std::vector<unsigned char>& program) {
         std::vector<unsigned char> bytes = ReadFile(image);
         // Finds the program by its content, which works because it lies in one piece in this
         // sample.
         auto at = std::search(bytes.begin(), bytes.end(), program.begin(), program.end());
         ASSERT_NE(at, bytes.end());
         // Flipping all the bits is sure to change the byte. The program still loads and starts,
         // and its own file check has to notice.
         at[program.size() - 1] ^= 0xFF;
         sample_disk::WriteFile(image, bytes);
       },
       "File check FAILED\r\n"},
      {"bytes after the three boot bytes changed",
       [](const std::string& image, const std::vector<unsigned char>&) {
         std::vector<unsigned char> bytes = ReadFile(image);
         // The three boot values are single bytes. Changing the byte after each must make no
         // difference, so this case expects a normal boot.
         bytes[0xAD] = bytes[0x149] = bytes[0x14B] = 0xFF;
         sample_disk::WriteFile(image, bytes);
       },
       "File check passed\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string image = dir.Path("spoilt.img");
    // A new sample for each case, so that the damage doesn't add up.
    ASSERT_TRUE(sample_disk::MakeSample("720K", image));
    c.spoil(image, diag);
    std::string com1 = BootUnderQemu(image, "720K");
    EXPECT_NE(com1.find(c.expected), std::string::npos) << com1;
  }
}

TEST(BlankImage, IsZeroFilledAndOfTheMediaSize) {
  for (const MediaFacts& facts : kFacts) {
    SCOPED_TRACE(facts.name);
    TempDir dir;
    std::string image = dir.Path("blank.img");
    ASSERT_TRUE(sample_disk::MakeBlank(facts.name, image));
    std::vector<unsigned char> bytes = ReadFile(image);
    EXPECT_EQ(bytes.size(), facts.totalSectors * 512u);
    // As many zeros as bytes means that every byte is zero. The cast matches the signed type that
    // std::count returns.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
  }
}

}  // namespace
