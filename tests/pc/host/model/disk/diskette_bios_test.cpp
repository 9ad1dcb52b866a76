// Interrupt 13h over raw images: register decoding, status codes, the status byte in the BIOS
// data area, write protection, swapping, fault injection and the image sizes accepted.
#include "pc/diskette_bios.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/host/model/disk/media.h"
#include "pc/host/model/front_end.h"
#include "pc/memory.h"
#include "support/drive_setup.h"
#include "support/images.h"

namespace {

using pc::Registers;

// The byte registers of one interrupt 13h request, in the order the tests write them: function,
// sector count, cylinder, sector, head, drive. So {0x02, 1, 79, 18, 1, 0} reads one sector at
// cylinder 79, head 1, sector 18 of drive A:. Sectors count from 1, cylinders and heads from 0.
struct Call {
  uint8_t ah, al, ch, cl, dh, dl;
};

// Packs the byte pairs into AX, CX and DX and makes the call. Carry goes in clear, so a set carry
// in the result was put there by the BIOS. The transfer address travels as a host pointer beside
// the registers, and calls that move no data pass nullptr.
Registers Issue(const Call& call, void* buffer) {
  Registers regs{pc::MakeWord(call.ah, call.al), 0, pc::MakeWord(call.ch, call.cl),
                 pc::MakeWord(call.dh, call.dl), false};
  pc::CallDisketteBios(regs, buffer);
  return regs;
}

// Reads the status byte straight from memory instead of asking function 01h, so the tests can
// check the stored byte and the returned AH separately.
uint8_t BdaStatus() {
  return pc::ReadMemoryByte(pc::kBiosDataSegment, pc::kBdaDisketteStatus);
}

// Writes a 1.44M image (2880 sectors) and a 360K image (720 sectors) afresh for each test, but
// starts no machine: every test calls StartMachine itself, because the drives are set up
// differently each time.
class DisketteBios : public ::testing::Test {
 protected:
  void SetUp() override {
    a = dir.Path("a.img");
    ro = dir.Path("ro.img");
    // The copy kept in memory is what the tests compare with, so it must stay equal to what was
    // first written to the file, even after a test has written to the diskette.
    imageA = images::Pattern(1474560, 1);
    ASSERT_TRUE(images::WriteHostFile(a, imageA));
    ASSERT_TRUE(images::WriteHostFile(ro, images::Pattern(368640, 2)));
  }
  // The bytes of logical sector `lba` of the 1.44M pattern image.
  std::string Sector(uint32_t lba, uint32_t count = 1) const {
    // Holds for the 1.44M image only, and the logical sector counts from 0: sector 18 starts at
    // byte 9216, which is head 1 of cylinder 0.
    return imageA.substr(lba * 512, count * 512);
  }

