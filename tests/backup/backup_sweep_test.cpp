// The fault sweep: one whole two-drive backup, run in process over and over with one fault at
// a time, at every diskette transfer it makes (reads and writes, of the source and of the
// destination; once, which a retry heals, and for good; with the status of each kind of
// failure; writes of the destination that report success but lose, change or spoil what they
// write), at every large block it takes, and with a destination that fills up at each file.
// Every run ends either with the success box over a destination that fsck.fat accepts and that
// holds exactly the listed files, byte for byte as mtools reads them back, or with a failure
// box; the source is never changed, every block is given back. A silent fault that ends with
// the success box left the destination byte for byte as the backup without a fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_fixture.h"
#include "backup/backup_in_process.h"
#include "backup/definition.h"
#include "pc/diskette_bios.h"
#include "pc/host/model/dos/dos_state.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/memory_blocks.h"

using namespace backup_test;

namespace {

// A source with four listed files (one empty, one above 64 KB), a boot program and a file that
// isn't listed; a destination with an old file of its own. Both 1.44M: one sector a cluster.
const std::vector<ListedFile> kFiles = {
    {"DIAG.BIN", 5000}, {"BIG.EXE", 70001}, {"SMALL.TXT", 6}, {"E.DAT", 0}};
constexpr uint32_t kClusterBytes = 512;
constexpr time_t kClock = 800000000;  // directory entries stamped alike in every run

struct Fixture {
  std::string source;           // the images' bytes
  std::string destination;      //
  std::string backup;           // the destination after the backup without a fault
  InProcessRun::Counts counts;  // what the backup does without a fault
  uint32_t allocations = 0;
  bool sound = false;  // the backup without a fault came out whole
};

enum class Ending { kSuccess, kFailure, kNoBox };

Ending EndingOf(const InProcessRun& run) {
  if (run.screens.empty()) return Ending::kNoBox;
  if (run.At(9, 30, 22) == "A Copy/Backup has been" &&
      run.At(10, 30, 22) == "successfully   created")
    return Ending::kSuccess;
  const std::vector<std::string>& screen = run.LastWait();
  const bool keyHelp = screen[24].find("(ESCAPE) EXIT \xB3 (ENTER) CONTINUE") != std::string::npos;
  for (int row = 9; row <= 10; ++row) {
    if (keyHelp && (screen[row].find("Unable to make backup") != std::string::npos ||
                    screen[row].find("Invalid Destination diskette inserted") != std::string::npos))
      return Ending::kFailure;
  }
  return Ending::kNoBox;
}

// The destination holds the backup: the source's boot sector with the ten bytes of 1.44M media
// stored, a volume fsck.fat accepts, and exactly the listed files in list order, byte for byte.
// A destination already found whole (most runs end with the same bytes) is not checked again.
void ExpectWholeBackup(const std::string& image, const std::string& source) {
  static std::set<uint64_t> whole;
  const std::string bytes = ReadHostFile(image);
  std::string boot = source.substr(0, 512);
  for (const BootStore& store : kBootStores) boot[store.offset] = store.value[0];
  EXPECT_TRUE(bytes.compare(0, 512, boot) == 0) << "boot sector";
  const uint64_t hash = images::Hash(bytes);
  if (whole.count(hash) != 0) return;
  const images::ToolRun check = images::CheckVolume(image);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  std::vector<std::string> names;
  for (const ListedFile& file : kFiles) names.push_back(file.name);
  EXPECT_EQ(ListRoot(image), names);
  for (size_t i = 0; i < kFiles.size(); ++i) {
    bool found = false;
    const std::string contents = TypeFile(image, kFiles[i].name, &found);
    EXPECT_TRUE(found) << kFiles[i].name;
    EXPECT_TRUE(contents == Pattern(kFiles[i].size, static_cast<uint32_t>(i))) << kFiles[i].name;
  }
  if (!::testing::Test::HasFailure()) whole.insert(hash);
}

// The images and what the backup does to them without a fault, made once per test program.
const Fixture& TheFixture() {
  static Fixture fixture;
  static bool made = false;
  if (made) return fixture;
  made = true;
  InProcessRun run;
  run.Make(kFiles);
  GiveBootProgram(run.source, 3);
  EXPECT_TRUE(PutFile(run.source, "NOTES.TXT", Pattern(3000, 9)));
  EXPECT_TRUE(PutFile(run.destination, "OLD.TXT", Pattern(3000, 55)));
  fixture.source = ReadHostFile(run.source);
  fixture.destination = ReadHostFile(run.destination);
  pc::host::dos::SetDosClock(kClock);
  EXPECT_EQ(run.Go(), KeyEscape);
  fixture.counts = run.counts;
  fixture.backup = ReadHostFile(run.destination);
  fixture.allocations = pc::host::GetBlockCounters().allocations;
  EXPECT_EQ(EndingOf(run), Ending::kSuccess);
  ExpectWholeBackup(run.destination, fixture.source);
  fixture.sound = !::testing::Test::HasFailure();
  pc::host::dos::SetDosClock(0);
  return fixture;
}

// One kind of disturbance, tried at every place the backup reaches.
struct SweepKind {
  std::string name;
  enum { kTransfer, kAllocation, kFull } what;
  int drive = 0;  // 0: the source (A:), 1: the destination (B:)
  pc::host::DisketteOp op = pc::host::DisketteOp::kRead;
  uint8_t status = 0;
  uint32_t times = 1;
  pc::host::DisketteSilence silence = pc::host::DisketteSilence::kNone;
};

// One run: which fault, and where.
struct Disturbance {
  std::vector<pc::host::DisketteFault> faults;
  uint32_t failAllocation = 0;
  uint32_t destinationClusters = pc::host::dos::kNoClusterLimit;
  std::string where;
};

std::vector<Disturbance> Places(const SweepKind& kind, const Fixture& fixture) {
  std::vector<Disturbance> places;
  if (kind.what == SweepKind::kTransfer) {
    const bool writing = kind.op == pc::host::DisketteOp::kWrite;
    const uint32_t reached =
        kind.drive == 0
            ? (writing ? fixture.counts.sourceWrites : fixture.counts.sourceReads)
            : (writing ? fixture.counts.destinationWrites : fixture.counts.destinationReads);
    for (uint32_t n = 1; n <= reached; ++n) {
      places.push_back({{{kind.drive, kind.op, n, kind.status, kind.times, kind.silence}},
                        0,
                        pc::host::dos::kNoClusterLimit,
                        "transfer " + std::to_string(n) + " of " + std::to_string(reached)});
    }
  } else if (kind.what == SweepKind::kAllocation) {
    for (uint32_t n = 1; n <= fixture.allocations; ++n) {
      places.push_back(
          {{},
           n,
           pc::host::dos::kNoClusterLimit,
           "block " + std::to_string(n) + " of " + std::to_string(fixture.allocations)});
    }
  } else {
    // Full as the file begins, in its middle, and one cluster before its end.
    uint32_t before = 0;
    for (const ListedFile& file : kFiles) {
      const uint32_t clusters =
          static_cast<uint32_t>((file.size + kClusterBytes - 1) / kClusterBytes);
      for (uint32_t room : {0u, clusters / 2, clusters > 0 ? clusters - 1 : 0u}) {
        places.push_back(
            {{},
             0,
             before + room,
             "full after " + std::to_string(before + room) + " clusters, at " + file.name});
      }
      before += clusters;
    }
    places.push_back({{}, 0, before, "full with the last cluster of the last file"});
  }
  return places;
}

// Test names and messages give the kind by its name.
void PrintTo(const SweepKind& kind, std::ostream* out) {
  *out << kind.name;
}

class BackupFaultSweep : public ::testing::TestWithParam<SweepKind> {};

TEST_P(BackupFaultSweep, EveryRunEndsWithTheWholeBackupOrAFailureBox) {
  const Fixture& fixture = TheFixture();
  ASSERT_TRUE(fixture.sound);
  const std::vector<Disturbance> places = Places(GetParam(), fixture);
  ASSERT_FALSE(places.empty());
  // Hundreds of images written: in memory, where there is room for them.
  InProcessRun run(access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : images::TempParent());
  run.files = kFiles;
  pc::host::dos::SetDosClock(kClock);
  int successes = 0, failures = 0;
  for (const Disturbance& place : places) {
    SCOPED_TRACE(GetParam().name + ", " + place.where);
    ASSERT_TRUE(WriteHostFile(run.source, fixture.source));
    ASSERT_TRUE(WriteHostFile(run.destination, fixture.destination));
    run.destinationClusters = place.destinationClusters;
    EXPECT_EQ(run.Go(place.faults, place.failAllocation), KeyEscape);
    // Go checks the source is unchanged; every block is given back, exactly once.
    const pc::host::BlockCounters blocks = pc::host::GetBlockCounters();
    EXPECT_EQ(blocks.outstanding, 0u);
    EXPECT_EQ(blocks.frees, blocks.allocations);
    EXPECT_EQ(blocks.badFrees, 0u);
    for (const CopyFile& entry : copyFiles) EXPECT_EQ(entry.data, nullptr);
    switch (EndingOf(run)) {
      case Ending::kSuccess:
        ++successes;
        // A sector that can't be read back is never part of a sound backup, and a write that
        // went wrong without a word is forgiven only where it left no trace at all.
        EXPECT_NE(GetParam().silence, pc::host::DisketteSilence::kUnreadable);
        if (GetParam().silence != pc::host::DisketteSilence::kNone) {
          EXPECT_TRUE(ReadHostFile(run.destination) == fixture.backup)
              << "a success over a destination unlike the backup made without a fault";
        }
        ExpectWholeBackup(run.destination, fixture.source);
        break;
      case Ending::kFailure:
        ++failures;
        break;
      case Ending::kNoBox:
        ADD_FAILURE() << "the run ended without a box";
        break;
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  pc::host::dos::SetDosClock(0);
  RecordProperty("runs", static_cast<int>(places.size()));
  RecordProperty("successes", successes);
  RecordProperty("failures", failures);
}

std::vector<SweepKind> SweepKinds() {
  struct Status {
    uint8_t code;
    const char* name;
  };
  const Status statuses[] = {{pc::kDisketteNotReady, "NotReady"},
                             {pc::kDisketteCrcError, "Crc"},
                             {pc::kDisketteWriteProtected, "WriteProtected"},
                             {pc::kDisketteSectorNotFound, "SectorNotFound"}};
  struct Way {
    int drive;
    pc::host::DisketteOp op;
    const char* name;
  };
  // The backup never writes the source (the fixture's calibration run checks that).
  const Way ways[] = {{0, pc::host::DisketteOp::kRead, "SourceRead"},
                      {1, pc::host::DisketteOp::kRead, "DestinationRead"},
                      {1, pc::host::DisketteOp::kWrite, "DestinationWrite"}};
  std::vector<SweepKind> kinds;
  for (const Way& way : ways) {
    for (const Status& status : statuses) {
      for (uint32_t times : {1u, 0xFFFFFFFFu}) {
        SweepKind kind;
        kind.name = std::string(way.name) + status.name + (times == 1 ? "Once" : "ForGood");
        kind.what = SweepKind::kTransfer;
        kind.drive = way.drive;
        kind.op = way.op;
        kind.status = status.code;
        kind.times = times;
        kinds.push_back(kind);
      }
    }
  }
  // Writes of the destination that report success but don't leave the sector as written:
  // only reading the backup back can tell. Where a later write puts the sector right again
  // (DOS writes a FAT or directory sector more than once) or the old bytes were the new ones,
  // the backup is whole and may say so.
  const struct {
    pc::host::DisketteSilence silence;
    const char* name;
  } silences[] = {{pc::host::DisketteSilence::kLost, "DestinationWriteLost"},
                  {pc::host::DisketteSilence::kChanged, "DestinationWriteChanged"},
                  {pc::host::DisketteSilence::kUnreadable, "DestinationWriteUnreadable"}};
  for (const auto& silent : silences) {
    SweepKind kind;
    kind.name = silent.name;
    kind.what = SweepKind::kTransfer;
    kind.drive = 1;
    kind.op = pc::host::DisketteOp::kWrite;
    kind.silence = silent.silence;
    kinds.push_back(kind);
  }
  SweepKind allocation;
  allocation.name = "BlockRefused";
  allocation.what = SweepKind::kAllocation;
  kinds.push_back(allocation);
  SweepKind full;
  full.name = "DestinationFull";
  full.what = SweepKind::kFull;
  kinds.push_back(full);
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, BackupFaultSweep, ::testing::ValuesIn(SweepKinds()),
                         [](const ::testing::TestParamInfo<SweepKind>& kind) {
                           return kind.param.name;
                         });

TEST(BackupFaultSweepFixture, TheBackupWithoutAFaultIsWholeAndNeverWritesTheSource) {
  const Fixture& fixture = TheFixture();
  EXPECT_TRUE(fixture.sound);
  EXPECT_EQ(fixture.counts.sourceWrites, 0u);
  EXPECT_GT(fixture.counts.sourceReads, 0u);
  EXPECT_GT(fixture.counts.destinationReads, 0u);
  EXPECT_GT(fixture.counts.destinationWrites, 0u);
  EXPECT_EQ(fixture.allocations, 3u);  // the empty file takes no block
}

}  // namespace
