// The fuzz target's backup of a source image, replayed on the sample diskettes the fuzzer
// starts from and on every input it found wrong once (fuzz/regressions): each is backed up
// with the source untouched, every block given back and a box at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source_image.h"
#include "support/images.h"
#include "support/sample_disk.h"

namespace {

std::string BackUp(const std::string& image) {
  const std::string bytes = images::ReadHostFile(image);
  return fuzz::BackUpSourceImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(FuzzSourceImage, SampleDiskettesAndInputsFoundOnceAreBackedUp) {
  sample_disk::TempDir dir;
  for (const std::string& media : sample_disk::kMediaNames) {
    const std::string image = dir.Path("sample-" + media + ".img");
    ASSERT_TRUE(sample_disk::MakeSample(media, image));
    EXPECT_EQ(BackUp(image), "") << media;
    // Only its start, as the fuzzer takes it: the rest of the diskette reads as zeros.
    const std::string start = images::ReadHostFile(image).substr(0, 131072);
    EXPECT_EQ(fuzz::BackUpSourceImage(reinterpret_cast<const uint8_t*>(start.data()), start.size()),
              "")
        << media << ", the first 128 KB";
  }
  for (const std::string& input :
       images::KeptInputs(std::string(DISKTWIN_SOURCE_DIR) + "/fuzz/regressions"))
    EXPECT_EQ(BackUp(input), "") << input;
}

}  // namespace
