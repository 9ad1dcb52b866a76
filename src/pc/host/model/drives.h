// The two diskette drives of the emulated PC: which diskettes are in them, swapping, and the
// hooks tests use to watch and disturb the transfers.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "pc/host/model/disk/image_file.h"
#include "pc/host/program/options.h"

namespace pc::host {

constexpr int kDriveCount = 2;  // A: and B:

// Opens every image queued for drive A: and drive B: and inserts the first of each queue;
// also arms the --fail-diskette and --fail-alloc options. Any diskette already in a drive is
// taken out first, so tests may call it again to start over (open files are forgotten, fault
// plans and counters cleared). On refusal it returns false with a message naming the image
// and, in `status`, the exit status it stands for: kExitNoInput for an image that can't be
// used, kExitUsage for one diskette queued twice (under any of its names, in both drives or
// in one) or a bad fault plan, kExitTempFail for an image another program holds for writing.
// The drives are then left empty.
bool SetUpDrives(const Options& options, std::string& message, int* status = nullptr);

// The archive format (ImageDisk, TeleDisk, CopyQM, QRST) of the image file at `path`, as its
// content tells it; null for a raw image, a device, or a file that can't be read.
const char* ArchiveImageFormat(const std::string& path);

// Takes every diskette out of both drives (written data is synced to the images first).
void RemoveAllDiskettes();

// An image file made for the run (batch mode's destination), open and held: SetUpDrives puts it
// in the place of the diskette option of that path instead of opening the path again. It is
// removed when it is taken out of its drive (or by DiscardCreatedImages while it waits),
// unless KeepCreatedImages was called first.
void AdoptCreatedImage(const std::string& path, const ImageFile& file);
void KeepCreatedImages();
void DiscardCreatedImages();

// Takes the current diskette out of `drive` (0 = A:, 1 = B:) and inserts the next one of its
// queue, after the last the first again. False when the drive has no diskette queued.
bool SwapDiskette(int drive);

// "A: disk1.img (1 of 2)", "B: empty": what is in the drive, for the host menu.
std::string DriveLabel(int drive);

// Puts one more diskette at the end of the queue of `drive` while the program runs (a page
// that takes images as they are dropped on it); a drive that was empty has it inserted. Asked
// for during a transfer (from the host menu, say), it joins the queue once the transfer is
// done. False, nothing queued, with a message naming the image.
bool QueueDiskette(int drive, const DisketteOption& option, std::string& message);

// The path of the diskette in `drive`; empty when the drive is empty.
std::string InsertedDiskettePath(int drive);

// Flushes what was written to the diskette in `drive` to its image file or device.
// False when the host reports a failure, now or at an earlier flush of that diskette: from a
// failed flush on, every read of the diskette fails with a CRC error (10h), since the medium
// may lack anything written to it. A read through interrupt 13h of a sector written since the
// last flush flushes first (but for the emulated DOS's own, see DosTransfers).
bool SyncDiskette(int drive);

// True when the diskette in `drive` is a block device (a real drive), where a write that
// failed shows only when what was written is flushed.
bool DisketteIsBlockDevice(int drive);

// While one lives, the diskette transfers are the emulated DOS's own: what it reads of what it
// wrote comes from the host's cache, as a DOS has it in its buffers (what the program itself
// reads through interrupt 13h comes from the medium).
class DosTransfers {
 public:
  DosTransfers();
  ~DosTransfers();
  DosTransfers(const DosTransfers&) = delete;
  DosTransfers& operator=(const DosTransfers&) = delete;
};

// Flushes every image written through interrupt 13h since its last flush. The machine calls it
// before each key wait, so that what the screen then reports as done is on the diskettes, and
// at the end of the run. False when a diskette's flush failed (now or before), with a line for
// each such diskette added to `failures`.
bool SyncWrittenDiskettes(std::string* failures = nullptr);

// Fault injection. The `nth` transfer (1 = the next one) of the kind `op` on `drive`, counted
// from the moment the fault is planned, and the `times` - 1 transfers of that kind after it,
// fail with `status` in AH; nothing is moved by a failing transfer.
// A silent fault (`status` 0, op kWrite) lets the write report success all the same: kLost
// leaves every sector of the transfer with its old bytes, kChanged writes it with the first
// byte of its last sector inverted, kUnreadable writes it, but its last sector reads back
// with a CRC error (10h) from then on, whatever is written there later.
enum class DisketteOp { kRead, kWrite, kAny };
enum class DisketteSilence { kNone, kLost, kChanged, kUnreadable };
struct DisketteFault {
  int drive = 0;
  DisketteOp op = DisketteOp::kAny;
  uint32_t nth = 1;
  uint8_t status = 0;
  uint32_t times = 1;
  DisketteSilence silence = DisketteSilence::kNone;
};
void InjectDisketteFault(const DisketteFault& fault);
void ClearDisketteFaults();

// The --fail-diskette PLAN syntax: DRIVE:OP:NTH:STATUS[:TIMES], with DRIVE a or b, OP read,
// write or any, NTH and TIMES decimal (from 1), STATUS hexadecimal (01 to FF) or, for OP
// write, one of the silent faults lost, changed or unreadable, for example "a:write:3:03",
// "b:read:1:10:5" or "b:write:7:lost". False with a message for a bad PLAN.
bool ParseDisketteFault(const std::string& plan, DisketteFault& fault, std::string& error);

// What interrupt 13h did with a drive since the drives were set up or the counters cleared.
// A transfer is one call of function 02h or 03h, whatever its sector count.
struct DisketteCounters {
  uint32_t reads = 0;
  uint32_t writes = 0;
  uint32_t resets = 0;
  uint32_t failures = 0;  // transfers that ended with a non-zero status
  uint32_t sectorsRead = 0;
  uint32_t sectorsWritten = 0;
};
DisketteCounters GetDisketteCounters(int drive);
void ClearDisketteCounters();

// Every transfer (function 02h or 03h) of both drives in the order they came, while recording
// is on: which drive, which way, the first logical sector (in the geometry of the diskette in
// the drive) and the sector count, and the status it ended with. Turning recording on or off
// forgets what was recorded.
struct DisketteTransfer {
  int drive = 0;
  bool writing = false;
  uint32_t lba = 0;
  uint8_t count = 0;
  uint8_t status = 0;
};
void RecordDisketteTransfers(bool on);
const std::vector<DisketteTransfer>& RecordedDisketteTransfers();

}  // namespace pc::host
