// Corrupt volumes are refused with the reason, and nothing is written to them.
#include <gtest/gtest.h>

#include <functional>

#include "pc/file.h"
#include "pc/host/model/dos/dos_state.h"
#include "support/drive_setup.h"
#include "support/images.h"

namespace {

using pc::host::dos::VolumeProblem;

// Little helpers over the bytes of a 1.44M image made by mformat (1 reserved sector, two FATs
// of 9 sectors, 224 root entries, one sector a cluster).
constexpr size_t kFat1 = 512, kFat2 = 10 * 512, kRoot = 19 * 512, kData = 33 * 512;

// The low byte goes first, as boot sector, FAT and directory fields are stored: 256 at offset 11
// becomes 00 01. The offset may be odd, so the bytes are set one at a time.
void PutWord(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Both FAT copies get the same 12-bit value, so a case damages the chain and not the agreement of
// the copies. Two entries share three bytes: cluster 4 takes the low 12 bits of the word at byte
// 6, cluster 5 the high 12 bits of the word at byte 7.
void SetFat(std::string& bytes, uint32_t cluster, uint16_t value) {
  for (size_t fat : {kFat1, kFat2}) {
    size_t offset = fat + cluster * 3 / 2;
    // char may be signed, so each byte is made unsigned before it is widened; otherwise a byte
    // from 80h up would set all the bits above it.
    uint16_t pair =
        static_cast<uint8_t>(bytes[offset]) | (static_cast<uint8_t>(bytes[offset + 1]) << 8);
    // The four bits kept belong to the neighbouring cluster. The value has to fit 12 bits, or for
    // an even cluster it would spill into them.
    pair = (cluster & 1) ? static_cast<uint16_t>((pair & 0x000F) | (value << 4))
                         : static_cast<uint16_t>((pair & 0xF000) | value);
    PutWord(bytes, offset, pair);
  }
}

// The offset of the entry named (11 bytes) in the directory sector at `sector`.
size_t Entry(const std::string& bytes, size_t sector, const char* name) {
  for (size_t at = sector; at < sector + 512; at += 32)
    if (bytes.compare(at, 11, name) == 0) return at;
  ADD_FAILURE() << "no entry " << name;
  return sector;
}

TEST(DosCorruptVolumes, AreRefusedWithTheReasonAndLeftAlone) {
  images::TempDir dir;
  std::string image = dir.Path("corrupt.img");
  ASSERT_TRUE(images::MakeVolume(image, 1440));
  // The files are made in this order on an empty volume. The cases below rely on the cluster
  // numbers that result.
  ASSERT_TRUE(images::PutFile(image, "A.BIN", images::Pattern(2000, 1)));  // clusters 2-5
  ASSERT_TRUE(images::PutFile(image, "B.BIN", images::Pattern(600, 2)));   // 6-7
  ASSERT_TRUE(images::MakeDirectory(image, "SUB"));                        // 8
  ASSERT_TRUE(images::PutFile(image, "SUB/INNER.TXT", "inner"));           // 9
  const std::string good = images::ReadHostFile(image);
  const size_t a = Entry(good, kRoot, "A       BIN");
  const size_t sub = Entry(good, kRoot, "SUB        ");
  // Data clusters are numbered from 2, so cluster 8 is the seventh data sector, logical sector 39.
  const size_t subSector = kData + (8 - 2) * 512;

  using Mutation = std::function<void(std::string&)>;
  struct Case {
    const char* what;
    Mutation mutate;
    const char* path;
    VolumeProblem problem;
  };
  // Some of the numbers: 20 sectors end before the 33 that precede the data; a size of 3000 needs
  // more than the four clusters (2048 bytes) of A.BIN; pointing cluster 4 at 2 gives the chain 2,
  // 3, 4, 2.
  const Case cases[] = {
      {"256-byte sectors", [](std::string& b) { PutWord(b, 11, 256); }, "A:A.BIN",
       VolumeProblem::kBytesPerSector},
      {"3 sectors a cluster", [](std::string& b) { b[13] = 3; }, "A:A.BIN",
       VolumeProblem::kSectorsPerCluster},
      {"no cluster size", [](std::string& b) { b[13] = 0; }, "A:A.BIN",
       VolumeProblem::kSectorsPerCluster},
      {"no reserved sector", [](std::string& b) { PutWord(b, 14, 0); }, "A:A.BIN",
       VolumeProblem::kReservedSectors},
      {"no FAT", [](std::string& b) { b[16] = 0; }, "A:A.BIN", VolumeProblem::kFatCount},
      {"9 FATs", [](std::string& b) { b[16] = 9; }, "A:A.BIN", VolumeProblem::kFatCount},
      {"no root entries", [](std::string& b) { PutWord(b, 17, 0); }, "A:A.BIN",
       VolumeProblem::kRootEntries},
      {"root past the end", [](std::string& b) { PutWord(b, 17, 0xFFF0); }, "A:A.BIN",
       VolumeProblem::kNoDataArea},
      {"no sectors",
       [](std::string& b) {
         // A zero word at 19 sends a reader to the 32-bit count at 32, so both of its words are
         // cleared too.
         PutWord(b, 19, 0);
         PutWord(b, 32, 0);
         PutWord(b, 34, 0);
       },
       "A:A.BIN", VolumeProblem::kTotalSectors},
      {"20 sectors", [](std::string& b) { PutWord(b, 19, 20); }, "A:A.BIN",
       VolumeProblem::kNoDataArea},
      {"too many clusters", [](std::string& b) { PutWord(b, 19, 60000); }, "A:A.BIN",
       VolumeProblem::kTooManyClusters},
      {"media 12h", [](std::string& b) { b[21] = 0x12; }, "A:A.BIN",
       VolumeProblem::kMediaDescriptor},
      {"no FAT sectors", [](std::string& b) { PutWord(b, 22, 0); }, "A:A.BIN",
       VolumeProblem::kSectorsPerFat},
      {"FAT too small", [](std::string& b) { PutWord(b, 22, 1); }, "A:A.BIN",
       VolumeProblem::kFatTooSmall},
      {"no sectors a track", [](std::string& b) { PutWord(b, 24, 0); }, "A:A.BIN",
       VolumeProblem::kSectorsPerTrack},
      {"64 sectors a track", [](std::string& b) { PutWord(b, 24, 64); }, "A:A.BIN",
       VolumeProblem::kSectorsPerTrack},
      {"7 heads", [](std::string& b) { PutWord(b, 26, 7); }, "A:A.BIN", VolumeProblem::kHeads},
      {"chain loops", [](std::string& b) { SetFat(b, 4, 2); }, "A:A.BIN",
       VolumeProblem::kChainLoops},
      {"chain leaves the volume", [](std::string& b) { SetFat(b, 3, 0xF00); }, "A:A.BIN",
       VolumeProblem::kChainLeavesVolume},
      {"chain runs into a free cluster", [](std::string& b) { SetFat(b, 3, 0); }, "A:A.BIN",
       VolumeProblem::kChainBroken},
      {"chain runs into a bad cluster", [](std::string& b) { SetFat(b, 5, 0xFF7); }, "A:A.BIN",
       VolumeProblem::kChainBroken},
      {"first cluster past the end", [a](std::string& b) { PutWord(b, a + 26, 4000); }, "A:A.BIN",
       VolumeProblem::kFirstCluster},
      {"first cluster 1", [a](std::string& b) { PutWord(b, a + 26, 1); }, "A:A.BIN",
       VolumeProblem::kFirstCluster},
      {"size beyond the chain", [a](std::string& b) { PutWord(b, a + 28, 3000); }, "A:A.BIN",
       VolumeProblem::kSizeBeyondChain},
      {"size without a chain", [a](std::string& b) { PutWord(b, a + 26, 0); }, "A:A.BIN",
       VolumeProblem::kSizeBeyondChain},
      {"subdirectory past the end", [sub](std::string& b) { PutWord(b, sub + 26, 3000); },
       "A:SUB\\INNER.TXT", VolumeProblem::kFirstCluster},
      {"subdirectory chain loops",
       [subSector](std::string& b) {
         SetFat(b, 8, 8);
         // Slots 0 to 2 hold the two dot entries and INNER.TXT. The rest are marked deleted,
         // because a slot that starts with zero would end the search before the chain is followed.
         for (size_t at = subSector + 3 * 32; at < subSector + 512; at += 32) b[at] = '\xE5';
       },
       "A:SUB\\NOTHERE.TXT", VolumeProblem::kChainLoops},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.mutate(bytes);
    // A change that happens to write what is there already would test nothing.
    ASSERT_NE(bytes, good);
    ASSERT_TRUE(images::WriteHostFile(image, bytes));
    ASSERT_TRUE(images::StartMachine({image}));
    // The modes that write are refused just like those that read, so none gets as far as creating
    // or emptying a file.
    for (const char* mode : {"rb", "r", "ab", "wb"}) {
      SCOPED_TRACE(mode);
      EXPECT_EQ(pc::FileOpen(c.path, mode), nullptr);
      EXPECT_EQ(pc::FileLastError(), pc::kDosGeneralFailure);
      // The DOS error is the same for every case; only this value tells them apart.
      EXPECT_EQ(pc::host::dos::LastVolumeProblem(), c.problem)
          << pc::host::dos::VolumeProblemText(pc::host::dos::LastVolumeProblem());
    }
    pc::host::RemoveAllDiskettes();
    // The comparison is with the damaged bytes, and is made as a truth value so that a mismatch
    // doesn't print the whole image.
    EXPECT_TRUE(images::ReadHostFile(image) == bytes);
  }
}

}  // namespace
