// Reading a backup back: in whole tracks, a sector at a time only where a track won't read,
// and not at all when the machine is told not to verify.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup_fixture.h"
#include "backup_in_process.h"
#include "pc/diskette_bios.h"

using namespace backup_test;

namespace {

constexpr uint32_t kSectorsPerTrack = 18;  // 1.44M
constexpr uint32_t kDataStart = 33;

const std::vector<ListedFile> kFiles = {
    {"FIRST.BIN", 20000}, {"SECOND.BIN", 70001}, {"EMPTY.DAT", 0}, {"LAST.TXT", 9}};

// The destination's reads after its last write: the reading back.
std::vector<pc::host::DisketteTransfer> ReadBack(const InProcessRun& run) {
  size_t lastWrite = 0;
  for (size_t i = 0; i < run.transfers.size(); ++i)
    if (run.transfers[i].drive == 1 && run.transfers[i].writing) lastWrite = i;
  std::vector<pc::host::DisketteTransfer> reads;
  for (size_t i = lastWrite + 1; i < run.transfers.size(); ++i)
    if (run.transfers[i].drive == 1) reads.push_back(run.transfers[i]);
  return reads;
}

bool Succeeded(const InProcessRun& run) {
  return !run.screens.empty() && run.At(9, 30, 22) == "A Copy/Backup has been";
}

uint32_t UsedSectors() {
  uint32_t sectors = kDataStart;
  for (const ListedFile& file : kFiles) sectors += static_cast<uint32_t>((file.size + 511) / 512);
  return sectors;
}

TEST(BackupVerify, ReadsTheRestOfATrackInOneTransfer) {
  InProcessRun run;
  run.Make(kFiles);
  ASSERT_EQ(run.Go(), KeyEscape);
  ASSERT_TRUE(Succeeded(run));
  const std::vector<pc::host::DisketteTransfer> reads = ReadBack(run);
  ASSERT_FALSE(reads.empty());
  // The boot sector first, alone; every other read runs to the end of its track.
  EXPECT_EQ(reads[0].lba, 0u);
  EXPECT_EQ(reads[0].count, 1u);
  std::vector<bool> read(2880, false);
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i].status, 0u) << i;
    if (i > 0) {
      EXPECT_EQ(reads[i].lba % kSectorsPerTrack + reads[i].count, kSectorsPerTrack) << i;
    }
    for (uint32_t s = reads[i].lba; s < reads[i].lba + reads[i].count; ++s) read[s] = true;
  }
  // Every sector in use came back, in no more reads than the tracks they lie on and the boot
  // sector's.
  const uint32_t used = UsedSectors();
  for (uint32_t s = 0; s < used; ++s) EXPECT_TRUE(read[s]) << "sector " << s << " not read back";
  EXPECT_LE(reads.size(), 1 + (used + kSectorsPerTrack - 1) / kSectorsPerTrack);
}

TEST(BackupVerify, ATrackThatWontReadWholeIsReadASectorAtATime) {
  InProcessRun run;
  run.Make(kFiles);
  ASSERT_EQ(run.Go(), KeyEscape);
  const std::vector<pc::host::DisketteTransfer> clean = ReadBack(run);
  ASSERT_GE(clean.size(), 3u);
  // The read of the last track in use (the destination's last read) fails all five times,
  // with a CRC error: each sector wanted of that track is then read alone, and the backup is
  // still whole.
  const uint32_t first = clean.back().lba;
  ASSERT_EQ(run.Go({{1, pc::host::DisketteOp::kRead, run.counts.destinationReads,
                     pc::kDisketteCrcError, 5}}),
            KeyEscape);
  EXPECT_TRUE(Succeeded(run));
  const std::vector<pc::host::DisketteTransfer> reads = ReadBack(run);
  ASSERT_EQ(reads.size(), clean.size() - 1 + 5 + (UsedSectors() - first));
  for (size_t i = clean.size() - 1; i < reads.size(); ++i) {
    const size_t tried = i - (clean.size() - 1);
    if (tried < 5) {
      EXPECT_EQ(reads[i].status, pc::kDisketteCrcError) << i;
      EXPECT_EQ(reads[i].lba, first) << i;
    } else {
      EXPECT_EQ(reads[i].status, 0u) << i;
      EXPECT_EQ(reads[i].count, 1u) << i;
      EXPECT_EQ(reads[i].lba, first + tried - 5) << i;
    }
  }
}

