// The backup engine's pieces on their own, in-process, on diskette images: the transfer split,
// the definition file's rules, sector transfers with retries, and the destination erase.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "backup/backup_fixture.h"
#include "backup/definition.h"
#include "backup/make_backup.h"
#include "backup/prepare.h"
#include "disk/sector_io.h"
#include "pc/diskette_bios.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/machine.h"
#include "shell/state.h"

using namespace backup_test;

namespace {

// Builds the machine with these images in A: and B: (an empty name leaves the drive empty).
void StartMachine(const std::string& a, const std::string& b = "") {
  // Only a named image gets an entry, so a drive given an empty name stays without a diskette
  // instead of being handed a path that can't be opened.
  pc::host::Options options;
  if (!a.empty()) options.driveA.push_back({a, false});
  if (!b.empty()) options.driveB.push_back({b, false});
  pc::host::InitMachine(options);
  std::string message;
  // ASSERT_TRUE compiles only in a function that returns void, so this helper has no result; a
  // failed setup ends the helper and marks the calling test as failed, with the message shown.
  ASSERT_TRUE(pc::host::SetUpDrives(options, message)) << message;
  // Cleared last, so that the counts a test reads afterwards start from zero for the transfers of
  // the routine it calls.
  pc::host::ClearDisketteCounters();
}

// --- The transfer split --------------------------------------------------------------------

TEST(BackupTransferSplit, WorkedValues) {
  struct Case {
    int32_t size;
    uint32_t itemSize, itemCount;
  };
  // The item size is size / 65536 + 1 and the count is rounded up. The cases sit on both sides of
  // each step: 65535 still goes in single bytes, 65536 needs items of 2; 131071 in items of 2
  // makes 65536 items, and one byte more moves to items of 3, 131072 / 3 = 43690.67, hence 43691.
  const Case cases[] = {
      {0, 1, 0},          {1, 1, 1},          {65535, 1, 65535},
      {65536, 2, 32768},  {70001, 2, 35001},  {131071, 2, 65536},
      {131072, 3, 43691}, {200000, 4, 50000}, {1457664, 23, 63377},
  };
  for (const Case& c : cases) {
    const TransferSplit split = SplitTransfer(c.size);
    EXPECT_EQ(split.itemSize, c.itemSize) << c.size;
    EXPECT_EQ(split.itemCount, c.itemCount) << c.size;
  }
}

TEST(BackupTransferSplit, SmallestItemThatKeepsTheCountBelow65537) {
  // The stride of 997 is a prime, so the sizes fall at ever different distances from the multiples
  // of 65536. Up to 3000000 the item size runs from 1 to 46.
  for (int32_t size = 0; size <= 3000000; size += 997) {
    const TransferSplit split = SplitTransfer(size);
    // This quotient is rounded down while itemCount is rounded up, which is why the two limits
    // differ by one: 131071 / 2 gives 65535 here, but the count is 65536.
    ASSERT_LT(size / split.itemSize, 65536u) << size;
    // An item size of 1 has no smaller one to compare with, and the division below would be by
    // zero.
    if (split.itemSize > 1) {
      ASSERT_GE(size / (split.itemSize - 1), 65536u) << size;
    }
    // Together with the next check this pins the rounding: the items cover the whole size and run
    // over it by less than one item. For 70001 bytes, 2 * 35001 = 70002, one byte over.
    ASSERT_GE(split.itemSize * split.itemCount, static_cast<uint32_t>(size));
    ASSERT_LT(split.itemSize * split.itemCount, size + split.itemSize);
    ASSERT_LE(split.itemCount, 65536u);
  }
}

// --- The definition file -------------------------------------------------------------------

TEST(BackupDefinitionFile, LinesBecomeEntries) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  };
  std::string twenty, fourteens;
  std::vector<std::string> firstEighteen, everyOtherRead;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "FILE" + std::to_string(i) + ".COM";
    twenty += name + "\r\n";
    // Reading stops after 18 reads, so of twenty one-read lines the last two, FILE18.COM and
    // FILE19.COM, never become entries.
    if (i < 18) firstEighteen.push_back(name);
  }
  for (int i = 0; i < 12; ++i) {
    const std::string name = "FOURTEEN" + std::to_string(10 + i) + ".EXE";  // 14 characters
    fourteens += name + "\n";
    // A read takes at most 14 characters, so a line of exactly 14 leaves its line feed for the
    // next read, which yields no name. Nine lines use up all 18 reads.
    if (i < 9) everyOtherRead.push_back(name);  // each line takes two of the 18 reads
  }
  // A name must begin with a byte from '0' to 'z' and goes on while the bytes lie between '.' and
  // 'z'. What is left of a line longer than 14 characters is read as a line of its own:
  // "COMMAND.COM  shell" splits after the 's', so "hell" becomes a second entry.
  const Case cases[] = {
      {"empty file", "", {}},
      {"only rejected lines",
       " BLANK.COM\n-DASH.COM\n.DOT.COM\n\tTAB.COM\n{BRACE\n~TILDE\n/SLASH.COM\n",
       {}},
      {"names that begin with the first and the last byte taken",
       "0DIAG.COM\r\nzdiag.com\r\n0\r\nz\r\n",
       {"0DIAG.COM", "zdiag.com", "0", "z"}},
      {"names that end at the point, at z and before the byte after z",
       "FILE.-OLD\r\nFILEz{OLD\r\n",
       {"FILE.", "FILEz"}},
      {"twenty names", twenty, firstEighteen},
      {"a blank line between", "IO.SYS\r\n\r\nCOMMAND.COM\r\n", {"IO.SYS", "COMMAND.COM"}},
      {"a word after the name", "COMMAND.COM X\r\n", {"COMMAND.COM"}},
      {"a line of 18 characters", "COMMAND.COM  shell\r\n", {"COMMAND.COM", "hell"}},
      {"a line of 22 characters", "ABCDEFGHIJKLMNOPQR.EXE\r\n", {"ABCDEFGHIJKLMN", "OPQR.EXE"}},
      {"lines of 14 characters", fourteens, everyOtherRead},
      {"no line feed at the end", "IO.SYS\r\nLAST.COM", {"IO.SYS", "LAST.COM"}},
      {"Ctrl-Z ends the file", "IO.SYS\r\n\x1AHIDDEN.COM\r\n", {"IO.SYS"}},
      {"bare line feeds", "IO.SYS\nMSDOS.SYS\n", {"IO.SYS", "MSDOS.SYS"}},
      {"names keep their case and signs",
       "tools\\diag.exe\r\nA:B/C;1\r\n_x@[]^`\r\n9\r\n",
       {"tools\\diag.exe", "A:B/C;1", "_x@[]^`", "9"}},
      {"the name stops before a byte below the point",
       "IO.SYS,COMMENT\r\nTWO.COM\tX\r\n",
       {"IO.SYS", "TWO.COM"}},
      {"the name stops before a byte above z", "ONE{TWO\r\n", {"ONE"}},
      {"blank lines use up reads",
       std::string(17, '\n') + "EIGHTEEN.COM\nNINETEEN.COM\n",
       {"EIGHTEEN.COM"}},
  };
  const TempDir scratch;
  const std::string image = scratch.Path("list.img");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Formatting again for each case gives it an empty diskette, so nothing of the previous
    // definition file can be left behind the new text.
    ASSERT_TRUE(FormatImage(image, kMediaFormats[0]));
    ASSERT_TRUE(PutFile(image, "DISKTWIN.DFN", c.text));
    StartMachine(image);
    ASSERT_EQ(ReadDefinitionFile(0), kListRead);
    EXPECT_STREQ(backupPath, "A:DISKTWIN.DFN");
    // It has to be an ASSERT: the loop below indexes c.names by copyFileCount and would run past
    // its end if more entries were read than expected.
    ASSERT_EQ(copyFileCount, static_cast<int>(c.names.size()));
    for (int i = 0; i < copyFileCount; ++i) EXPECT_EQ(copyFiles[i].name, c.names[i]) << i;
  }
}

