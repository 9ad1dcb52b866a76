// The archive fuzz target's decoding, replayed on the archives it starts from (dsktrans's of
// the samples, a TeleDisk one compressed), on each of them cut short at many places, and on
// every input it found wrong once (fuzz/archive_regressions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive.h"
#include "support/archives.h"
#include "support/images.h"
#include "support/lzhuf_pack.h"
#include "support/sample_disk.h"

namespace {

std::string Decode(const std::string& bytes) {
  return fuzz::DecodeArchiveImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(FuzzArchive, SeedsAndInputsFoundOnceDecode) {
  images::TempDir dir;
  const std::string raw = dir.Path("sample.img");
  ASSERT_TRUE(sample_disk::MakeSample("360K", raw));
  std::vector<std::string> seeds;
  for (const archives::ArchiveType& type : archives::kTypes) {
    const std::string path = dir.Path(std::string("sample.") + type.dsktrans);
    ASSERT_TRUE(archives::Dsktrans("raw", type.dsktrans, raw, path));
    seeds.push_back(images::ReadHostFile(path));
  }
  seeds.push_back(lzhuf_pack::CompressTeleDisk(seeds[1]));
  for (const std::string& seed : seeds) {
    SCOPED_TRACE(seed.substr(0, 4));
    EXPECT_EQ(Decode(seed), "");
    for (size_t keep = 0; keep < seed.size(); keep += 61)
      EXPECT_EQ(Decode(seed.substr(0, keep)), "");
  }
  for (const std::string& input :
       images::KeptInputs(std::string(DISKTWIN_SOURCE_DIR) + "/fuzz/archive_regressions"))
    EXPECT_EQ(Decode(images::ReadHostFile(input)), "") << input;
}

}  // namespace