TEST(BackupVerify, NoReadingBackWhenToldNotToVerify) {
  InProcessRun run;
  run.Make(kFiles);
  run.verify = false;
  // The first write of a file reports success and goes nowhere: only reading back finds that.
  ASSERT_EQ(run.Go({{1, pc::host::DisketteOp::kWrite, 35, 0, 1, pc::host::DisketteSilence::kLost}}),
            KeyEscape);
  EXPECT_TRUE(Succeeded(run));
  EXPECT_TRUE(ReadBack(run).empty());
  run.verify = true;
  ASSERT_EQ(run.Go({{1, pc::host::DisketteOp::kWrite, 35, 0, 1, pc::host::DisketteSilence::kLost}}),
            KeyEscape);
  EXPECT_FALSE(Succeeded(run));
  EXPECT_NE(run.LastWait()[9].find("B:FIRST.BIN file can not be verified"), std::string::npos)
      << run.LastWait()[9];
}

}  // namespace

// One byte changed anywhere in a file, at the start of a track, at its end or in the file's
// last sector, fails the reading back with that file's name: the comparison covers every run of
// sectors it takes at a time.
TEST(BackupVerify, AByteChangedAnywhereInAFileIsFound) {
  InProcessRun run;
  run.Make(kFiles);
  ASSERT_EQ(run.Go(), KeyEscape);
  ASSERT_TRUE(Succeeded(run));
  // The files lie one after the other from the first data sector, in the listed order.
  std::vector<std::pair<uint32_t, std::string>> ends;  // a file's sectors end before this one
  uint32_t next = kDataStart;
  for (const ListedFile& file : kFiles) {
    next += static_cast<uint32_t>((file.size + 511) / 512);
    ends.push_back({next, file.name});
  }
  auto owner = [&](uint32_t sector) {
    for (const auto& [end, name] : ends)
      if (sector < end) return name;
    return std::string();
  };
  // The writes of file data, by their place among the destination's writes (1 = the first); a
  // changed write inverts the first byte of its last sector.
  std::vector<std::pair<uint32_t, uint32_t>> dataWrites;  // (nth, last sector)
  uint32_t nth = 0;
  for (const pc::host::DisketteTransfer& t : run.transfers) {
    if (t.drive != 1 || !t.writing) continue;
    ++nth;
    const uint32_t last = t.lba + t.count - 1;
    if (t.lba >= kDataStart && last < next) dataWrites.push_back({nth, last});
  }
  ASSERT_FALSE(dataWrites.empty());
  std::vector<std::pair<uint32_t, uint32_t>> picked = {dataWrites.front(), dataWrites.back()};
  for (const auto& write : dataWrites) {
    const uint32_t place = write.second % kSectorsPerTrack;
    if (place == 0 || place == kSectorsPerTrack - 1) picked.push_back(write);
  }
  ASSERT_GE(picked.size(), 4u);
  for (const auto& [write, sector] : picked) {
    SCOPED_TRACE("write " + std::to_string(write) + ", sector " + std::to_string(sector));
    ASSERT_EQ(run.Go({{1, pc::host::DisketteOp::kWrite, write, 0, 1,
                       pc::host::DisketteSilence::kChanged}}),
              KeyEscape);
    EXPECT_FALSE(Succeeded(run));
    const std::string line = "B:" + owner(sector) + " file can not be verified";
    EXPECT_NE(run.LastWait()[9].find(line), std::string::npos) << run.LastWait()[9];
  }
}
