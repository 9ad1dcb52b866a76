// Make Backup from an ImageDisk archive whose sectors are marked as an imaging tool marks what
// it could not read: a data error (record 05h or 06h) or a sector missing from its track, in a
// listed file or in the boot track. The backup ends with the box of what was read, after the
// tries of the transfer that reached it.
#include <gtest/gtest.h>

#include "backup/backup_in_process.h"
#include "pc/diskette_bios.h"
#include "support/archives.h"

namespace backup_test {
namespace {

struct StateCase {
  const char* name;
  bool inBoot;                        // the boot sector, else the first sector of LARGE.BIN
  std::map<uint32_t, uint8_t> types;  // by offset from that sector
  std::vector<uint32_t> missing;      // the same
  uint8_t status;                     // what each try of it ends with
  int tries;                          // the tries of the transfer that meets it
  const char* box;
};

TEST(BackupArchive, AMarkedSectorEndsTheBackupWithTheBoxOfWhatItHolds) {
  const StateCase cases[] = {
      {"data error in a file",
       false,
       {{0, 5}},
       {},
       pc::kDisketteCrcError,
       3,
       "A:LARGE.BIN file can not be read"},
      {"one byte for the sector, with a data error",
       false,
       {{1, 6}},
       {},
       pc::kDisketteCrcError,
       3,
       "A:LARGE.BIN file can not be read"},
      {"sector missing from its track",
       false,
       {},
       {0},
       pc::kDisketteSectorNotFound,
       3,
       "A:LARGE.BIN file can not be read"},
      {"data error in the boot sector",
       true,
       {{0, 5}},
       {},
       pc::kDisketteCrcError,
       5,
       "A: boot sector can not be read"},
      {"boot sector missing",
       true,
       {},
       {0},
       pc::kDisketteSectorNotFound,
       5,
       "A: boot sector can not be read"},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run;
    run.Make({{"SMALL.TXT", 700}, {"LARGE.BIN", 9000}});
    const uint32_t first = c.inBoot ? 0 : FirstSectorOf(run.source, "LARGE.BIN");
    std::map<uint32_t, uint8_t> types;
    for (const auto& [offset, type] : c.types) types[first + offset] = type;
    std::vector<uint32_t> missing;
    for (uint32_t offset : c.missing) missing.push_back(first + offset);
    const std::string archive = run.scratch.Path("source.imd");
    ASSERT_TRUE(WriteHostFile(archive,
                              archives::ImageDiskOf(ReadHostFile(run.source), 18, types, missing)));
    const std::string destinationBefore = ReadHostFile(run.destination);
    run.source = archive;
    run.Go();
    EXPECT_NE(run.LastWait()[9].find(c.box), std::string::npos) << run.LastWait()[9];
    // Every try of the sector failed with the status its record stands for; no other failed.
    const uint32_t marked = first + (c.types.empty() ? c.missing[0] : c.types.begin()->first);
    int tries = 0, failures = 0;
    for (const pc::host::DisketteTransfer& transfer : run.transfers) {
      if (transfer.drive != 0 || transfer.status == pc::kDisketteOk) continue;
      ++failures;
      if (marked >= transfer.lba && marked < transfer.lba + transfer.count &&
          transfer.status == c.status)
        ++tries;
    }
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(failures, c.tries);
    EXPECT_EQ(ReadHostFile(run.destination), destinationBefore);  // never reached
  }
}

// The same archive with no sector marked backs up in full (and dsktrans reads it).
TEST(BackupArchive, AnUnmarkedArchiveBacksUpLikeItsRawImage) {
  InProcessRun run;
  run.Make({{"SMALL.TXT", 700}, {"LARGE.BIN", 9000}});
  const std::string raw = run.source;
  run.source = run.scratch.Path("source.imd");
  ASSERT_TRUE(WriteHostFile(run.source, archives::ImageDiskOf(ReadHostFile(raw), 18)));
  // dsktrans reads the archive as written here back to the raw image.
  const std::string back = run.scratch.Path("back.img");
  ASSERT_TRUE(archives::Dsktrans("imd", "raw", run.source, back));
  EXPECT_TRUE(ReadHostFile(back) == ReadHostFile(raw));
  run.Go();
  EXPECT_NE(run.LastWait()[9].find("A Copy/Backup has been"), std::string::npos);
  for (const char* name : {"SMALL.TXT", "LARGE.BIN"})
    EXPECT_EQ(TypeFile(run.destination, name), TypeFile(raw, name)) << name;
  EXPECT_TRUE(FsckClean(run.destination));
}

}  // namespace
}  // namespace backup_test