TEST(BackupDefinitionFile, ShortNamesAfterLongOnesLeaveNothingOver) {
  const TempDir scratch;
  const std::string image = scratch.Path("list.img");
  ASSERT_TRUE(FormatImage(image, kMediaFormats[1]));
  ASSERT_TRUE(
      PutFile(image, "DISKTWIN.DFN", "LONGNAME1.EXE\r\nLONGNAME2.EXE\r\nLONGNAME3.EXE\r\n"));
  StartMachine(image);
  ASSERT_EQ(ReadDefinitionFile(0), kListRead);
  ASSERT_EQ(copyFileCount, 3);
  // The entries of the first reading stay in the global table, so the second reading has to
  // overwrite names of 13 characters with names of one and two.
  ASSERT_TRUE(PutFile(image, "DISKTWIN.DFN", "A\r\nBC\r\n"));
  StartMachine(image);
  ASSERT_EQ(ReadDefinitionFile(0), kListRead);
  ASSERT_EQ(copyFileCount, 2);
  // A string comparison would stop at the first zero byte. Comparing the whole field also catches
  // leftovers of LONGNAME1.EXE behind the "A".
  EXPECT_EQ(0, memcmp(copyFiles[0].name, "A\0\0\0\0\0\0\0\0\0\0\0\0\0", kCopyFileNameSize));
  EXPECT_EQ(0, memcmp(copyFiles[1].name, "BC\0\0\0\0\0\0\0\0\0\0\0\0", kCopyFileNameSize));
}

