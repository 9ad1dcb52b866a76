// Make Backup run in-process, where the memory blocks and the diskette transfers can be
// counted: every block is given back exactly once on every path, and the failures that need a
// fault at an exact transfer (a short read, a failing trim) end the run as they should.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "backup/backup_fixture.h"
#include "backup/backup_in_process.h"
#include "backup/definition.h"
#include "backup/make_backup.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/memory_blocks.h"
#include "pc/memory.h"
#include "screen/text.h"
#include "shell/state.h"

using namespace backup_test;

namespace {

TEST(BackupBlocks, EveryBlockGivenBackOnceOnEveryPath) {
  const std::vector<ListedFile> files = {
      {"IO.SYS", 22000}, {"EMPTY.DAT", 0}, {"BIG.BIN", 70001}, {"LAST.COM", 4000}};
  struct Case {
    const char* what;
    std::string extraList;
    std::vector<pc::host::DisketteFault> faults;
    uint32_t failAllocation;
    bool destinationReadOnly;
    uint32_t allocations;  // blocks taken; the empty file takes none
  };
  const Case cases[] = {
      {"success", "", {}, 0, false, 3},
      {"a listed file missing after three were read", "NOFILE.COM\r\n", {}, 0, false, 3},
      {"the third block refused", "", {}, 3, false, 2},
      {"the first block refused", "", {}, 1, false, 0},
      {"the destination write-protected", "", {}, 0, true, 3},
      {"the second FAT copy can't be written",
       "",
       {{1, pc::host::DisketteOp::kWrite, 11, 0x04, 5}},
       0,
       false,
       3},
      {"a name with a directory part can't be created", "SUB\\X.COM\r\n", {}, 0, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InProcessRun run;
    run.Make(files, c.extraList);
    if (c.extraList.find("SUB") != std::string::npos) {
      ASSERT_TRUE(MakeDirectory(run.source, "SUB"));
      ASSERT_TRUE(PutFile(run.source, "SUB/X.COM", "in a directory"));
    }
    EXPECT_EQ(run.Go(c.faults, c.failAllocation, c.destinationReadOnly), KeyEscape);
    const pc::host::BlockCounters blocks = pc::host::GetBlockCounters();
    EXPECT_EQ(blocks.allocations, c.allocations);
    EXPECT_EQ(blocks.frees, c.allocations);
    EXPECT_EQ(blocks.outstanding, 0u);
    EXPECT_EQ(blocks.badFrees, 0u);
    for (const CopyFile& entry : copyFiles) EXPECT_EQ(entry.data, nullptr);
  }
}

TEST(BackupBlocks, EarlyEndsReadNoMoreThanTheyNeed) {
  struct Case {
    const char* what;
    const char* firstKey;
    std::vector<pc::host::DisketteFault> faults;
    std::function<void(InProcessRun&)> change;
    uint32_t reads;  // 0: none; 1: the boot sector only; 5: its five attempts
  };
  const Case cases[] = {
      {"Escape at the source prompt", "<Esc>", {}, nullptr, 0},
      {"any other key goes on", "x", {}, nullptr, 99},
      {"the boot sector can't be read",
       "<Enter>",
       {{0, pc::host::DisketteOp::kRead, 1, 0x80, 5}},
       nullptr,
       5},
      {"the boot sector has one FAT",
       "<Enter>",
       {},
       [](InProcessRun& run) {
         std::string bytes = ReadHostFile(run.source);
         bytes[0x10] = 1;
         WriteHostFile(run.source, bytes);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InProcessRun run;
    run.Make({{"IO.SYS", 3000}});
    if (c.change) c.change(run);
    run.firstKey = c.firstKey;
    EXPECT_EQ(run.Go(c.faults), KeyEscape);
    if (c.reads == 99) {
      EXPECT_GT(run.reads, 1u);
      EXPECT_GT(run.writes, 0u);
    } else {
      EXPECT_EQ(run.reads, c.reads);
      EXPECT_EQ(run.writes, 0u);
      EXPECT_EQ(pc::host::GetBlockCounters().allocations, 0u);
    }
  }
}

TEST(BackupBlocks, ShortReadEndsTheRunBeforeAnythingIsWritten) {
  // A fault on the last read of the source falls into the last listed file's contents.
  const std::vector<ListedFile> files = {{"IO.SYS", 3000}, {"BIG.BIN", 200001}};
  InProcessRun calibration;
  calibration.Make(files);
  ASSERT_EQ(calibration.Go(), KeyEscape);
  ASSERT_GT(calibration.writes, 0u);
  ASSERT_TRUE(FsckClean(calibration.destination));

  InProcessRun run;
  run.Make(files);
  const std::string destinationBefore = ReadHostFile(run.destination);
  run.Go({{0, pc::host::DisketteOp::kRead, calibration.reads, 0x10, 1000}});
  EXPECT_EQ(run.writes, 0u);
  EXPECT_EQ(ReadHostFile(run.destination), destinationBefore);
  const pc::host::BlockCounters blocks = pc::host::GetBlockCounters();
  EXPECT_EQ(blocks.allocations, 2u);
  EXPECT_EQ(blocks.frees, 2u);
  EXPECT_EQ(blocks.outstanding, 0u);
  // Source prompt, then the failure box over the file list, centred as the other boxes are.
  ASSERT_EQ(run.screens.size(), 2u);
  const std::string line = "A:BIG.BIN file can not be read";
  EXPECT_EQ(run.At(8, 25, 1), "\xC9");
  EXPECT_EQ(run.At(11, 25 + 33, 1), "\xBC");
  EXPECT_EQ(run.At(9, 27, line.size()), line);
  EXPECT_EQ(run.At(10, 27, 21), "Unable to make backup");
  EXPECT_EQ(run.At(5, 30, 16), "Reading A:IO.SYS");
  EXPECT_EQ(run.At(6, 30, 17), "Reading A:BIG.BIN");
  EXPECT_EQ(run.At(24, 24, 32), "(ESCAPE) EXIT \xB3 (ENTER) CONTINUE");
}

TEST(BackupBlocks, FailingTrimEndsWithTheWriteFailure) {
  // The last destination write of a run whose last file is trimmed belongs to the trim.
  const std::vector<ListedFile> files = {{"IO.SYS", 3000}, {"TRIM.BIN", 70001}};
  InProcessRun calibration;
  calibration.Make(files);
  ASSERT_EQ(calibration.Go(), KeyEscape);
  ASSERT_EQ(TypeFile(calibration.destination, "TRIM.BIN"), Pattern(70001, 1));

  InProcessRun run;
  run.Make(files);
  run.Go({{1, pc::host::DisketteOp::kWrite, calibration.writes, 0x04, 1000}});
  // Source prompt, destination prompt, then the write-failed box over the file list.
  ASSERT_EQ(run.screens.size(), 3u);
  EXPECT_EQ(run.At(8, 23, 1), "\xC9");
  EXPECT_EQ(run.At(9, 25, 34), "B:TRIM.BIN file can not be created");
  EXPECT_EQ(run.At(10, 25, 21), "Unable to make backup");
  EXPECT_EQ(run.At(5, 30, 16), "Writing B:IO.SYS");
  EXPECT_EQ(TypeFile(run.destination, "IO.SYS"), Pattern(3000, 0));
  const pc::host::BlockCounters blocks = pc::host::GetBlockCounters();
  EXPECT_EQ(blocks.allocations, 2u);
  EXPECT_EQ(blocks.frees, 2u);
  EXPECT_EQ(blocks.outstanding, 0u);
}

TEST(BackupBlocks, ReadFailuresOfTheSourceEndWithAFailureBox) {
  // A failed read of the source while the list or a listed file is opened or read is never an
  // end of the list nor a missing file: retries that heal it give the whole backup, retries
  // that don't end the run with a failure box, before the destination prompt.
  const std::vector<ListedFile> files = {
      {"DIAG.BIN", 5000}, {"BIG.EXE", 70001}, {"SMALL.TXT", 6}, {"E.DAT", 0}};
  InProcessRun calibration;
  calibration.Make(files);
  ASSERT_EQ(calibration.Go(), KeyEscape);
  ASSERT_TRUE(FsckClean(calibration.destination));
  const uint32_t kFat = 1, kRoot = 19;
  const uint32_t list = FirstSectorOf(calibration.source, "DISKTWIN.DFN");
  const uint32_t big = FirstSectorOf(calibration.source, "BIG.EXE");
  struct Case {
    const char* what;
    uint32_t lba;
    int occurrence;
    const char* line;  // the failure box's first line
  };
  const Case cases[] = {
      {"the FAT, as the source volume is read", kFat, 1, "A:DISKTWIN.DFN file can not be read"},
      {"the root directory, as the list is opened", kRoot, 1,
       "A:DISKTWIN.DFN file can not be read"},
      {"the list itself", list, 1, "A:DISKTWIN.DFN file can not be read"},
      {"the root directory, as the first listed file is opened", kRoot, 2,
       "A:DIAG.BIN file can not be read"},
      {"the root directory, as the last listed file is opened", kRoot, 5,
       "A:E.DAT file can not be read"},
      {"the large file", big + 100, 1, "A:BIG.EXE file can not be read"},
  };
  struct Failing {
    uint8_t status;
    uint32_t times;
    bool heals;  // DOS tries a transfer three times
  };
  const Failing failings[] = {{0x80, 1, true},  {0x10, 2, true},  {0x80, 3, false},
                              {0x10, 3, false}, {0x80, 4, false}, {0x10, 1000, false}};
  for (const Case& c : cases) {
    const uint32_t number = calibration.ReadNumberOf(c.lba, c.occurrence);
    ASSERT_GT(number, 0u) << c.what;
    for (const Failing& failing : failings) {
      SCOPED_TRACE(std::string(c.what) + ", status " + std::to_string(failing.status) + " " +
                   std::to_string(failing.times) + " times");
      InProcessRun run;
      run.Make(files);
      const std::string destinationBefore = ReadHostFile(run.destination);
      ASSERT_EQ(run.Go({{0, pc::host::DisketteOp::kRead, number, failing.status, failing.times}}),
                KeyEscape);
      const pc::host::BlockCounters blocks = pc::host::GetBlockCounters();
      EXPECT_EQ(blocks.outstanding, 0u);
      EXPECT_EQ(blocks.frees, blocks.allocations);
      if (failing.heals) {
        EXPECT_EQ(run.At(9, 30, 22), "A Copy/Backup has been");
        for (size_t i = 0; i < files.size(); ++i) {
          EXPECT_EQ(TypeFile(run.destination, files[i].name),
                    Pattern(files[i].size, static_cast<uint32_t>(i)));
        }
        continue;
      }
      // Source prompt, then the failure box: the destination prompt never came.
      ASSERT_EQ(run.screens.size(), 2u);
      EXPECT_EQ(run.writes, 0u);
      EXPECT_EQ(ReadHostFile(run.destination), destinationBefore);
      const int width = static_cast<int>(strlen(c.line)) + 2;
      const int col = (82 - width) / 2;
      EXPECT_EQ(run.At(8, col, 1), "\xC9");
      EXPECT_EQ(run.At(11, col + width + 1, 1), "\xBC");
      EXPECT_EQ(run.At(9, col + 2, strlen(c.line)), c.line);
      EXPECT_EQ(run.At(10, col + 2, 21), "Unable to make backup");
      EXPECT_EQ(run.At(24, 24, 32), "(ESCAPE) EXIT \xB3 (ENTER) CONTINUE");
    }
  }
}

}  // namespace
