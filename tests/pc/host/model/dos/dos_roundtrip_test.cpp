// Files round-trip between our DOS layer and mtools, on the four media types the program
// makes backups for, formatted by mformat and by mkfs.fat.
#include <gtest/gtest.h>

#include "pc/file.h"
#include "support/dos_io.h"
#include "support/drive_setup.h"
#include "support/images.h"

namespace {

// Checks that file contents survive between the DOS layer and mtools in both directions. One set
// of samples, scaled to the medium, is either put on the image by mtools and read through DOS, or
// written through DOS, checked by fsck and fetched with mtools. Each test formats its own image in
// its own temporary directory, so no volume passes from one test to another.
struct Medium {
  uint32_t kilobytes;
  images::Formatter formatter;
};

// gtest wants unique names of letters, digits and underscores: 1440 with kMformat becomes
// 1440_mformat. A formatter other than kMformat is printed as mkfs.
std::string PrintMedium(const ::testing::TestParamInfo<Medium>& info) {
  return std::to_string(info.param.kilobytes) +
         (info.param.formatter == images::Formatter::kMformat ? "_mformat" : "_mkfs");
}

struct Sample {
  std::string hostName;  // as mtools is given it
  std::string dosPath;   // as the program names it
  std::string data;
};

// Files of awkward sizes around sectors and clusters, one of about a third of the diskette,
// one under a long (mixed-case) name and one in a subdirectory.
std::vector<Sample> Samples(uint32_t kilobytes) {
  std::vector<Sample> samples;
  // The last size is 122880 on a 360K diskette, where the whole set comes to 202560 bytes and
  // still fits. Sizes must differ, as they make the file names.
  const size_t sizes[] = {0, 1, 511, 512, 513, 1025, 4097, 70001, kilobytes * 1024 / 3};
  int seed = 0;
  for (size_t size : sizes) {
    std::string name = "F" + std::to_string(size) + ".BIN";
    samples.push_back({name, "A:" + name, images::Pattern(size, ++seed)});
  }
  samples.push_back({"Mixed.txt", "a:mixed.TXT", "line one\r\nline two\r\n"});
  samples.push_back({"SUB/INNER.DAT", "A:SUB\\INNER.DAT", images::Pattern(3000, 99)});
  return samples;
}

class RoundTrip : public ::testing::TestWithParam<Medium> {
 protected:
  images::TempDir dir;
};

TEST_P(RoundTrip, FilesPutByMtoolsReadBackThroughDos) {
  std::string image = dir.Path("in.img");
  ASSERT_TRUE(images::MakeVolume(image, GetParam().kilobytes, GetParam().formatter));
  ASSERT_TRUE(images::MakeDirectory(image, "SUB"));
  auto samples = Samples(GetParam().kilobytes);
  for (const auto& sample : samples)
    ASSERT_TRUE(images::PutFile(image, sample.hostName, sample.data));
  ASSERT_TRUE(images::StartMachine({"ro:" + image}));
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.dosPath);
    std::string data;
    ASSERT_TRUE(images::ReadThrough(sample.dosPath, data)) << pc::FileLastError();
    // Sizes are compared apart so that a failure shows both lengths; the contents go through
    // EXPECT_TRUE, which does not print up to 491520 bytes.
    EXPECT_EQ(data.size(), sample.data.size());
    EXPECT_TRUE(data == sample.data);
  }
}

TEST_P(RoundTrip, FilesWrittenThroughDosPassFsckAndReadBackWithMtools) {
  std::string image = dir.Path("out.img");
  ASSERT_TRUE(images::MakeVolume(image, GetParam().kilobytes, GetParam().formatter));
  ASSERT_TRUE(images::MakeDirectory(image, "SUB"));
  auto samples = Samples(GetParam().kilobytes);
  ASSERT_TRUE(images::StartMachine({}, {image}));
  for (auto& sample : samples) {
    // The image is in the second list here, while the samples name drive A, so each path is moved:
    // a:mixed.TXT becomes B:mixed.TXT.
    sample.dosPath[0] = 'B';
    ASSERT_TRUE(images::WriteThrough(sample.dosPath, sample.data))
        << sample.dosPath << " " << pc::FileLastError();
  }
  pc::host::RemoveAllDiskettes();
  images::ToolRun fsck = images::CheckVolume(image);
  EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.dosPath);
    // A DOS short name is stored in capitals, so the file written as mixed.TXT is asked for as
    // MIXED.TXT.
    std::string dosName = sample.hostName == "Mixed.txt" ? "MIXED.TXT" : sample.hostName;
    std::string data;
    ASSERT_TRUE(images::GetFile(image, dosName, data));
    EXPECT_TRUE(data == sample.data);
  }
  std::string typed;
  ASSERT_TRUE(images::GetFile(image, "F4097.BIN", typed, /*useMtype=*/true));
  // Index 6 is the 4097 entry of the sizes in Samples; reordering them breaks this.
  EXPECT_TRUE(typed == samples[6].data);
}

INSTANTIATE_TEST_SUITE_P(Media, RoundTrip,
                         ::testing::Values(Medium{1440, images::Formatter::kMformat},
                                           Medium{720, images::Formatter::kMformat},
                                           Medium{1200, images::Formatter::kMformat},
                                           Medium{360, images::Formatter::kMformat},
                                           Medium{1440, images::Formatter::kMkfsFat},
                                           Medium{720, images::Formatter::kMkfsFat},
                                           Medium{1200, images::Formatter::kMkfsFat},
                                           Medium{360, images::Formatter::kMkfsFat}),
                         PrintMedium);

}  // namespace