TEST(BackupDefinitionFile, OpenedOnTheSourceDrive) {
  const TempDir scratch;
  const std::string a = scratch.Path("a.img"), b = scratch.Path("b.img");
  ASSERT_TRUE(FormatImage(a, kMediaFormats[0]));
  ASSERT_TRUE(FormatImage(b, kMediaFormats[3]));
  ASSERT_TRUE(PutFile(a, "DISKTWIN.DFN", "ON.A\r\n"));
  ASSERT_TRUE(PutFile(b, "DISKTWIN.DFN", "ON.B\r\n"));
  StartMachine(a, b);
  // Both diskettes hold a definition file, with different names in them, so reading the wrong
  // drive would succeed but bring back ON.A.
  ASSERT_EQ(ReadDefinitionFile(1), kListRead);
  EXPECT_STREQ(backupPath, "B:DISKTWIN.DFN");
  ASSERT_EQ(copyFileCount, 1);
  EXPECT_STREQ(copyFiles[0].name, "ON.B");
}

TEST(BackupDefinitionFile, MissingFileIsReported) {
  const TempDir scratch;
  const std::string image = scratch.Path("empty.img");
  ASSERT_TRUE(FormatImage(image, kMediaFormats[0]));
  ASSERT_TRUE(PutFile(image, "OTHER.DFN", "IO.SYS\r\n"));
  StartMachine(image);
  // A stale count from an earlier reading; a failed open must clear it, or the caller would go on
  // with entries that don't belong to this diskette.
  copyFileCount = 5;
  EXPECT_EQ(ReadDefinitionFile(0), kListNotFound);
  EXPECT_EQ(copyFileCount, 0);
  EXPECT_STREQ(backupPath, "A:DISKTWIN.DFN");
}

// --- Sector transfers ----------------------------------------------------------------------

TEST(BackupSectorIo, AddressPacking) {
  struct Case {
    int drive, head, cylinder, sector;
    uint16_t cx, dx;
  };
  // CH takes the low eight bits of the cylinder, the top two bits of CL take bits 8 and 9, and the
  // top two bits of DH take bits 10 and 11. Cylinder 1023 fills CH and the top of CL, 0xFFC1 with
  // sector 1; 1024 moves on to DH, 0x41 with head 1. The last two cases show the masks: sector
  // 0x41 is cut to 1 and head 0x45 to 5, so neither spills into the cylinder bits.
  const Case cases[] = {
      {1, 0, 0, 1, 0x0001, 0x0001},       {0, 1, 79, 18, 0x4F12, 0x0100},
      {0, 1, 1023, 1, 0xFFC1, 0x0100},    {0, 1, 1024, 1, 0x0001, 0x4100},
      {1, 1, 4095, 63, 0xFFFF, 0xC101},   {0, 0, 0, 0x41, 0x0001, 0x0000},
      {0, 0x45, 2048, 2, 0x0002, 0x8500},
  };
  for (const Case& c : cases) {
    const SectorAddress address = PackSectorAddress(c.drive, c.head, c.cylinder, c.sector);
    EXPECT_EQ(address.cx, c.cx) << c.cylinder << "/" << c.head << "/" << c.sector;
    EXPECT_EQ(address.dx, c.dx) << c.cylinder << "/" << c.head << "/" << c.sector;
  }
}

