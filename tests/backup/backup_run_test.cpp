// Make Backup driven as a user drives it: keys in through the menus, screens and diskette
// images out, the images checked with mtools and fsck.fat.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "backup/backup_fixture.h"
#include "backup/definition.h"
#include "disk/sector_io.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/machine.h"
#include "support/program.h"

using namespace backup_test;

namespace {

constexpr const char* kExitContinue = "(ESCAPE) EXIT \xB3 (ENTER) CONTINUE";
constexpr const char* kAnyKey = "PRESS (ANY KEY) TO CONTINUE";

// A source diskette with files and a definition file, and a destination diskette that holds
// an old file of its own.
struct Disks {
  TempDir scratch;
  std::string source = scratch.Path("source.img");
  std::string destination = scratch.Path("destination.img");
  std::vector<ListedFile> files;  // in list order

  void MakeSource(const MediaFormat& media, const std::vector<ListedFile>& listed,
                  const std::string& listText) {
    files = listed;
    ASSERT_TRUE(FormatImage(source, media));
    GiveBootProgram(source, 11);
    // Written in the reverse of the list order, with a file that isn't listed among them.
    ASSERT_TRUE(PutFile(source, "EXTRA.DAT", Pattern(5000, 77)));
    for (size_t i = files.size(); i-- > 0;)
      ASSERT_TRUE(PutFile(source, files[i].name, Contents(i)));
    ASSERT_TRUE(PutFile(source, "DISKTWIN.DFN", listText));
  }
  void MakeSource(const MediaFormat& media, const std::vector<ListedFile>& listed) {
    std::string list = "\r\n";  // a blank line and a comment use up reads, nothing more
    list += " comment\r\n";
    for (const ListedFile& file : listed) list += file.name + "\r\n";
    MakeSource(media, listed, list);
  }
  void MakeDestination(const MediaFormat& media) {
    ASSERT_TRUE(FormatImage(destination, media));
    ASSERT_TRUE(PutFile(destination, "OLD.TXT", Pattern(3000, 55)));
  }
  std::string Contents(size_t i) const {
    return Pattern(files[i].size, static_cast<uint32_t>(i + 1));
  }
};

std::vector<std::string> Drives(const std::string& a, const std::string& b) {
  std::vector<std::string> args;
  if (!a.empty()) args.insert(args.end(), {"-a", a});
  if (!b.empty()) args.insert(args.end(), {"-b", b});
  return args;
}

ProgramRun RunBackup(std::vector<std::string> args, const std::string& keys) {
  args.insert(args.end(), {"--keys", keys});
  return RunProgram(args);
}

// The first key wait whose screen shows the text at the place; -1 when none does.
int FindWait(const ProgramRun& run, int row, int col, const std::string& text) {
  for (size_t i = 0; i < run.screens.size(); ++i) {
    if (run.screens[i].Cp437Text(row, col, static_cast<int>(text.size())) == text) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int BellsAt(const ProgramRun& run, int wait) {
  return run.screens[wait].bells - (wait > 0 ? run.screens[wait - 1].bells : 0);
}

// What a box at (row, col) with this inside size covers, its frame and shadow included.
struct Area {
  int row, col, height, width;
  bool Holds(int r, int c) const {
    return r >= row && r <= row + height + 2 && c >= col && c <= col + width + 2;
  }
};
constexpr Area kFileListArea = {4, 28, 17, 24};
constexpr Area kPreparingArea = {8, 25, 2, 32};

// A double frame with its inside size, shadowed on the right and below.
void ExpectBox(const ScreenEvent& screen, const Area& box) {
  const int row = box.row, col = box.col;
  const int bottom = row + box.height + 1, right = col + box.width + 1;
  EXPECT_EQ(screen.Char(row, col), 0xC9);
  EXPECT_EQ(screen.Char(row, right), 0xBB);
  EXPECT_EQ(screen.Char(bottom, col), 0xC8);
  EXPECT_EQ(screen.Char(bottom, right), 0xBC);
  EXPECT_EQ(screen.Char(row, col + 1), 0xCD);
  EXPECT_EQ(screen.Char(bottom, right - 1), 0xCD);
  EXPECT_EQ(screen.Char(row + 1, col), 0xBA);
  EXPECT_EQ(screen.Char(bottom - 1, right), 0xBA);
  EXPECT_EQ(screen.Char(row + 1, right + 1), 0xDB);
  EXPECT_EQ(screen.Char(bottom, right + 1), 0xDB);
  EXPECT_EQ(screen.Char(bottom + 1, col + 2), 0xDF);
  EXPECT_EQ(screen.Char(bottom + 1, right + 1), 0xDF);
  EXPECT_NE(screen.Char(row + 1, right + 2), 0xDB);
  EXPECT_EQ(screen.Char(row + 1, col + 1), ' ');
}

// Outside these boxes the work area is as it was before the run began: every box that was
// drawn before them has been put back.
void ExpectOnlyBoxesShown(const ScreenEvent& screen, const ScreenEvent& before,
                          const std::vector<Area>& boxes) {
  int changed = 0;
  std::string first;
  for (int row = 3; row < 24; ++row) {
    for (int col = 0; col < 80; ++col) {
      bool covered = false;
      for (const Area& box : boxes) covered = covered || box.Holds(row, col);
      if (covered) continue;
      if (screen.Char(row, col) != before.Char(row, col) ||
          screen.Attr(row, col) != before.Attr(row, col)) {
        if (changed++ == 0) first = std::to_string(row) + "," + std::to_string(col);
      }
    }
  }
  EXPECT_EQ(changed, 0) << "cells changed outside the boxes, the first at " << first;
}

void ExpectKeyHelp(const ScreenEvent& screen, const std::string& text) {
  const int col = (80 - static_cast<int>(text.size())) / 2;
  EXPECT_EQ(screen.Cp437Text(24, col, static_cast<int>(text.size())), text);
  EXPECT_EQ(screen.Char(24, col - 1), ' ');
}

// The boot sector of the backup is the source's but for the ten stored bytes.
void ExpectBootSector(const std::string& backup, const std::string& source, int media) {
  ASSERT_GE(backup.size(), 512u);
  std::string expected = source.substr(0, 512);
  for (const BootStore& store : kBootStores) expected[store.offset] = store.value[media];
  for (int i = 0; i < 512; ++i) EXPECT_EQ(backup[i], expected[i]) << "boot sector byte " << i;
}

// The backup holds exactly the listed files, in list order, byte for byte.
void ExpectBackup(const Disks& disks, const std::string& image, int media) {
  EXPECT_TRUE(FsckClean(image));
  std::vector<std::string> names;
  for (const ListedFile& file : disks.files) names.push_back(file.name);
  EXPECT_EQ(ListRoot(image), names);
  for (size_t i = 0; i < disks.files.size(); ++i) {
    bool found = false;
    const std::string contents = TypeFile(image, disks.files[i].name, &found);
    EXPECT_TRUE(found) << disks.files[i].name;
    EXPECT_EQ(contents.size(), disks.files[i].size) << disks.files[i].name;
    EXPECT_TRUE(contents == disks.Contents(i)) << disks.files[i].name;
  }
  ExpectBootSector(ReadHostFile(image), ReadHostFile(disks.source + ".before"), media);
}

void KeepSource(const Disks& disks) {
  WriteHostFile(disks.source + ".before", ReadHostFile(disks.source));
}

const std::vector<ListedFile> kSystemFiles = {
    {"COMMAND.COM", 54645}, {"IO.SYS", 22100}, {"EMPTY.DAT", 0},
    {"DIAG.EXE", 70001},    {"ONE.TXT", 1},    {"MSDOS.SYS", 30000},
};

TEST(BackupRun, EachMediaTypeFromTwoDrivesAndFromOneWithASwap) {
  struct Case {
    int media;
    int source, destination;
    bool swap;  // one drive: the destination diskette is swapped in at the destination prompt
  };
  const Case cases[] = {
      {0, 0, 1, false}, {1, 1, 0, false}, {2, 0, 1, false}, {3, 1, 0, false},
      {0, 0, 0, true},  {1, 0, 0, true},  {2, 0, 0, true},  {3, 0, 0, true},
  };
  for (const Case& c : cases) {
    const MediaFormat& media = kMediaFormats[c.media];
    SCOPED_TRACE(std::string(media.name) + (c.swap ? " swapped" : " two drives") + " from " +
                 static_cast<char>('A' + c.source));
    Disks disks;
    disks.MakeSource(kMediaFormats[(c.media + 1) % 4], kSystemFiles);  // another size
    disks.MakeDestination(media);
    KeepSource(disks);
    std::vector<std::string> args;
    if (c.swap) {
      args = {"-a", disks.source, "-a", disks.destination};
    } else if (c.source == 0) {
      args = Drives(disks.source, disks.destination);
    } else {
      args = Drives(disks.destination, disks.source);
    }
    const std::string keys = SelectKeys(c.source, c.destination, media) + "M<Enter>" +
                             (c.swap ? "<swap-a>" : "") + "<Enter><Enter>" + kExitKeys;
    const ProgramRun run = RunBackup(args, keys);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GE(FindWait(run, 9, 30, "A Copy/Backup has been"), 0);
    ExpectBackup(disks, disks.destination, c.media);
    EXPECT_EQ(ReadHostFile(disks.source), ReadHostFile(disks.source + ".before"));
  }
}

TEST(BackupRun, FilesOfEverySizeComeBackWhole) {
  const std::vector<ListedFile> files = {{"ZERO.BIN", 0},       {"ONE.BIN", 1},
                                         {"F65535.BIN", 65535}, {"F65536.BIN", 65536},
                                         {"F70001.BIN", 70001}, {"HUGE.BIN", 1100000}};
  Disks disks;
  disks.MakeSource(kMediaFormats[0], files);
  disks.MakeDestination(kMediaFormats[0]);
  KeepSource(disks);
  const ProgramRun run =
      RunBackup(Drives(disks.source, disks.destination),
                SelectKeys(0, 1, kMediaFormats[0]) + "M<Enter><Enter><Enter>" + kExitKeys);
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectBackup(disks, disks.destination, 0);
  EXPECT_EQ(ReadHostFile(disks.source), ReadHostFile(disks.source + ".before"));
}

// One file of every cluster of a 1.44M data area (from a 2.88M source, which holds it beside
// the definition file): its last item runs 7 bytes past what the destination holds, so that
// write falls short, yet the file is whole and the backup a success.
TEST(BackupRun, AFileThatFillsTheDestinationToItsLastCluster) {
  constexpr MediaFormat k288 = {0, "2.88M", 2880, '1', 5760, 36, 2, 240, 9, 0xF0};
  Disks disks;
  disks.MakeSource(k288, {{"FULL.DAT", (2880 - 1 - 18 - 14) * 512}});
  disks.MakeDestination(kMediaFormats[0]);
  KeepSource(disks);
  const ProgramRun run =
      RunBackup(Drives(disks.source, disks.destination),
                SelectKeys(0, 1, kMediaFormats[0]) + "M<Enter><Enter><Enter>" + kExitKeys);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GE(FindWait(run, 9, 30, "A Copy/Backup has been"), 0);
  ExpectBackup(disks, disks.destination, 0);
}

TEST(BackupRun, OneDriveWithoutASwapBacksUpOntoTheSourceItself) {
  Disks disks;
  disks.MakeSource(kMediaFormats[1], kSystemFiles);
  KeepSource(disks);
  const ProgramRun run =
      RunBackup(Drives(disks.source, ""),
                SelectKeys(0, 0, kMediaFormats[1]) + "M<Enter><Enter><Enter>" + kExitKeys);
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectBackup(disks, disks.source, 1);  // the definition file and EXTRA.DAT are gone
}

TEST(BackupRun, PromptsAndTheSuccessBox) {
  Disks disks;
  disks.MakeSource(kMediaFormats[0], kSystemFiles);
  disks.MakeDestination(kMediaFormats[0]);
  const ProgramRun run =
      RunBackup(Drives(disks.source, disks.destination),
                SelectKeys(0, 1, kMediaFormats[0]) + "M<Enter><Enter><Enter>" + kExitKeys);
  ASSERT_EQ(run.status, 0) << run.err;

  const int source = FindWait(run, 9, 25, "Insert the Veltrana disk to be");
  ASSERT_GT(source, 0);
  const ScreenEvent& prompt = run.screens[source];
  ExpectBox(prompt, {8, 23, 2, 34});
  EXPECT_EQ(prompt.Cp437Text(10, 25, 31), "copied into the Source Drive A:");
  ExpectKeyHelp(prompt, kExitContinue);
  EXPECT_EQ(BellsAt(run, source), 1);
  EXPECT_NE(prompt.Attr(9, 25), prompt.Attr(24, 23));  // not in the alert attribute
  const ScreenEvent& menuBar = run.screens[source - 1];
  ExpectOnlyBoxesShown(prompt, menuBar, {{8, 23, 2, 34}});

  const int destination = source + 1;
  ASSERT_LT(destination, static_cast<int>(run.screens.size()));
  const ScreenEvent& insert = run.screens[destination];
  EXPECT_EQ(insert.Cp437Text(9, 26, 29), "Insert  the Destination  Disk");
  EXPECT_EQ(insert.Cp437Text(10, 26, 29), "into the Destination Drive B:");
  ExpectBox(insert, {8, 24, 2, 31});
  ExpectKeyHelp(insert, kExitContinue);
  EXPECT_EQ(BellsAt(run, destination), 1);
  // The source prompt and the file list are gone.
  ExpectOnlyBoxesShown(insert, menuBar, {{8, 24, 2, 31}});

  const int success = destination + 1;
  ASSERT_LT(success, static_cast<int>(run.screens.size()));
  const ScreenEvent& done = run.screens[success];
  ExpectBox(done, {8, 28, 2, 24});
  EXPECT_EQ(done.Cp437Text(9, 30, 22), "A Copy/Backup has been");
  EXPECT_EQ(done.Cp437Text(10, 30, 22), "successfully   created");
  ExpectKeyHelp(done, kExitContinue);
  EXPECT_EQ(BellsAt(run, success), 1);
  ExpectOnlyBoxesShown(done, menuBar, {{8, 28, 2, 24}});

  // Back on the menu bar the work area is as it was before the run.
  ASSERT_LT(success + 1, static_cast<int>(run.screens.size()));
  for (int row = 3; row < 24; ++row) {
    EXPECT_EQ(run.screens[success + 1].rows[row], run.screens[source - 1].rows[row]) << row;
  }
}

TEST(BackupRun, EscapeAtTheSourcePromptEndsTheRunAtOnce) {
  Disks disks;
  disks.MakeSource(kMediaFormats[0], kSystemFiles);
  disks.MakeDestination(kMediaFormats[0]);
  KeepSource(disks);
  const std::string destinationBefore = ReadHostFile(disks.destination);
  const ProgramRun run = RunBackup(Drives(disks.source, disks.destination),
                                   SelectKeys(0, 1, kMediaFormats[0]) + "M<Esc>" + kExitKeys);
  ASSERT_EQ(run.status, 0) << run.err;
  const int source = FindWait(run, 9, 25, "Insert the Veltrana disk to be");
  ASSERT_GT(source, 0);
  ASSERT_LT(source + 1, static_cast<int>(run.screens.size()));
  for (int row = 3; row < 24; ++row) {
    EXPECT_EQ(run.screens[source + 1].rows[row], run.screens[source - 1].rows[row]) << row;
  }
  EXPECT_EQ(FindWait(run, 9, 26, "Insert  the Destination  Disk"), -1);
  EXPECT_EQ(ReadHostFile(disks.source), ReadHostFile(disks.source + ".before"));
  EXPECT_EQ(ReadHostFile(disks.destination), destinationBefore);
}

TEST(BackupRun, EighteenEntriesTheLastWithADirectoryPart) {
  std::vector<ListedFile> files;
  for (int i = 1; i <= 17; ++i)
    files.push_back({"F" + std::to_string(100 + i) + ".COM", 1000u * i});
  std::string list;
  for (const ListedFile& file : files) list += file.name + "\r\n";
  list += "SUB\\X.COM\r\nF118.COM\r\nF119.COM\r\n";  // only 18 lines are read
  Disks disks;
  disks.MakeSource(kMediaFormats[0], files, list);
  ASSERT_TRUE(MakeDirectory(disks.source, "SUB"));
  ASSERT_TRUE(PutFile(disks.source, "SUB/X.COM", "inside a directory"));
  ASSERT_TRUE(PutFile(disks.source, "F118.COM", "not read"));
  disks.MakeDestination(kMediaFormats[0]);
  KeepSource(disks);
  const ProgramRun run =
      RunBackup(Drives(disks.source, disks.destination),
                SelectKeys(0, 1, kMediaFormats[0]) + "M<Enter><Enter><Enter>" + kExitKeys);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string failed = "B:SUB\\X.COM file can not be created";
  const int wait = FindWait(run, 9, (56 - 11) / 2 + 2, failed);
  ASSERT_GT(wait, 0);
  const ScreenEvent& screen = run.screens[wait];
  ExpectBox(screen, {8, 22, 2, 37});
  EXPECT_EQ(screen.Cp437Text(10, 24, 21), "Unable to make backup");
  ExpectKeyHelp(screen, kExitContinue);
  EXPECT_EQ(BellsAt(run, wait), 1);
  // The file list with its progress lines stays around the failure box.
  ExpectBox(screen, {4, 28, 17, 24});
  for (int i = 0; i < 17; ++i) {
    if (i + 5 >= 8 && i + 5 <= 12) continue;  // under the failure box
    EXPECT_EQ(screen.Cp437Text(5 + i, 30, 18), "Writing B:" + files[i].name) << i;
  }
  EXPECT_EQ(screen.Cp437Text(22, 30, 19), "Writing B:SUB\\X.COM");
  // The entries before it are complete on the destination.
  EXPECT_TRUE(FsckClean(disks.destination));
  std::vector<std::string> names;
  for (const ListedFile& file : files) names.push_back(file.name);
  EXPECT_EQ(ListRoot(disks.destination), names);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(TypeFile(disks.destination, files[i].name) == disks.Contents(i)) << i;
  }
  EXPECT_EQ(ReadHostFile(disks.source), ReadHostFile(disks.source + ".before"));
}

// A run that ends with a box of its own: where, what it says, and what it leaves.
struct RunSetup {
  std::vector<std::string> args;  // host options
  std::string select;             // keys from the title screen to the menu bar
};

// The numbers of the source's reads (as --fail-diskette counts them) that a backup of these
// disks makes, up to its reading of the definition file: the boot sector read by the backup,
// then what DOS reads to open and read the list. Found by doing just that, in process.
std::vector<uint32_t> ReadsUpToTheList(const Disks& disks) {
  pc::host::Options options;
  options.driveA.push_back({disks.source, true});
  pc::host::InitMachine(options);
  std::string message;
  EXPECT_TRUE(pc::host::SetUpDrives(options, message)) << message;
  pc::host::RecordDisketteTransfers(true);
  uint8_t boot[512];
  EXPECT_EQ(DiskSectorIo(kSectorRead, 0, 0, 0, 1, boot, 5), 0);
  EXPECT_EQ(ReadDefinitionFile(0), kListRead);
  std::vector<uint32_t> reads;
  for (const pc::host::DisketteTransfer& transfer : pc::host::RecordedDisketteTransfers()) {
    if (transfer.drive == 0 && !transfer.writing) reads.push_back(transfer.lba);
  }
  pc::host::RecordDisketteTransfers(false);
  pc::host::RemoveAllDiskettes();
  return reads;
}

// Makes the source's read that brought in logical sector `lba` (the first one that did, up to
// the list) fail `times` times with `status`.
std::function<void(Disks&, RunSetup&)> FailReadOf(uint32_t lba, const char* status, int times) {
  return [lba, status, times](Disks& disks, RunSetup& setup) {
    const std::vector<uint32_t> reads = ReadsUpToTheList(disks);
    size_t n = 0;
    while (n < reads.size() && reads[n] != lba) ++n;
    ASSERT_LT(n, reads.size()) << "no read of sector " << lba;
    setup.args.insert(setup.args.end(),
                      {"--fail-diskette", "a:read:" + std::to_string(n + 1) + ":" + status + ":" +
                                              std::to_string(times)});
  };
}

struct BoxCase {
  const char* what;
  std::function<void(Disks&, RunSetup&)> setUp;  // changes to the usual disks and keys
  std::string keys;                              // from the menu bar on
  Area box;
  std::vector<std::pair<int, std::string>> lines;  // row, text at the box's column + 2
  const char* keyHelp;
  int bells;
  bool alert;
  bool destinationUntouched;
  std::vector<Area> around;  // the boxes that stay on the screen around it
};

TEST(BackupRun, BoxesThatEndTheRun) {
  const MediaFormat& hd = kMediaFormats[0];
  const auto patchSource = [](int offset, char value) {
    return [offset, value](Disks& disks, RunSetup&) {
      std::string bytes = ReadHostFile(disks.source);
      bytes[offset] = value;
      WriteHostFile(disks.source, bytes);
    };
  };
  const std::vector<BoxCase> cases = {
      {"nothing chosen for the destination",
       [](Disks&, RunSetup& setup) { setup.select = "<Enter>SSAM1<Esc>"; },
       "M<Enter>",
       {8, 22, 3, 38},
       {{9, "A  Source and Destination Drive  and"},
        {10, "the  Media  Type  must  be  selected"},
        {11, "before the Copy/Backup is attempted."}},
       kAnyKey,
       1,
       true,
       true,
       {}},
      {"no definition file",
       [](Disks& disks, RunSetup&) {
         ASSERT_EQ(RunTool({"mdel", "-i", disks.source, "::DISKTWIN.DFN"}).status, 0);
       },
       "M<Enter><Enter>",
       {8, 25, 2, 30},
       {{9, "A:DISKTWIN.DFN file not found"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       true,
       {}},
      {"the root directory can't be read as the list is opened",
       FailReadOf(19, "80", 3),
       "M<Enter><Enter>",
       {8, 22, 2, 37},
       {{9, "A:DISKTWIN.DFN file can not be read"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       true,
       {}},
      {"the list can't be read",
       [](Disks& disks, RunSetup& setup) {
         // The last of those reads brings in the list's own sector.
         const std::vector<uint32_t> reads = ReadsUpToTheList(disks);
         ASSERT_FALSE(reads.empty());
         FailReadOf(reads.back(), "10", 5)(disks, setup);
       },
       "M<Enter><Enter>",
       {8, 22, 2, 37},
       {{9, "A:DISKTWIN.DFN file can not be read"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       true,
       {}},
      {"a listed file missing",
       [](Disks& disks, RunSetup&) {
         ASSERT_EQ(RunTool({"mdel", "-i", disks.source, "::IO.SYS"}).status, 0);
       },
       "M<Enter><Enter>",
       {8, 28, 2, 25},
       {{9, "A:IO.SYS file not found"}, {10, "Unable to make backup"}},
       kExitContinue,
       2,
       true,
       true,
       {kFileListArea}},
      {"a listed name DOS takes for a device",
       [](Disks& disks, RunSetup&) {
         disks.MakeSource(kMediaFormats[0], {{"REAL.TXT", 700}}, "REAL.TXT\r\nnul.txt\r\n");
       },
       "M<Enter><Enter>",
       {8, 28, 2, 26},
       {{9, "A:nul.txt file not found"}, {10, "Unable to make backup"}},
       kExitContinue,
       2,
       true,
       true,
       {kFileListArea}},
      {"a listed name with a wildcard",
       [](Disks& disks, RunSetup&) {
         disks.MakeSource(kMediaFormats[0], {{"DATA1.BIN", 700}}, "DATA?.BIN\r\n");
       },
       "M<Enter><Enter>",
       {8, 27, 2, 28},
       {{9, "A:DATA?.BIN file not found"}, {10, "Unable to make backup"}},
       kExitContinue,
       2,
       true,
       true,
       {kFileListArea}},
      {"a write-protected destination",
       [](Disks& disks, RunSetup& setup) {
         setup.args = {"-a", disks.source, "-b", "ro:" + disks.destination};
       },
       "M<Enter><Enter><Enter>",
       {8, 20, 1, 39},
       {{9, "Invalid Destination diskette inserted"}},
       kExitContinue,
       1,
       true,
       true,
       {kPreparingArea}},
      {"a destination of another size",
       [](Disks& disks, RunSetup&) { disks.MakeDestination(kMediaFormats[1]); },
       "M<Enter><Enter><Enter>",
       {8, 20, 1, 39},
       {{9, "Invalid Destination diskette inserted"}},
       kExitContinue,
       1,
       true,
       false,
       {kPreparingArea}},
      {"a full destination",
       [](Disks& disks, RunSetup& setup) {
         disks.MakeSource(kMediaFormats[0], {{"FULL1.BIN", 200000}, {"FULL2.BIN", 200000}});
         disks.MakeDestination(kMediaFormats[3]);
         setup.select = SelectKeys(0, 1, kMediaFormats[3]);
       },
       "M<Enter><Enter><Enter>",
       {8, 22, 2, 37},
       {{9, "B:FULL2.BIN file can not be created"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       false,
       {kFileListArea}},
      {"the source's boot sector can't be read",
       [](Disks&, RunSetup& setup) {
         setup.args.insert(setup.args.end(), {"--fail-diskette", "a:read:1:10:5"});
       },
       "M<Enter><Enter>",
       {8, 25, 2, 32},
       {{9, "A: boot sector can not be read"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       true,
       {}},
      {"the source's boot sector has two reserved sectors",
       patchSource(0x0E, 2),
       "M<Enter><Enter>",
       {8, 22, 2, 37},
       {{9, "A: boot sector layout not supported"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       true,
       {}},
      {"the source's boot sector has one head",
       patchSource(0x1A, 1),
       "M<Enter><Enter>",
       {8, 22, 2, 37},
       {{9, "A: boot sector layout not supported"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       true,
       {}},
      {"no memory for the second file",
       [](Disks&, RunSetup& setup) {
         setup.args.insert(setup.args.end(), {"--fail-alloc", "2"});
       },
       "M<Enter><Enter>",
       {8, 22, 2, 38},
       {{9, "A:IO.SYS file does not fit in memory"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       true,
       {kFileListArea}},
      // Writes that report success but don't leave the diskette as written: reading the
      // backup back finds them.
      {"the destination's boot sector not written",
       [](Disks&, RunSetup& setup) {
         setup.args.insert(setup.args.end(), {"--fail-diskette", "b:write:1:lost"});
       },
       "M<Enter><Enter><Enter>",
       {8, 23, 2, 36},
       {{9, "B: boot sector can not be verified"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       false,
       {kFileListArea}},
      {"a sector of the first FAT written wrong",
       [](Disks&, RunSetup& setup) {
         // The last sector of the first copy: no file reaches it, DOS never writes it again.
         setup.args.insert(setup.args.end(), {"--fail-diskette", "b:write:10:changed"});
       },
       "M<Enter><Enter><Enter>",
       {8, 24, 2, 33},
       {{9, "B: diskette can not be verified"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       false,
       {kFileListArea}},
      {"a sector of the first file unreadable once written",
       [](Disks&, RunSetup& setup) {
         setup.args.insert(setup.args.end(), {"--fail-diskette", "b:write:35:unreadable"});
       },
       "M<Enter><Enter><Enter>",
       {8, 21, 2, 40},  // a blank on either side of the line, as in every box
       {{9, "B:COMMAND.COM file can not be verified"}, {10, "Unable to make backup"}},
       kExitContinue,
       1,
       true,
       false,
       {kFileListArea}},
      {"a list with no accepted line still erases the destination",
       [](Disks& disks, RunSetup&) {
         disks.MakeSource(kMediaFormats[0], {}, " IO.SYS\r\n\r\n-COMMAND.COM\r\n");
       },
       "M<Enter><Enter><Enter>",
       {8, 28, 2, 24},
       {{9, "A Copy/Backup has been"}, {10, "successfully   created"}},
       kExitContinue,
       1,
       false,
       false,
       {}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    Disks disks;
    disks.MakeSource(hd, kSystemFiles);
    disks.MakeDestination(hd);
    RunSetup setup = {Drives(disks.source, disks.destination), SelectKeys(0, 1, hd)};
    c.setUp(disks, setup);
    KeepSource(disks);
    const std::string destinationBefore = ReadHostFile(disks.destination);
    const ProgramRun run = RunBackup(setup.args, setup.select + c.keys + kExitKeys);
    EXPECT_EQ(run.status, 0) << run.err;
    const int wait = FindWait(run, c.lines[0].first, c.box.col + 2, c.lines[0].second);
    ASSERT_GT(wait, 0);
    const ScreenEvent& screen = run.screens[wait];
    ExpectBox(screen, c.box);
    for (const auto& [row, text] : c.lines) {
      EXPECT_EQ(screen.Cp437Text(row, c.box.col + 2, static_cast<int>(text.size())), text);
    }
    ExpectKeyHelp(screen, c.keyHelp);
    EXPECT_EQ(BellsAt(run, wait), c.bells);
    const int helpCol = (80 - static_cast<int>(strlen(c.keyHelp))) / 2;
    EXPECT_EQ(screen.Attr(c.lines[0].first, c.box.col + 2) == screen.Attr(24, helpCol), c.alert);
    const int prompt = FindWait(run, 9, 25, "Insert the Veltrana disk to be");
    const int before = (prompt > 0 ? prompt : wait) - 1;
    std::vector<Area> shown = c.around;
    shown.push_back(c.box);
    ExpectOnlyBoxesShown(screen, run.screens[before], shown);
    // The key after the box ends the run: the work area is as it was before it began.
    ASSERT_LT(wait + 1, static_cast<int>(run.screens.size()));
    for (int row = 3; row < 24; ++row) {
      EXPECT_EQ(run.screens[wait + 1].rows[row], run.screens[before].rows[row]) << row;
    }
    EXPECT_EQ(ReadHostFile(disks.source), ReadHostFile(disks.source + ".before"));
    if (c.destinationUntouched) {
      EXPECT_EQ(ReadHostFile(disks.destination), destinationBefore);
    }
  }
}

}  // namespace

// What is on the screen only while the diskettes work, as --log-disk records it: the
// list-reading box, the preparing box, and each file's progress line as it is read, written
// and read back. The backup's files carry the archive attribute, as DOS gives a new file.
TEST(BackupRun, ScreensWhileTheDiskettesWork) {
  Disks disks;
  disks.MakeSource(kMediaFormats[0], kSystemFiles);
  disks.MakeDestination(kMediaFormats[0]);
  std::vector<std::string> args = Drives(disks.source, disks.destination);
  args.push_back("--log-disk");
  const ProgramRun run =
      RunBackup(args, SelectKeys(0, 1, kMediaFormats[0]) + "M<Enter><Enter><Enter>" + kExitKeys);
  ASSERT_EQ(run.status, 0) << run.err;
  const int prompt = FindWait(run, 9, 25, "Insert the Veltrana disk to be");
  ASSERT_GT(prompt, 0);
  const ScreenEvent& menuBar = run.screens[prompt - 1];
  const int helpCol = (80 - static_cast<int>(strlen(kExitContinue))) / 2;

  const int list = FindWait(run, 9, 30, "Reading the File List");
  ASSERT_GT(list, prompt);
  const ScreenEvent& reading = run.screens[list];
  EXPECT_EQ(reading.event, "disk");
  ExpectBox(reading, {8, 28, 2, 23});
  EXPECT_EQ(reading.Cp437Text(10, 30, 21), "from  A:DISKTWIN.DFN ");
  EXPECT_NE(reading.Attr(9, 30), reading.Attr(24, helpCol));
  ExpectOnlyBoxesShown(reading, menuBar, {{8, 28, 2, 23}});

  const int preparing = FindWait(run, 9, 27, "Preparing the Destination Disk");
  ASSERT_GT(preparing, list);
  const ScreenEvent& prepare = run.screens[preparing];
  EXPECT_EQ(prepare.event, "disk");
  ExpectBox(prepare, kPreparingArea);
  EXPECT_EQ(prepare.Cp437Text(10, 27, 31), "for the Copy/Backup  operation ");
  EXPECT_NE(prepare.Attr(9, 27), prepare.Attr(24, helpCol));
  ExpectOnlyBoxesShown(prepare, menuBar, {kPreparingArea});

  // Each file's line, and the lines before it still there, in the file list alone.
  struct Phase {
    const char* word;
    char drive;
    bool everyFile;  // the read-back of a file may find its sectors already read
  };
  for (const Phase& phase : {Phase{"Reading ", 'A', true}, Phase{"Writing ", 'B', true},
                             Phase{"Verify  ", 'B', false}}) {
    for (size_t i = 0; i < kSystemFiles.size(); ++i) {
      SCOPED_TRACE(std::string(phase.word) + kSystemFiles[i].name);
      const std::string line = std::string(phase.word) + phase.drive + ":" + kSystemFiles[i].name;
      const int wait = FindWait(run, 5 + static_cast<int>(i), 30, line);
      if (!phase.everyFile && i > 0) continue;
      ASSERT_GT(wait, list);
      const ScreenEvent& screen = run.screens[wait];
      EXPECT_EQ(screen.event, "disk");
      ExpectBox(screen, kFileListArea);
      for (size_t row = 0; row <= i; ++row) {
        const std::string shown = screen.Cp437Text(5 + static_cast<int>(row), 29, 24);
        EXPECT_EQ(shown.substr(0, 1), " ");
        EXPECT_EQ(shown.substr(9, 2), std::string(1, phase.drive) + ":") << row;
      }
      // Below it: nothing yet, or the line of the file's write, not yet read back.
      const std::string below = screen.Cp437Text(6 + static_cast<int>(i), 29, 24);
      if (phase.everyFile || i + 1 == kSystemFiles.size())
        EXPECT_EQ(below, std::string(24, ' '));
      else
        EXPECT_EQ(below.substr(0, 12), " Writing B:" + kSystemFiles[i + 1].name.substr(0, 1));
      EXPECT_NE(screen.Attr(5 + static_cast<int>(i), 30), screen.Attr(24, helpCol));
      ExpectOnlyBoxesShown(screen, menuBar, {kFileListArea});
    }
  }
  EXPECT_GT(FindWait(run, 9, 30, "A Copy/Backup has been"), 0);

  for (const ListedFile& file : kSystemFiles) {
    const images::ToolRun attributes =
        RunTool({"mattrib", "-i", disks.destination, "::" + file.name});
    ASSERT_EQ(attributes.status, 0) << attributes.err;
    // "  A          ::/NAME": the attribute letters before the name.
    const std::string letters = attributes.out.substr(0, attributes.out.find("::"));
    EXPECT_NE(letters.find('A'), std::string::npos) << file.name << ": " << attributes.out;
    EXPECT_EQ(letters.find_first_of("RSH"), std::string::npos)
        << file.name << ": " << attributes.out;
  }
}
