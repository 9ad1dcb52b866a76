// Make Backup run in-process on diskette images, where the memory blocks and the diskette
// transfers can be counted and disturbed, and the screen is read from video memory.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/backup_fixture.h"
#include "backup/make_backup.h"
#include "pc/host/model/dos/dos_state.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/memory_blocks.h"
#include "pc/memory.h"
#include "screen/text.h"
#include "shell/state.h"

namespace backup_test {

// A source diskette in A: with the listed files, and a destination in B:.
struct InProcessRun {
  InProcessRun() = default;
  // The images in a directory under `parent` (/dev/shm keeps them in memory).
  explicit InProcessRun(const std::string& parent) : scratch(parent) {}

  TempDir scratch;
  std::string source = scratch.Path("source.img");
  std::string destination = scratch.Path("destination.img");
  std::vector<ListedFile> files;
  std::string list;

  void Make(const std::vector<ListedFile>& listed, const std::string& extraList = "") {
    files = listed;
    ASSERT_TRUE(FormatImage(source, kMediaFormats[0]));
    ASSERT_TRUE(FormatImage(destination, kMediaFormats[0]));
    for (size_t i = 0; i < files.size(); ++i) {
      ASSERT_TRUE(PutFile(source, files[i].name, Pattern(files[i].size, static_cast<uint32_t>(i))));
      list += files[i].name + "\r\n";
    }
    list += extraList;
    ASSERT_TRUE(PutFile(source, "DISKTWIN.DFN", list));
  }

  // Builds the machine, applies the faults and runs Make Backup with `firstKey` at the source
  // prompt and Enter at every other wait.
  KeyCode Go(const std::vector<pc::host::DisketteFault>& faults = {}, uint32_t failAllocation = 0,
             bool destinationReadOnly = false) {
    pc::host::Options options;
    options.driveA.push_back({source, false});
    options.driveB.push_back({destination, destinationReadOnly});
    options.verify = verify;
    pc::host::InitMachine(options);
    std::string message;
    EXPECT_TRUE(pc::host::SetUpDrives(options, message)) << message;
    for (const pc::host::DisketteFault& fault : faults) pc::host::InjectDisketteFault(fault);
    pc::host::dos::LimitClusters(1, destinationClusters);
    pc::host::ClearDisketteCounters();
    pc::host::RecordDisketteTransfers(true);
    pc::host::ClearBlockCounters();
    if (failAllocation > 0) pc::host::FailAllocation(failAllocation);
    screens.clear();
    pc::host::RegisterScriptAction("snap", [this] { screens.push_back(Screen()); });
    std::string error;
    EXPECT_TRUE(pc::host::QueueKeyScript(
        "<snap>" + firstKey + "<snap><Enter><snap><Enter><snap><Enter>", error))
        << error;
    const std::string sourceBefore = ReadHostFile(source);
    displayKind = 0;
    SelectColorScheme();
    Selection = {0, 1, kMedia144};
    const KeyCode key = MakeBackup();
    counts.sourceReads = reads = pc::host::GetDisketteCounters(0).reads;
    counts.sourceWrites = pc::host::GetDisketteCounters(0).writes;
    counts.destinationReads = pc::host::GetDisketteCounters(1).reads;
    counts.destinationWrites = writes = pc::host::GetDisketteCounters(1).writes;
    transfers = pc::host::RecordedDisketteTransfers();
    pc::host::RecordDisketteTransfers(false);
    pc::host::RemoveAllDiskettes();
    EXPECT_EQ(ReadHostFile(source), sourceBefore);
    return key;
  }

  // The screen's characters, row by row, as video memory holds them.
  static std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) {
      std::string text;
      for (int col = 0; col < 80; ++col) {
        text += static_cast<char>(pc::ReadMemoryWord(pc::kColorTextSegment, (row * 80 + col) * 2));
      }
      rows.push_back(text);
    }
    return rows;
  }

  // The screen at the last key wait: the box that ended the run.
  const std::vector<std::string>& LastWait() const { return screens.back(); }
  std::string At(int row, int col, size_t length) const {
    return LastWait()[row].substr(col, length);
  }

  // The number (from 1, as a fault plan counts them) of the read of the source that brought in
  // logical sector `lba` for the `occurrence`th time; 0 when there was none.
  uint32_t ReadNumberOf(uint32_t lba, int occurrence) const {
    uint32_t number = 0;
    for (const pc::host::DisketteTransfer& transfer : transfers) {
      if (transfer.drive != 0 || transfer.writing) continue;
      ++number;
      if (lba >= transfer.lba && lba < transfer.lba + transfer.count && --occurrence == 0) {
        return number;
      }
    }
    return 0;
  }

  std::string firstKey = "<Enter>";
  bool verify = true;  // the backup is read back before the success box
  uint32_t destinationClusters = pc::host::dos::kNoClusterLimit;  // the destination fills up
  uint32_t reads = 0;   // read transfers on the source drive
  uint32_t writes = 0;  // write transfers on the destination drive
  struct Counts {
    uint32_t sourceReads = 0, sourceWrites = 0, destinationReads = 0, destinationWrites = 0;
  } counts;
  std::vector<pc::host::DisketteTransfer> transfers;
  std::vector<std::vector<std::string>> screens;  // at every key wait
};

// The first logical sector of a file of a 1.44M volume made by mformat, as mshowfat tells its
// clusters ("::/NAME <12-148>"); one sector a cluster, the data area from sector 33.
inline uint32_t FirstSectorOf(const std::string& image, const std::string& name) {
  const images::ToolRun run = RunTool({"mshowfat", "-i", image, "::" + name});
  const size_t open = run.out.find('<');
  EXPECT_NE(open, std::string::npos) << run.out << run.err;
  if (open == std::string::npos) return 0;
  return 33 + static_cast<uint32_t>(std::stoul(run.out.substr(open + 1))) - 2;
}

}  // namespace backup_test