TEST(BackupSectorIo, RetriesWithAResetAfterEveryFailure) {
  struct Case {
    const char* what;
    uint32_t failures;  // consecutive failing transfers planned
    int attempts;
    uint16_t status;
    uint32_t transfers, resets;
  };
  // A reset follows each failed attempt, the last one included, so the case that always fails
  // counts five resets, not four. Fifty planned failures outlast the attempts in both failing
  // cases, and the status of the last try is what comes back.
  const Case cases[] = {
      {"succeeds at once", 0, 5, 0x00, 1, 0},
      {"fails twice, then succeeds", 2, 5, 0x00, 3, 2},
      {"fails four times, then succeeds", 4, 5, 0x00, 5, 4},
      {"always fails", 50, 5, 0x10, 5, 5},
      {"one attempt only", 50, 1, 0x10, 1, 1},
  };
  const TempDir scratch;
  const std::string image = scratch.Path("a.img");
  ASSERT_TRUE(FormatImage(image, kMediaFormats[0]));
  GiveBootProgram(image, 7);
  const std::string bootSector = ReadHostFile(image).substr(0, 512);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case sets the counters back to zero, so the expected numbers are
    // those of one call.
    StartMachine(image);
    if (c.failures > 0) {
      pc::host::InjectDisketteFault({0, pc::host::DisketteOp::kRead, 1, 0x10, c.failures});
    }
    uint8_t buffer[512];
    // The filler makes sure that a call which reports success without delivering data can't match
    // the boot sector by chance.
    memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(DiskSectorIo(kSectorRead, 0, 0, 0, 1, buffer, c.attempts), c.status);
    const pc::host::DisketteCounters counters = pc::host::GetDisketteCounters(0);
    EXPECT_EQ(counters.reads, c.transfers);
    EXPECT_EQ(counters.resets, c.resets);
    EXPECT_EQ(counters.writes, 0u);
    if (c.status == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 512), bootSector);
    }
  }
}

TEST(BackupSectorIo, ReachesTheAddressedSector) {
  const TempDir scratch;
  const std::string a = scratch.Path("a.img"), b = scratch.Path("b.img");
  ASSERT_TRUE(FormatImage(a, kMediaFormats[0]));
  ASSERT_TRUE(FormatImage(b, kMediaFormats[1]));
  std::string bytesA = ReadHostFile(a);
  // With 18 sectors a track, (79 * 2 + 1) * 18 + 17 = 2879, the last of the 2880 sectors, so a
  // slip in head, cylinder or sector would miss the pattern.
  bytesA.replace(2879 * 512, 512, Pattern(512, 1));  // cylinder 79, head 1, sector 18
  WriteHostFile(a, bytesA);
  GiveBootProgram(b, 2);
  StartMachine(a, b);
  uint8_t buffer[512];
  ASSERT_EQ(DiskSectorIo(kSectorRead, 0, 1, 79, 18, buffer, 5), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 512), Pattern(512, 1));
  ASSERT_EQ(DiskSectorIo(kSectorRead, 1, 0, 0, 1, buffer, 5), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 512), ReadHostFile(b).substr(0, 512));
  const std::string written = Pattern(512, 3);
  memcpy(buffer, written.data(), 512);
  ASSERT_EQ(DiskSectorIo(kSectorWrite, 1, 1, 3, 5, buffer, 5), 0);  // (3 * 2 + 1) * 9 + 4
  pc::host::RemoveAllDiskettes();
  EXPECT_EQ(ReadHostFile(b).substr(67 * 512, 512), written);
  // The same sector number on A: must still be zero, which shows that the write went to the
  // addressed drive alone.
  EXPECT_EQ(ReadHostFile(a).substr(67 * 512, 512), std::string(512, '\0'));
}

// --- The destination erase -----------------------------------------------------------------

bool IsStoredOffset(int offset) {
  for (const BootStore& store : kBootStores) {
    if (store.offset == offset) return true;
  }
  return false;
}

// The write sequence of the erase as cylinder/head/sector runs, by media type.
struct SequenceCase {
  // Index into kMediaFormats, also passed to the erase as the selected media type.
  int media;
  std::vector<const char*> runs;  // "C/H/S" or "C/H/S1-S2"
  // Written out by hand as a check on the runs: the test compares it with the number of sectors
  // they expand to.
  int writes;
};

// Logical sector numbers of the runs, in order, for the media's geometry.
std::vector<int> ExpandRuns(const std::vector<const char*>& runs, int sectorsPerTrack) {
  std::vector<int> lbas;
  for (const char* run : runs) {
    int c = 0, h = 0, first = 0, last = 0;
    // A run without a dash fills only three fields, so it stands for a single sector. "0/1/2-15"
    // with 18 sectors a track gives sectors 19 to 32: heads count from 0, sectors from 1.
    if (sscanf(run, "%d/%d/%d-%d", &c, &h, &first, &last) < 4) last = first;
    for (int s = first; s <= last; ++s) lbas.push_back((c * 2 + h) * sectorsPerTrack + s - 1);
  }
  return lbas;
}