  images::TempDir dir;
  std::string a, ro, imageA;
};

TEST_F(DisketteBios, StatusCodesAndTransfers) {
  ASSERT_TRUE(images::StartMachine({a}));  // drive B: left empty
  struct Case {
    const char* what;
    Call call;
    uint8_t status;
    int32_t lba;  // the sectors expected in the buffer, -1 for none
  };
  // The logical sector is (cylinder * 2 + head) * 18 + sector - 1, so 79/1/18 gives 159 * 18 + 17
  // = 2879. A count of 3 from sector 17 would need sector 19, and a transfer does not run on to
  // the next track. CL 0x41 is sector 1 with cylinder bit 8 set, and DH 0x41 is head 1 with
  // cylinder bit 10 set; dropping those high bits would turn both into valid reads of cylinder 0.
  const Case cases[] = {
      {"first sector", {0x02, 1, 0, 1, 0, 0}, pc::kDisketteOk, 0},
      {"head 1 of cylinder 0", {0x02, 1, 0, 1, 1, 0}, pc::kDisketteOk, 18},
      {"last sector", {0x02, 1, 79, 18, 1, 0}, pc::kDisketteOk, 2879},
      {"a whole track", {0x02, 18, 5, 1, 1, 0}, pc::kDisketteOk, (5 * 2 + 1) * 18},
      {"sector 0", {0x02, 1, 0, 0, 0, 0}, pc::kDisketteSectorNotFound, -1},
      {"sector past the track", {0x02, 1, 0, 19, 0, 0}, pc::kDisketteSectorNotFound, -1},
      {"count past the track", {0x02, 3, 0, 17, 0, 0}, pc::kDisketteSectorNotFound, -1},
      {"head 2", {0x02, 1, 0, 1, 2, 0}, pc::kDisketteSectorNotFound, -1},
      {"cylinder 80", {0x02, 1, 80, 1, 0, 0}, pc::kDisketteSectorNotFound, -1},
      {"cylinder 256 from CL bits 6-7", {0x02, 1, 0, 0x41, 0, 0}, pc::kDisketteSectorNotFound, -1},
      {"cylinder 1024 from DH bits 6-7", {0x02, 1, 0, 1, 0x41, 0}, pc::kDisketteSectorNotFound, -1},
      {"count 0", {0x02, 0, 0, 1, 0, 0}, pc::kDisketteBadCommand, -1},
      {"unknown function", {0x77, 1, 0, 1, 0, 0}, pc::kDisketteBadCommand, -1},
      {"drive C:", {0x02, 1, 0, 1, 0, 2}, pc::kDisketteBadCommand, -1},
      {"empty drive B:", {0x02, 1, 0, 1, 0, 1}, pc::kDisketteNotReady, -1},
      {"write to empty drive B:", {0x03, 1, 0, 1, 0, 1}, pc::kDisketteNotReady, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Room for the largest case, a whole track of 18 sectors. The fill makes bytes stored by a
    // refused read show up in the comparison with the copy below.
    std::string buffer(18 * 512, '\x55');
    std::string before = buffer;
    Registers regs = Issue(c.call, buffer.data());
    EXPECT_EQ(pc::HighByte(regs.ax), c.status);
    EXPECT_EQ(regs.carry, c.status != pc::kDisketteOk);
    EXPECT_EQ(BdaStatus(), c.status);
    // A refused read must leave the buffer as it was, even where its first sectors exist, as in
    // the count past the track. The write and the unknown function have no buffer check.
    if (c.lba >= 0) {
      EXPECT_EQ(pc::LowByte(regs.ax), c.call.al);  // sectors moved
      EXPECT_TRUE(buffer.substr(0, c.call.al * 512) == Sector(c.lba, c.call.al));
    } else if (c.call.ah == 0x02) {
      EXPECT_TRUE(buffer == before);
    }
  }
  EXPECT_EQ(images::ReadHostFile(a), imageA);  // nothing was written
}

// The status byte is one for both drives, while the counters are kept for each drive. The failed
// read on A: sets the status, a reset of B: clears it for A: as well, and only B: counts the
// reset.
TEST_F(DisketteBios, GetStatusAnswersTheLastOperationAndResetCounts) {
  ASSERT_TRUE(images::StartMachine({a}, {"ro:" + ro}));
  char buffer[512];
  Issue({0x02, 1, 0, 0, 0, 0}, buffer);  // sector 0
  Registers status = Issue({0x01, 0, 0, 0, 0, 0}, nullptr);
  EXPECT_EQ(pc::HighByte(status.ax), pc::kDisketteSectorNotFound);
  EXPECT_TRUE(status.carry);
  EXPECT_EQ(BdaStatus(), pc::kDisketteSectorNotFound);  // asking leaves it in place

  Registers reset = Issue({0x00, 0, 0, 0, 0, 1}, nullptr);
  EXPECT_EQ(pc::HighByte(reset.ax), pc::kDisketteOk);
  EXPECT_FALSE(reset.carry);
  EXPECT_EQ(pc::HighByte(Issue({0x01, 0, 0, 0, 0, 0}, nullptr).ax), pc::kDisketteOk);
  EXPECT_EQ(pc::host::GetDisketteCounters(1).resets, 1u);
  EXPECT_EQ(pc::host::GetDisketteCounters(0).resets, 0u);
  // A refused read counts both as a read and as a failure. The status query between them also came
  // back with carry set, yet adds no failure.
  EXPECT_EQ(pc::host::GetDisketteCounters(0).reads, 1u);
  EXPECT_EQ(pc::host::GetDisketteCounters(0).failures, 1u);
}

TEST_F(DisketteBios, WritesReachTheImageUnlessProtected) {
  ASSERT_TRUE(images::StartMachine({a}, {"ro:" + ro}));
  std::string data = images::Pattern(2 * 512, 9);
  // Cylinder 79, head 1, sector 17 is logical sector 159 * 18 + 16 = 2878, so the two sectors are
  // the last 1024 bytes of the image. The whole file is compared afterwards, which also shows that
  // nothing else moved.
  Registers regs = Issue({0x03, 2, 79, 17, 1, 0}, data.data());
  EXPECT_EQ(pc::HighByte(regs.ax), pc::kDisketteOk);
  EXPECT_EQ(pc::LowByte(regs.ax), 2);
  std::string expected = imageA;
  expected.replace(2878 * 512, 1024, data);
  EXPECT_EQ(images::Hash(images::ReadHostFile(a)), images::Hash(expected));

  std::string roBefore = images::ReadHostFile(ro);
  regs = Issue({0x03, 1, 0, 1, 0, 1}, data.data());
  EXPECT_EQ(pc::HighByte(regs.ax), pc::kDisketteWriteProtected);
  EXPECT_TRUE(regs.carry);
  EXPECT_EQ(images::ReadHostFile(ro), roBefore);
  // Reading a protected diskette works.
  char buffer[512];
  // The last sector of the 360K diskette: (39 * 2 + 1) * 9 + 8 = 719.
  EXPECT_EQ(pc::HighByte(Issue({0x02, 1, 39, 9, 1, 1}, buffer).ax), pc::kDisketteOk);
  EXPECT_EQ(std::string(buffer, 512), roBefore.substr(719 * 512, 512));
}

TEST_F(DisketteBios, AnImageCutShortUnderTheDriveAnswersSectorNotFound) {
  ASSERT_TRUE(images::StartMachine({a}));
  // The file is cut after the drive has taken it, so the geometry is still that of 1.44M. Sectors
  // 0 to 99 remain: 2/1/1 is (2 * 2 + 1) * 18 = 90 and still reads, while 79/1/18 is inside the
  // geometry but past the end of the file.
  ASSERT_EQ(truncate(a.c_str(), 512 * 100), 0);
  char buffer[512];
  EXPECT_EQ(pc::HighByte(Issue({0x02, 1, 2, 1, 1, 0}, buffer).ax), pc::kDisketteOk);  // sector 90
  EXPECT_EQ(pc::HighByte(Issue({0x02, 1, 79, 18, 1, 0}, buffer).ax), pc::kDisketteSectorNotFound);
}

// nth counts from 1 and takes in only transfers of the chosen kind; the fault then lasts for
// `times` such transfers in a row. With kWrite and 2 the six reads before don't count, so the
// second write fails. With kAny, 6 and 2 the fault covers the sixth read and the first write.
TEST_F(DisketteBios, FaultsHitTheChosenTransfers) {
  ASSERT_TRUE(images::StartMachine({a}));
  struct Case {
    pc::host::DisketteOp op;
    uint32_t nth, times;
    uint8_t status;
    const char* reads;   // outcome of six reads: '.' success, 'x' the fault
    const char* writes;  // then of three writes
  };
  const Case cases[] = {
      {pc::host::DisketteOp::kRead, 1, 1, pc::kDisketteCrcError, "x.....", "..."},
      {pc::host::DisketteOp::kRead, 2, 3, pc::kDisketteNotReady, ".xxx..", "..."},
      {pc::host::DisketteOp::kWrite, 2, 1, pc::kDisketteWriteProtected, "......", ".x."},
      {pc::host::DisketteOp::kAny, 6, 2, pc::kDisketteSeekFailed, ".....x", "x.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reads) + " " + c.writes);
    // The machine is started once for all cases, so faults and counters have to be cleared here;
    // otherwise the second case would already find 12 reads instead of 6.
    pc::host::ClearDisketteFaults();
    pc::host::ClearDisketteCounters();
    pc::host::InjectDisketteFault({0, c.op, c.nth, c.status, c.times});
    // The reads fill this buffer with sector 1 and the writes put the same bytes back, so one case
    // leaves the image unchanged for the next.
    std::string sector(512, '\0');
    uint32_t failures = 0;
    for (int i = 0; i < 6; ++i) {
      Registers regs = Issue({0x02, 1, 0, 1, 0, 0}, sector.data());
      uint8_t expected = c.reads[i] == 'x' ? c.status : pc::kDisketteOk;
      EXPECT_EQ(pc::HighByte(regs.ax), expected) << "read " << i;
      failures += expected != 0;
    }
    std::string before = images::ReadHostFile(a);
    for (int i = 0; i < 3; ++i) {
      Registers regs = Issue({0x03, 1, 0, 1, 0, 0}, sector.data());
      uint8_t expected = c.writes[i] == 'x' ? c.status : pc::kDisketteOk;
      EXPECT_EQ(pc::HighByte(regs.ax), expected) << "write " << i;
      EXPECT_EQ(BdaStatus(), expected);
      failures += expected != 0;
    }
    auto counters = pc::host::GetDisketteCounters(0);
    EXPECT_EQ(counters.reads, 6u);
    EXPECT_EQ(counters.writes, 3u);
    EXPECT_EQ(counters.failures, failures);
  }
}

// A plan reads drive:operation:nth:status, with an optional repeat count that is 1 when left out.
// The status is hexadecimal, so "10" gives 0x10, while nth is decimal, so "12" gives 12. Zero is
// refused for nth, status and count, and so is a status wider than a byte. A word such as "lost"
// may take the place of the status, in lower case and for writes only; the drive letter may be in
// either case.
TEST(DisketteFaultPlan, Parsing) {
  struct Case {
    const char* plan;
    bool ok;
    // The defaults let a refused plan's row stop after `ok`; its remaining fields are not
    // compared.
    int drive = 0;
    pc::host::DisketteOp op = pc::host::DisketteOp::kAny;
    uint32_t nth = 0;
    uint8_t status = 0;
    uint32_t times = 0;
    pc::host::DisketteSilence silence = pc::host::DisketteSilence::kNone;
  };
  using pc::host::DisketteSilence;
  const Case cases[] = {
      {"a:write:3:03", true, 0, pc::host::DisketteOp::kWrite, 3, 0x03, 1},
      {"b:read:1:10:5", true, 1, pc::host::DisketteOp::kRead, 1, 0x10, 5},
      {"A:any:12:80", true, 0, pc::host::DisketteOp::kAny, 12, 0x80, 1},
      {"c:read:1:10", false},
      {"a:erase:1:10", false},
      {"a:read:0:10", false},
      {"a:read:1:00", false},
      {"a:read:1:100", false},
      {"a:read:1:10:0", false},
      {"a:read:1", false},
      {"a:read:x:10", false},
      {"a:read:1:10:2:3", false},
      {"b:write:7:lost", true, 1, pc::host::DisketteOp::kWrite, 7, 0, 1, DisketteSilence::kLost},
      {"a:write:2:changed:3", true, 0, pc::host::DisketteOp::kWrite, 2, 0, 3,
       DisketteSilence::kChanged},
      {"b:write:1:unreadable", true, 1, pc::host::DisketteOp::kWrite, 1, 0, 1,
       DisketteSilence::kUnreadable},
      {"b:read:7:lost", false},
      {"b:any:7:changed", false},
      {"b:write:7:Lost", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    pc::host::DisketteFault fault;
    std::string error;
    ASSERT_EQ(pc::host::ParseDisketteFault(c.plan, fault, error), c.ok);
    if (!c.ok) {
      // A refusal has to quote the whole plan, so that the user can tell which one was wrong.
      EXPECT_NE(error.find(c.plan), std::string::npos);
      continue;
    }
    EXPECT_EQ(fault.drive, c.drive);
    EXPECT_EQ(fault.op, c.op);
    EXPECT_EQ(fault.nth, c.nth);
    EXPECT_EQ(fault.status, c.status);
    EXPECT_EQ(fault.times, c.times);
    EXPECT_EQ(fault.silence, c.silence);
  }
}

// A silent fault: the write of two sectors at 0/0/2 reports success all the same, and the
// image shows what it did; a sector left unreadable stays so when written again.
TEST_F(DisketteBios, SilentWriteFaultsReportSuccess) {
  using pc::host::DisketteSilence;
  const std::string data = images::Pattern(2 * 512, 9);
  std::string changed = data;
  // Inverts the first byte of the second sector, the one byte by which kChanged makes the image
  // differ from the data sent.
  changed[512] = static_cast<char>(~changed[512]);
  struct Case {
    DisketteSilence silence;
    std::string image;    // sectors 1 and 2 as the image holds them after the write
    uint8_t readBack[2];  // the status of reading back sector 1, then sector 2
  };
  // The write starts at sector number 2, which is logical sector 1, so it covers logical sectors 1
  // and 2. A lost write leaves the old bytes, which read back without error. An unreadable one
  // stores the data, but its second sector then answers with a CRC error.
  const Case cases[] = {
      {DisketteSilence::kLost, Sector(1, 2), {pc::kDisketteOk, pc::kDisketteOk}},
      {DisketteSilence::kChanged, changed, {pc::kDisketteOk, pc::kDisketteOk}},
      {DisketteSilence::kUnreadable, data, {pc::kDisketteOk, pc::kDisketteCrcError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.silence));
    // Each case needs the original image and a new machine, since the case before has overwritten
    // these sectors and may have left one unreadable.
    ASSERT_TRUE(images::WriteHostFile(a, imageA));
    ASSERT_TRUE(images::StartMachine({a}));
    pc::host::InjectDisketteFault({0, pc::host::DisketteOp::kWrite, 1, 0, 1, c.silence});
    // A copy, so that comparing it with `data` after the call shows whether the fault was applied
    // to the caller's memory instead of to the diskette.
    std::string buffer = data;
    Registers regs = Issue({0x03, 2, 0, 2, 0, 0}, buffer.data());
    EXPECT_EQ(pc::HighByte(regs.ax), pc::kDisketteOk);
    EXPECT_EQ(pc::LowByte(regs.ax), 2);
    EXPECT_FALSE(regs.carry);
    EXPECT_TRUE(buffer == data) << "the caller's buffer was changed";
    ASSERT_TRUE(pc::host::SyncDiskette(0));
    EXPECT_TRUE(images::ReadHostFile(a).substr(512, 1024) == c.image);
    char sector[512];
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(pc::HighByte(Issue({0x02, 1, 0, static_cast<uint8_t>(2 + i), 0, 0}, sector).ax),
                c.readBack[i])
          << "sector " << 2 + i;
    }
    // Both at once: one bad sector fails the transfer.
    char both[1024];
    // The first sector reads back well in all three cases, so the second one alone decides the
    // status of the joint read.
    EXPECT_EQ(pc::HighByte(Issue({0x02, 2, 0, 2, 0, 0}, both).ax), c.readBack[1]);
    // Written again, without a fault.
    EXPECT_EQ(pc::HighByte(Issue({0x03, 2, 0, 2, 0, 0}, buffer.data()).ax), pc::kDisketteOk);
    // The fault was set for one write, so the repeat goes through normally. Sector 3 still gives
    // the CRC error in the unreadable case: the damage belongs to the diskette, not to the
    // transfer.
    EXPECT_EQ(pc::HighByte(Issue({0x02, 1, 0, 3, 0, 0}, sector).ax), c.readBack[1]);
    pc::host::RemoveAllDiskettes();
  }
}

// The queue has two images, so the first swap goes to the second image and the next one wraps back
// to the first. The second is 720K, which shows that the geometry changes with the diskette:
// sector 10 exists on the first and not on the second.
TEST_F(DisketteBios, SwapGoesRoundTheQueue) {
  std::string second = dir.Path("second.img");
  ASSERT_TRUE(images::WriteHostFile(second, images::Pattern(737280, 3)));
  ASSERT_TRUE(images::StartMachine({a, second}));
  EXPECT_EQ(pc::host::DriveLabel(0), "A: a.img (1.44M, 1 of 2)");
  EXPECT_EQ(pc::host::DriveLabel(1), "B: empty");
  char buffer[512];
  auto firstByte = [&] {
    Issue({0x02, 1, 0, 1, 0, 0}, buffer);
    return buffer[0];
  };
  EXPECT_EQ(firstByte(), imageA[0]);
  EXPECT_TRUE(pc::host::SwapDiskette(0));
  EXPECT_EQ(pc::host::DriveLabel(0), "A: second.img (720K, 2 of 2)");
  EXPECT_EQ(firstByte(), images::Pattern(737280, 3)[0]);
  // The 720K diskette has 9 sectors a track.
  EXPECT_EQ(pc::HighByte(Issue({0x02, 1, 0, 10, 0, 0}, buffer).ax), pc::kDisketteSectorNotFound);
  EXPECT_TRUE(pc::host::SwapDiskette(0));
  EXPECT_EQ(firstByte(), imageA[0]);
  EXPECT_FALSE(pc::host::SwapDiskette(1));  // nothing queued for B:
}

// A front end whose redraw tick, in the middle of a transfer, queues a diskette (as a page
// does when an image is dropped on it while the program works).
class QueueingFrontEnd : public pc::host::FrontEnd {
 public:
  explicit QueueingFrontEnd(std::string path) : path_(std::move(path)) {}
  uint16_t ReadKey() override { return 0; }
  // Acts on the first tick only, since the path is cleared once used and later ticks return at
  // once. The label is taken right after queueing, while the transfer is still going on, to record
  // whether the drive has changed yet.
  void Tick() override {
    if (path_.empty()) return;
    std::string message;
    queued = pc::host::QueueDiskette(0, {path_, false}, message);
    labelDuring = pc::host::DriveLabel(0);
    path_.clear();
  }
  bool queued = false;
  std::string labelDuring;

 private:
  std::string path_;
};

TEST_F(DisketteBios, DiskettesQueuedWhileTheProgramRuns) {
  std::string second = dir.Path("second.img");
  std::string odd = dir.Path("odd.img");
  ASSERT_TRUE(images::WriteHostFile(second, images::Pattern(737280, 3)));
  ASSERT_TRUE(images::WriteHostFile(odd, std::string(1000, 'x')));
  ASSERT_TRUE(images::StartMachine({}));
  char buffer[512];
  // Aimed at B:, while the front end further down queues for A:, so the transfer in progress and
  // the drive that gets the diskette are different ones.
  const Call readFirst = {0x02, 1, 0, 1, 0, 1};  // drive B:
  EXPECT_EQ(pc::HighByte(Issue(readFirst, buffer).ax), pc::kDisketteNotReady);
  std::string message;
  // An empty drive gets the diskette at once.
  ASSERT_TRUE(pc::host::QueueDiskette(1, {a, false}, message)) << message;
  EXPECT_EQ(pc::host::DriveLabel(1), "B: a.img (1.44M)");
  EXPECT_EQ(pc::host::InsertedDiskettePath(1), a);
  EXPECT_EQ(pc::HighByte(Issue(readFirst, buffer).ax), pc::kDisketteOk);
  EXPECT_EQ(std::string(buffer, 512), Sector(0));
  // A drive that holds one keeps it: the next one waits its turn in the queue.
  ASSERT_TRUE(pc::host::QueueDiskette(1, {second, true}, message)) << message;
  EXPECT_EQ(pc::host::DriveLabel(1), "B: a.img (1.44M, 1 of 2)");
  ASSERT_TRUE(pc::host::SwapDiskette(1));
  EXPECT_EQ(pc::host::DriveLabel(1), "B: second.img (720K, write-protected, 2 of 2)");
  // An image no drive takes is refused by name, and the queue stays as it was.
  EXPECT_FALSE(pc::host::QueueDiskette(1, {odd, false}, message));
  EXPECT_NE(message.find("'" + odd + "' for drive B: has a size of 1000 bytes"), std::string::npos)
      << message;
  EXPECT_EQ(pc::host::DriveLabel(1), "B: second.img (720K, write-protected, 2 of 2)");

  // Queued in the middle of a transfer (of drive B:), it joins the queue once the transfer is
  // done.
  auto frontEnd = std::make_unique<QueueingFrontEnd>(ro);
  // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the object
  // where it is, so the results can still be read while the machine owns the front end.
  QueueingFrontEnd& queueing = *frontEnd;
  pc::host::UseFrontEnd(std::move(frontEnd));
  EXPECT_EQ(pc::HighByte(Issue(readFirst, buffer).ax), pc::kDisketteOk);
  // Queueing is accepted during the transfer, but the label seen at that moment still says empty.
  // Only after the call has returned does A: hold the diskette.
  EXPECT_TRUE(queueing.queued);
  EXPECT_EQ(queueing.labelDuring, "A: empty");
  EXPECT_EQ(pc::host::DriveLabel(0), "A: ro.img (360K)");
  EXPECT_EQ(pc::HighByte(Issue({0x02, 1, 0, 1, 0, 0}, buffer).ax), pc::kDisketteOk);
  EXPECT_EQ(std::string(buffer, 512), images::Pattern(368640, 2).substr(0, 512));
  pc::host::RemoveAllDiskettes();
}

// For each size the last sector must read as the last 512 bytes of the file. Comparing the data
// and not just the status catches a wrong head or sector count, which would lead to another
// offset.
TEST_F(DisketteBios, EveryDisketteSizeIsAcceptedWithItsGeometry) {
  for (const auto& geometry : pc::host::kDisketteGeometries) {
    SCOPED_TRACE(geometry.name);
    std::string path = dir.Path("size.img");
    ASSERT_TRUE(images::WriteHostFile(path, images::Pattern(geometry.Bytes(), 4)));
    std::string message;
    ASSERT_TRUE(images::StartMachine({path}, {}, &message)) << message;
    EXPECT_NE(pc::host::DriveLabel(0).find(geometry.name), std::string::npos);
    uint8_t lastCylinder = static_cast<uint8_t>(geometry.cylinders - 1);
    uint8_t lastHead = static_cast<uint8_t>(geometry.heads - 1);
    char buffer[512];
    Registers last = Issue({0x02, 1, lastCylinder, geometry.sectorsPerTrack, lastHead, 0}, buffer);
    EXPECT_EQ(pc::HighByte(last.ax), pc::kDisketteOk);
    EXPECT_EQ(std::string(buffer, 512),
              images::Pattern(geometry.Bytes(), 4).substr(geometry.Bytes() - 512));
    // One step past each limit in turn. Sectors count from 1, so the first bad one is the count
    // plus 1; heads and cylinders count from 0, so the count itself is already too high.
    uint8_t spt = geometry.sectorsPerTrack;
    EXPECT_EQ(pc::HighByte(Issue({0x02, 1, 0, static_cast<uint8_t>(spt + 1), 0, 0}, buffer).ax),
              pc::kDisketteSectorNotFound);
    EXPECT_EQ(pc::HighByte(Issue({0x02, 1, 0, 1, geometry.heads, 0}, buffer).ax),
              pc::kDisketteSectorNotFound);
    EXPECT_EQ(pc::HighByte(
                  Issue({0x02, 1, static_cast<uint8_t>(geometry.cylinders), 1, 0, 0}, buffer).ax),
              pc::kDisketteSectorNotFound);
    // The next size is written under the same name; removing the file first makes that a new file
    // instead of an overwrite of the one just used in the drive.
    unlink(path.c_str());
  }
}

TEST_F(DisketteBios, ImagesThatCantBeUsedAreRefusedByName) {
  std::string odd = dir.Path("odd.img");
  // One sector more than a 1.44M image. The refusal is expected to list the sizes that are
  // accepted, hence a size with its name as the reason looked for.
  ASSERT_TRUE(images::WriteHostFile(odd, std::string(1474560 + 512, '\0')));
  std::string empty = dir.Path("empty.img");
  ASSERT_TRUE(images::WriteHostFile(empty, ""));
  std::string folder = dir.Path("folder.img");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::string link = dir.Path("link.img");
  // A second name for the first image. Comparing paths would miss it, so the check for the same
  // diskette has to recognise the file behind the name.
  ASSERT_EQ(symlink(a.c_str(), link.c_str()), 0);
  struct Case {
    std::vector<std::string> driveA, driveB;
    std::string named;
    const char* reason;
  };
  // The same diskette is refused across the two drives and within one queue, also when another
  // image stands between. The message names the later entry, by the path as given but without its
  // "ro:" prefix.
  const Case cases[] = {
      {{odd}, {}, odd, "1474560 (1.44M)"},
      {{a}, {empty}, empty, "163840 (160K)"},
      {{dir.Path("missing.img")}, {}, dir.Path("missing.img"), "does not exist"},
      {{folder}, {}, folder, "can't be opened"},
      {{a}, {a}, a, "same diskette"},
      {{ro, a}, {"ro:" + link}, link, "same diskette"},
      {{a, ro, link}, {}, link, "same diskette"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named + " " + c.reason);
    std::string message;
    EXPECT_FALSE(images::StartMachine(c.driveA, c.driveB, &message));
    EXPECT_NE(message.find("'" + c.named + "'"), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    // Refused: nothing is left in the drives.
    EXPECT_EQ(pc::host::DriveLabel(0), "A: empty");
    EXPECT_EQ(pc::host::DriveLabel(1), "B: empty");
  }
}

}  // namespace
