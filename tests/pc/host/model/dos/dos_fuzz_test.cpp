// Randomly damaged volumes: every file call comes back, and nothing lands outside the volume.
#include <gtest/gtest.h>

#include <string>

#include "pc/file.h"
#include "support/drive_setup.h"
#include "support/images.h"

namespace {

// Damages a few bytes of a well-formed 360K image, drives the file calls over it and compares the
// image before and after. Each of the 200 rounds starts from the same undamaged copy, so one
// round's damage or writes never reach the next. The calls' results go unchecked, since failing is
// an acceptable answer here; the test asks that they return and that writes stay within bounds.
constexpr size_t kSector = 512;

// Little-endian, as FAT volumes store words: D0 02 gives 02D0h, 720. The casts to uint8_t keep a
// byte of 80h or more from sign-extending into the high half.
uint16_t Word(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                               (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

// Every kind of call on a path, each bounded, whatever the volume holds.
void Exercise(const char* path) {
  static char buffer[70000];
  if (pc::File* file = pc::FileOpen(path, "rb")) {
    pc::FileLength(pc::FileHandle(file));
    for (int i = 0; i < 4 && pc::FileRead(buffer, 1, sizeof buffer, file) > 0; ++i) {
    }
    pc::FileClose(file);
  }
  if (pc::File* file = pc::FileOpen(path, "r")) {
    char line[15];
    for (int i = 0; i < 200 && pc::FileGetLine(line, sizeof line, file) != nullptr; ++i) {
    }
    pc::FileClose(file);
  }
  if (pc::File* file = pc::FileOpen(path, "ab")) {
    pc::FileWrite(buffer, 1, 700, file);
    pc::FileClose(file);
  }
  if (pc::File* file = pc::FileOpen(path, "wb")) {
    pc::FileWrite(buffer, 1, 3000, file);
    int handle = pc::FileHandle(file);
    // With 1024-byte clusters, 3000 bytes take three, 100 leave one and 5000 need five, so the
    // chain is both cut and extended.
    pc::FileSetLength(handle, 100);
    pc::FileSetLength(handle, 5000);
    pc::FileClose(file);
  }
}

TEST(DosDamagedVolumes, EveryCallComesBackAndWritesStayInside) {
  images::TempDir dir;
  const std::string image = dir.Path("fuzz.img");
  ASSERT_TRUE(images::MakeVolume(image, 360));
  ASSERT_TRUE(images::PutFile(image, "A.BIN", images::Pattern(5000, 1)));
  ASSERT_TRUE(images::PutFile(image, "LIST.TXT", "IO.SYS\r\nCOMMAND.COM\r\n\x1A"));
  ASSERT_TRUE(images::MakeDirectory(image, "SUB"));
  ASSERT_TRUE(images::PutFile(image, "SUB/IN.TXT", images::Pattern(1500, 2)));
  const std::string good = images::ReadHostFile(image);
  // 360K by mformat: 1 reserved sector, 2 FATs of 2 sectors, 7 root sectors, 2-sector clusters.
  const size_t dataStart = (1 + 2 * Word(good, 22) + 7) * kSector;
  const size_t regions[][2] = {
      {11, 51},                               // boot sector parameters
      {kSector, dataStart - 7 * kSector},     // FATs
      {dataStart - 7 * kSector, dataStart},   // root directory
      {dataStart, dataStart + 40 * kSector},  // data, the subdirectory among it
  };

  // A fixed seed repeats the same damage on every run. Xorshift needs a nonzero state, and below
  // must not be zero.
  uint32_t state = 12345;
  auto random = [&state](uint32_t below) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % below;
  };
  for (int round = 0; round < 200; ++round) {
    std::string bytes = good;
    const auto& region = regions[round % 4];
    for (uint32_t n = 1 + random(6); n > 0; --n) {
      size_t at = region[0] + random(static_cast<uint32_t>(region[1] - region[0]));
      bytes[at] = static_cast<char>(random(3) == 0 ? 0xFF : random(256));
    }
    ASSERT_TRUE(images::WriteHostFile(image, bytes));
    ASSERT_TRUE(images::StartMachine({image}));
    for (const char* path : {"A:A.BIN", "A:LIST.TXT", "A:SUB\\IN.TXT", "A:NEW.BIN",
                             "A:SUB\\NEW.BIN", "A:SUB\\DEEPER\\X.BIN"})
      Exercise(path);
    pc::host::RemoveAllDiskettes();

    SCOPED_TRACE("round " + std::to_string(round));
    const std::string after = images::ReadHostFile(image);
    ASSERT_EQ(after.size(), bytes.size());
    // DOS never writes the boot sector, nor past the sectors it counts for the volume.
    EXPECT_TRUE(after.compare(0, kSector, bytes, 0, kSector) == 0);
    // The count comes from the damaged bytes the machine was given. A count of 208 sectors puts
    // the limit at 106496, and the rest must be unchanged; the intact 720 equals the file size,
    // leaving no tail to compare. The size test also keeps compare's start position in range.
    const size_t total = Word(bytes, 19) != 0 ? Word(bytes, 19) * kSector : bytes.size();
    if (total < bytes.size() && Word(bytes, 24) == 9 && Word(bytes, 26) == 2) {
      EXPECT_TRUE(after.compare(total, std::string::npos, bytes, total, std::string::npos) == 0);
    }
  }
}

}  // namespace