const std::vector<SequenceCase>& SequenceCases() {
  // The runs follow the order boot sector, first FAT, second FAT, root directory, and break where
  // a track ends. For type 0 that is 1 + 9 + 9 + 14 = 33 writes; its second FAT starts at 0/0/11
  // and ends on the other head at 0/1/1.
  static const std::vector<SequenceCase> cases = {
      {0, {"0/0/1", "0/0/2-10", "0/0/11-18", "0/1/1", "0/1/2-15"}, 33},
      {1, {"0/0/1", "0/0/2-4", "0/0/5-7", "0/0/8-9", "0/1/1-5"}, 14},
      {2, {"0/0/1", "0/0/2-8", "0/0/9-15", "0/1/1-14"}, 29},
      {3, {"0/0/1", "0/0/2-3", "0/0/4-5", "0/0/6-9", "0/1/1-3"}, 12},
  };
  return cases;
}

// A destination whose every sector is filled with a pattern, and a source boot sector of
// another diskette with high bytes that the erase must keep.
struct EraseFixture {
  TempDir scratch;
  std::string image = scratch.Path("destination.img");
  std::string source;  // 512 bytes

  void Fill(const MediaFormat& media) {
    WriteHostFile(image, Pattern(static_cast<size_t>(media.totalSectors) * 512, 99));
  }
  void LoadSource(const MediaFormat& from) {
    const std::string sourceImage = scratch.Path("source.img");
    ASSERT_TRUE(FormatImage(sourceImage, from));
    GiveBootProgram(sourceImage, 5);
    source = ReadHostFile(sourceImage).substr(0, 512);
    source[0x12] = 0x01;  // high bytes of the root entries, sectors per FAT and per track
    source[0x17] = 0x02;
    source[0x19] = 0x03;
    // The erase takes the boot sector to write from this global buffer, so LoadSource must run
    // before PrepareDestinationDisk.
    memcpy(bootSectorBuffer, source.data(), 512);
  }
  // The sector the erase should have written at position k of its sequence.
  std::string Expected(const MediaFormat& media, int k) const {
    if (k == 0) {
      std::string boot = source;
      for (const BootStore& store : kBootStores) {
        boot[store.offset] = static_cast<char>(store.value[media.type]);
      }
      return boot;
    }
    std::string sector(512, '\0');
    // The first sector of each FAT copy opens with the media descriptor and two 0xFF bytes, the
    // reserved entries; everything else in the FATs and the root directory is zero. With 9 sectors
    // a FAT these are positions 1 and 10.
    if (k == 1 || k == 1 + media.sectorsPerFat) {
      sector[0] = static_cast<char>(media.mediaDescriptor);
      sector[1] = sector[2] = '\xFF';
    }
    return sector;
  }
};

TEST(BackupErase, WritesTheSequenceOfEachMediaType) {
  for (const SequenceCase& c : SequenceCases()) {
    const MediaFormat& media = kMediaFormats[c.media];
    SCOPED_TRACE(media.name);
    EraseFixture fixture;
    // Type 3 takes its boot sector from type 0 and the others from type 3, so a byte the erase
    // failed to store would show wherever the two formats differ.
    fixture.LoadSource(kMediaFormats[c.media == 3 ? 0 : 3]);  // a boot sector of another size
    fixture.Fill(media);
    const std::vector<int> lbas = ExpandRuns(c.runs, media.sectorsPerTrack);
    ASSERT_EQ(static_cast<int>(lbas.size()), c.writes);
    StartMachine("", fixture.image);
    Selection = {0, 1, static_cast<uint16_t>(c.media)};
    ASSERT_EQ(PrepareDestinationDisk(), 0);
    const pc::host::DisketteCounters counters = pc::host::GetDisketteCounters(1);
    EXPECT_EQ(counters.writes, static_cast<uint32_t>(c.writes));
    EXPECT_EQ(counters.resets, 0u);
    EXPECT_EQ(pc::host::GetDisketteCounters(0).writes, 0u);
    pc::host::RemoveAllDiskettes();
    const std::string after = ReadHostFile(fixture.image);
    // The pattern depends only on length and seed, so the old contents can be made again here with
    // the 99 that Fill uses.
    const std::string before = Pattern(after.size(), 99);
    for (int k = 0; k < c.writes; ++k) {
      EXPECT_EQ(after.substr(lbas[k] * 512, 512), fixture.Expected(media, k)) << "write " << k;
    }
    // Nothing past the root directory, the data area, is touched.
    EXPECT_EQ(after.substr(c.writes * 512), before.substr(c.writes * 512));
    // The boot sector differs from the source only in the ten stored bytes, which keep the
    // source's high bytes beside them.
    for (int i = 0; i < 512; ++i) {
      if (!IsStoredOffset(i)) {
        EXPECT_EQ(after[i], fixture.source[i]) << "offset " << i;
      }
    }
    // These globals must match the media's own numbers and not the words in the boot sector, where
    // the high bytes set by LoadSource would make sectors per FAT at least 512.
    EXPECT_EQ(sectorsPerFat, media.sectorsPerFat);
    EXPECT_EQ(rootDirSectors, media.rootEntries * 32 / 512);
    EXPECT_EQ(sectorsPerTrack, media.sectorsPerTrack);
  }
}

TEST(BackupErase, StopsAtTheFirstWriteThatKeepsFailing) {
  // A failure at each position of the sequence leaves exactly the sectors before it written.
  for (const SequenceCase& c : SequenceCases()) {
    const MediaFormat& media = kMediaFormats[c.media];
    const std::vector<int> lbas = ExpandRuns(c.runs, media.sectorsPerTrack);
    // Each position gets a fresh image and machine, because the check needs every sector from the
    // failing one on to hold the old pattern.
    for (int failing = 0; failing < c.writes; ++failing) {
      SCOPED_TRACE(std::string(media.name) + " write " + std::to_string(failing));
      EraseFixture fixture;
      fixture.LoadSource(media);
      fixture.Fill(media);
      StartMachine("", fixture.image);
      pc::host::InjectDisketteFault(
          {1, pc::host::DisketteOp::kWrite, static_cast<uint32_t>(failing + 1), 0x04, 5});
      Selection = {0, 1, static_cast<uint16_t>(c.media)};
      ASSERT_EQ(PrepareDestinationDisk(), 1);
      const pc::host::DisketteCounters counters = pc::host::GetDisketteCounters(1);
      // The writes before the failing one each succeed at once, and the failing one is tried five
      // times with a reset after each: failing at position 3 makes 3 + 5 = 8 writes and 5 resets.
      EXPECT_EQ(counters.writes, static_cast<uint32_t>(failing + 5));
      EXPECT_EQ(counters.resets, 5u);
      pc::host::RemoveAllDiskettes();
      const std::string after = ReadHostFile(fixture.image);
      const std::string before = Pattern(after.size(), 99);
      for (int k = 0; k < c.writes; ++k) {
        // The failing sector itself counts as untouched, since none of its five tries stored
        // anything.
        const std::string expected =
            k < failing ? fixture.Expected(media, k) : before.substr(lbas[k] * 512, 512);
        ASSERT_EQ(after.substr(lbas[k] * 512, 512), expected) << "sector of write " << k;
      }
    }
  }
}

TEST(BackupErase, BootSectorLayoutCheck) {
  struct Case {
    const char* what;
    int offset;
    uint8_t value;
    bool fits;
  };
  // Each case changes one byte of a sound boot sector. At 0x0B the value is the low byte of 512
  // and changes nothing, while 0x04 at 0x0C makes the word 0x0400, or 1024. The case at 0x1B
  // leaves the low byte of the head count as formatted, so only a check that looks at the high
  // byte too can reject it.
  const Case cases[] = {
      {"as formatted", 0x0B, 0x00, true},
      {"1024 bytes a sector", 0x0C, 0x04, false},
      {"two reserved sectors", 0x0E, 0x02, false},
      {"one FAT", 0x10, 0x01, false},
      {"one head", 0x1A, 0x01, false},
      {"256 heads", 0x1B, 0x01, false},
      {"no reserved sector", 0x0E, 0x00, false},
  };
  const TempDir scratch;
  const std::string image = scratch.Path("a.img");
  ASSERT_TRUE(FormatImage(image, kMediaFormats[2]));
  const std::string formatted = ReadHostFile(image).substr(0, 512);
  for (const Case& c : cases) {
    // Starting from the formatted copy keeps the change of one case out of the next, so a
    // rejection has a single cause.
    std::string boot = formatted;
    boot[c.offset] = static_cast<char>(c.value);
    EXPECT_EQ(BootSectorLayoutFits(reinterpret_cast<const uint8_t*>(boot.data())), c.fits)
        << c.what;
  }
}

}  // namespace
