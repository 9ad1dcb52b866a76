#include "pc/host/model/disk/diskette_drive.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "pc/diskette_bios.h"
#include "pc/host/model/disk/archive/archive.h"
#include "pc/host/model/disk/image_file.h"
#include "pc/host/model/disk/media.h"
#include "pc/host/model/disk/recorded_medium.h"
#include "pc/host/model/dos/dos_state.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/memory_blocks.h"

namespace pc::host {
namespace {

// A diskette: a raw image file or a device, sectors 1..n of every track by the geometry its
// size gives; or an archive, its tracks decoded into memory when it is inserted and its file
// closed again (kept for telling it from the diskettes in other drives).
struct Image {
  std::string path;
  ImageFile file;
  DisketteGeometry geometry{nullptr, 0, 0, 0};
  std::shared_ptr<const RecordedMedium> recorded;  // an archive's; read-only
  std::set<uint32_t> unreadable;  // sectors a silent fault left reading back with a CRC error
  bool flushFailed = false;       // what was written may not be on the medium
  std::vector<bool> unflushed;    // the sectors written since the last flush
  bool created = false;           // made for the run: removed when taken out, unless kept
};

struct PlannedFault {
  DisketteFault fault;
  uint32_t seen = 0;  // transfers of its kind since it was planned
};

struct Drive {
  std::vector<Image> queue;
  size_t current = 0;  // index into queue; meaningless when the queue is empty
  uint64_t stamp = 0;
  uint64_t swaps = 0;
  uint32_t swapsPending = 0;         // asked for while a transfer was under way
  std::vector<Image> queuedPending;  // queued while a transfer was under way
  DisketteCounters counters;
  std::vector<PlannedFault> faults;

  Image* Inserted() { return queue.empty() ? nullptr : &queue[current]; }
};

Drive drives[kDriveCount];
std::vector<Image> createdImages;  // made for the run, not yet in a drive
int dosTransfers = 0;              // the emulated DOS's own transfers under way
int transfersUnderway = 0;         // the front end may run the host menu in the middle of one
bool recording = false;
std::vector<DisketteTransfer> recorded;

bool ValidDrive(int drive) {
  return drive >= 0 && drive < kDriveCount;
}

// Puts what was written on the medium. A failed flush is remembered: the medium may then lack
// any of it, and every read from then on fails as a read of a bad sector does.
bool Flush(Image& image) {
  if (!image.flushFailed && !SyncImageFile(image.file)) image.flushFailed = true;
  if (!image.flushFailed) image.unflushed.clear();
  return !image.flushFailed;
}

// True when a sector from `first` to `last` was written since the last flush.
bool Unflushed(const Image& image, uint32_t first, uint32_t last) {
  for (uint32_t lba = first; lba <= last && lba < image.unflushed.size(); ++lba)
    if (image.unflushed[lba]) return true;
  return false;
}

void Close(Image& image) {
  if (image.created)
    RemoveImageFile(image.path, image.file);
  else
    CloseImageFile(image.file);
}

void CloseImages(Drive& drive) {
  for (auto& image : drive.queue) {
    Flush(image);
    Close(image);
  }
  for (auto& image : drive.queuedPending) CloseImageFile(image.file);
  drive.queue.clear();
  drive.queuedPending.clear();
  drive.current = 0;
  drive.swapsPending = 0;
  ++drive.stamp;
}

std::string AcceptedSizes() {
  std::string text;
  for (const auto& geometry : kDisketteGeometries) {
    if (!text.empty()) text += ", ";
    text += std::to_string(geometry.Bytes()) + " (" + geometry.name + ")";
  }
  return text;
}

std::string DriveName(int drive) {
  return std::string(1, static_cast<char>('A' + drive)) + ":";
}

// The archive format the start of an image file announces, or null.
const char* ArchiveFormatOf(ImageFile& file) {
  uint8_t start[kArchiveSignatureBytes];
  const size_t bytes = file.bytes < sizeof start ? static_cast<size_t>(file.bytes) : sizeof start;
  if (file.blockDevice || bytes == 0 ||
      TransferImageFile(file, 0, start, bytes, false) != kDisketteOk)
    return nullptr;
  return ArchiveFormat(start, bytes, file.bytes);
}

// Reads the whole archive and decodes it; the file is closed after. False with the reason,
// which completes a sentence that names the image.
bool DecodeArchiveImage(Image& image, const char* format, std::string& reason) {
  const std::string what = " is " + ArchiveName(format);
  if (image.file.bytes > kMaxArchiveBytes) {
    reason = what + " of " + std::to_string(image.file.bytes) + " bytes, more than any " +
             "diskette's archive has";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(image.file.bytes));
  if (TransferImageFile(image.file, 0, bytes.data(), bytes.size(), false) != kDisketteOk) {
    reason = what + " that can't be read whole";
    return false;
  }
  // The archive decoded last, kept for the same bytes inserted again: batch mode tries the
  // source in a drive before the run puts it there again.
  static std::vector<uint8_t> lastBytes;
  static std::shared_ptr<const RecordedMedium> lastMedium;
  std::shared_ptr<const RecordedMedium> medium = bytes == lastBytes ? lastMedium : nullptr;
  if (medium == nullptr) {
    auto decoded = std::make_shared<RecordedMedium>();
    std::string why;
    if (!DecodeArchive(bytes.data(), bytes.size(), *decoded, why)) {
      reason = what + " that can't be used: " + why;
      return false;
    }
    medium = std::move(decoded);
    lastBytes = std::move(bytes);
    lastMedium = medium;
  }
  image.geometry = medium->Geometry();
  image.recorded = std::move(medium);
  CloseImageFile(image.file);
  image.file.writeProtected = true;
  return true;
}

// Opens one image for a drive; false with a message naming it.
bool OpenImage(const DisketteOption& option, int drive, Image& image, std::string& message) {
  std::string where =
      "disktwin: diskette image '" + option.path + "' for drive " + DriveName(drive);
  image.path = option.path;
  std::string reason;
  for (auto made = createdImages.begin(); made != createdImages.end(); ++made) {
    if (made->path != option.path) continue;
    image = std::move(*made);
    createdImages.erase(made);
    image.file.writeProtected = option.writeProtected;
    break;
  }
  if (!image.created && !OpenImageFile(option.path, option.writeProtected, image.file, reason)) {
    message = where + reason;
    return false;
  }
  if (const char* format = ArchiveFormatOf(image.file)) {
    if (DecodeArchiveImage(image, format, reason)) return true;
    message = where + reason;
    return false;
  }
  const uint64_t bytes = image.file.bytes;
  const DisketteGeometry* geometry = GeometryForSize(bytes);
  if (geometry == nullptr) {
    message = where + " has a size of " + std::to_string(bytes) +
              " bytes, which no diskette has; the sizes accepted are " + AcceptedSizes();
    return false;
  }
  image.geometry = *geometry;
  return true;
}

void RegisterDriveControls() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Whatever way the run ends, what was written is flushed to the images.
  std::atexit(RemoveAllDiskettes);
  for (int drive = 0; drive < kDriveCount; ++drive) {
    std::string token = std::string("swap-") + static_cast<char>('a' + drive);
    RegisterScriptAction(token, [drive] { SwapDiskette(drive); });
    RegisterHostMenuItem(HostMenuItem{[drive] { return "Swap diskette in " + DriveLabel(drive); },
                                      [drive] { SwapDiskette(drive); }});
  }
}

bool OpMatches(DisketteOp planned, bool writing) {
  return planned == DisketteOp::kAny || (planned == DisketteOp::kWrite) == writing;
}

// The fault planned for this transfer: the status it fails with, or 0 and what a silent fault
// does to it.
struct Imposed {
  uint8_t status = kDisketteOk;
  DisketteSilence silence = DisketteSilence::kNone;
};
Imposed FaultFor(Drive& drive, bool writing) {
  Imposed imposed;
  bool taken = false;
  for (auto& planned : drive.faults) {
    if (!OpMatches(planned.fault.op, writing)) continue;
    ++planned.seen;
    if (!taken && planned.seen >= planned.fault.nth &&
        planned.seen < uint64_t{planned.fault.nth} + planned.fault.times) {
      taken = true;
      imposed.status = planned.fault.status;
      imposed.silence = planned.fault.silence;
    }
  }
  return imposed;
}

uint32_t LogicalSector(const DisketteGeometry& geometry, DisketteAddress address) {
  return (static_cast<uint32_t>(address.cylinder) * geometry.heads + address.head) *
             geometry.sectorsPerTrack +
         address.sector - 1;
}

void AddToQueue(Drive& drive, const Image& image) {
  if (drive.queue.empty()) ++drive.stamp;  // a diskette where there was none
  drive.queue.push_back(image);
}

void InsertNext(Drive& drive) {
  Flush(drive.queue[drive.current]);
  drive.current = (drive.current + 1) % drive.queue.size();
  ++drive.stamp;
  ++drive.swaps;
}

// A transfer on a raw image or a device, sectors 1..n of every track by its geometry, with the
// fault planned for it.
uint8_t TransferRaw(Image& image, DisketteAddress address, uint8_t count, void* buffer,
                    bool writing, const Imposed& imposed) {
  const DisketteGeometry& geometry = image.geometry;
  if (address.sector == 0 || address.head >= geometry.heads ||
      address.cylinder >= geometry.cylinders ||
      address.sector + count - 1 > geometry.sectorsPerTrack)
    return kDisketteSectorNotFound;
  if (writing && image.file.writeProtected) return kDisketteWriteProtected;
  const uint32_t lba = LogicalSector(geometry, address);
  const size_t bytes = static_cast<size_t>(count) * kSectorSize;
  const uint64_t offset = uint64_t{lba} * kSectorSize;
  const uint32_t last = lba + count - 1;
  uint8_t status = kDisketteOk;
  FrontEndTick();
  const auto unreadable = image.unreadable.lower_bound(lba);
  // What was written is on the medium before it can be read back, as on a real drive.
  const bool fromMedium = dosTransfers == 0;
  if (!writing && fromMedium && Unflushed(image, lba, last)) Flush(image);
  if (!writing &&
      (image.flushFailed || (unreadable != image.unreadable.end() && *unreadable <= last))) {
    status = kDisketteCrcError;
  } else if (writing && imposed.silence == DisketteSilence::kLost) {
    status = kDisketteOk;  // the write goes nowhere
  } else if (writing && imposed.silence == DisketteSilence::kChanged) {
    std::vector<uint8_t> changed(static_cast<uint8_t*>(buffer),
                                 static_cast<uint8_t*>(buffer) + bytes);
    changed[bytes - kSectorSize] ^= 0xFF;
    status = TransferImageFile(image.file, offset, changed.data(), bytes, true);
  } else {
    status = TransferImageFile(image.file, offset, buffer, bytes, writing, fromMedium);
    if (writing && imposed.silence == DisketteSilence::kUnreadable && status == kDisketteOk)
      image.unreadable.insert(last);
  }
  if (writing) {
    image.unflushed.resize(geometry.Sectors());
    for (uint32_t sector = lba; sector <= last; ++sector) image.unflushed[sector] = true;
  }
  FrontEndTick();
  return status;
}

uint8_t TransferNow(int driveNumber, DisketteAddress address, uint8_t count, void* buffer,
                    bool writing) {
  if (!ValidDrive(driveNumber)) return kDisketteBadCommand;
  Drive& drive = drives[driveNumber];
  DisketteCounters& counters = drive.counters;
  ++(writing ? counters.writes : counters.reads);
  if (writing) ++drive.stamp;
  const Imposed imposed = FaultFor(drive, writing);
  uint8_t status = imposed.status;
  Image* image = drive.Inserted();
  if (status == kDisketteOk && image == nullptr) status = kDisketteNotReady;
  if (status == kDisketteOk && (count == 0 || buffer == nullptr)) status = kDisketteBadCommand;
  if (status == kDisketteOk && image->recorded != nullptr) {
    // An archive is read as its tracks hold it; nothing can be written to it.
    FrontEndTick();
    status = writing ? kDisketteWriteProtected
                     : image->recorded->Read(address, count, static_cast<uint8_t*>(buffer));
    FrontEndTick();
  } else if (status == kDisketteOk) {
    status = TransferRaw(*image, address, count, buffer, writing, imposed);
  }
  if (status != kDisketteOk)
    ++counters.failures;
  else
    (writing ? counters.sectorsWritten : counters.sectorsRead) += count;
  if (recording) {
    DisketteTransfer transfer;
    transfer.drive = driveNumber;
    transfer.writing = writing;
    if (image != nullptr && address.sector > 0)
      transfer.lba = LogicalSector(image->geometry, address);
    transfer.count = count;
    transfer.status = status;
    recorded.push_back(transfer);
  }
  return status;
}

// A diskette swapped from the host menu during a transfer leaves its drive once the transfer
// is done, so that the transfer still reaches the diskette it was issued for.
uint8_t Transfer(int driveNumber, DisketteAddress address, uint8_t count, void* buffer,
                 bool writing) {
  NoteDisketteTransfer();
  ++transfersUnderway;
  uint8_t status = TransferNow(driveNumber, address, count, buffer, writing);
  --transfersUnderway;
  for (auto& drive : drives) {
    for (; drive.swapsPending > 0; --drive.swapsPending) InsertNext(drive);
    for (auto& image : drive.queuedPending) AddToQueue(drive, image);
    drive.queuedPending.clear();
  }
  return status;
}

}  // namespace

uint8_t DisketteRead(int drive, DisketteAddress address, uint8_t count, void* buffer) {
  return Transfer(drive, address, count, buffer, false);
}

uint8_t DisketteWrite(int drive, DisketteAddress address, uint8_t count, const void* buffer) {
  // The buffer is only read from when writing.
  return Transfer(drive, address, count, const_cast<void*>(buffer), true);
}

uint8_t DisketteReset(int drive) {
  if (!ValidDrive(drive)) return kDisketteBadCommand;
  ++drives[drive].counters.resets;
  return kDisketteOk;
}

uint64_t DisketteMediaStamp(int drive) {
  return ValidDrive(drive) ? drives[drive].stamp : 0;
}

uint64_t DisketteSwaps(int drive) {
  return ValidDrive(drive) ? drives[drive].swaps : 0;
}

bool SetUpDrives(const Options& options, std::string& message, int* status) {
  RegisterDriveControls();
  RemoveAllDiskettes();
  ClearDisketteFaults();
  ClearDisketteCounters();
  dos::ForgetAllFiles();
  auto refuse = [&](int refusal) {
    if (status != nullptr) *status = refusal;
    RemoveAllDiskettes();
    return false;
  };
  const std::vector<DisketteOption>* queues[kDriveCount] = {&options.driveA, &options.driveB};
  for (int drive = 0; drive < kDriveCount; ++drive) {
    for (const auto& option : *queues[drive]) {
      Image image;
      const bool opened = OpenImage(option, drive, image, message);
      // One diskette can be in one place only: under another name, in a loop device, or
      // held by this run already (then refused as busy).
      for (int other = 0; other <= drive && (opened || image.file.busy); ++other) {
        for (const Image& earlier : drives[other].queue) {
          if (!SameImageFile(earlier.file, image.file)) continue;
          message = "disktwin: diskette image '" + earlier.path + "' for drive " +
                    DriveName(other) + " and '" + image.path + "' for drive " + DriveName(drive) +
                    " are the same diskette; a diskette can be inserted in one place only";
          drives[drive].queue.push_back(std::move(image));
          return refuse(kExitUsage);
        }
      }
      const bool busy = image.file.busy;
      drives[drive].queue.push_back(std::move(image));
      if (!opened) return refuse(busy ? kExitTempFail : kExitNoInput);
    }
  }
  for (const auto& plan : options.disketteFaults) {
    DisketteFault fault;
    std::string error;
    if (!ParseDisketteFault(plan, fault, error)) {
      message = "disktwin: " + error;
      return refuse(kExitUsage);
    }
    InjectDisketteFault(fault);
  }
  if (options.failAllocation != 0) FailAllocation(options.failAllocation);
  return true;
}

const char* ArchiveImageFormat(const std::string& path) {
  ImageFile file;
  std::string reason;
  const char* format = OpenImageFile(path, true, file, reason) ? ArchiveFormatOf(file) : nullptr;
  CloseImageFile(file);
  return format;
}

void RemoveAllDiskettes() {
  for (auto& drive : drives) CloseImages(drive);
}

DosTransfers::DosTransfers() {
  ++dosTransfers;
}

DosTransfers::~DosTransfers() {
  --dosTransfers;
}

void AdoptCreatedImage(const std::string& path, const ImageFile& file) {
  Image image;
  image.path = path;
  image.file = file;
  image.created = true;
  createdImages.push_back(std::move(image));
}

void KeepCreatedImages() {
  for (auto& drive : drives)
    for (auto& image : drive.queue) image.created = false;
  for (auto& image : createdImages) image.created = false;
}

void DiscardCreatedImages() {
  for (auto& image : createdImages) Close(image);
  createdImages.clear();
}

bool SwapDiskette(int drive) {
  if (!ValidDrive(drive) || drives[drive].queue.empty()) return false;
  if (transfersUnderway > 0)
    ++drives[drive].swapsPending;
  else
    InsertNext(drives[drive]);
  return true;
}

std::string DriveLabel(int drive) {
  if (!ValidDrive(drive)) return "";
  Drive& d = drives[drive];
  std::string label = DriveName(drive) + " ";
  const Image* image = d.Inserted();
  if (image == nullptr) return label + "empty";
  std::string name = ImageFileName(image->path);
  label += name + " (" + image->geometry.name;
  if (image->recorded != nullptr) label += std::string(", ") + image->recorded->Format();
  if (image->file.writeProtected) label += ", write-protected";
  if (d.queue.size() > 1)
    label += ", " + std::to_string(d.current + 1) + " of " + std::to_string(d.queue.size());
  return label + ")";
}

bool QueueDiskette(int drive, const DisketteOption& option, std::string& message) {
  if (!ValidDrive(drive)) return false;
  Image image;
  if (!OpenImage(option, drive, image, message)) {
    CloseImageFile(image.file);
    return false;
  }
  if (transfersUnderway > 0)
    drives[drive].queuedPending.push_back(image);
  else
    AddToQueue(drives[drive], image);
  return true;
}

std::string InsertedDiskettePath(int drive) {
  if (!ValidDrive(drive)) return "";
  const Image* image = drives[drive].Inserted();
  return image != nullptr ? image->path : "";
}

bool SyncDiskette(int drive) {
  if (!ValidDrive(drive)) return false;
  Image* image = drives[drive].Inserted();
  return image != nullptr && Flush(*image);
}

bool DisketteIsBlockDevice(int drive) {
  if (!ValidDrive(drive)) return false;
  const Image* image = drives[drive].Inserted();
  return image != nullptr && image->file.blockDevice;
}

bool SyncWrittenDiskettes(std::string* failures) {
  bool synced = true;
  for (auto& drive : drives) {
    for (auto& image : drive.queue) {
      if (Flush(image)) continue;
      synced = false;
      if (failures != nullptr)
        *failures += "disktwin: what was written to diskette image '" + image.path +
                     "' may not all be on it: the host could not flush it\n";
    }
  }
  return synced;
}

void InjectDisketteFault(const DisketteFault& fault) {
  if (!ValidDrive(fault.drive) || fault.nth == 0 || fault.times == 0) return;
  drives[fault.drive].faults.push_back(PlannedFault{fault, 0});
}

void ClearDisketteFaults() {
  for (auto& drive : drives) drive.faults.clear();
}

bool ParseDisketteFault(const std::string& plan, DisketteFault& fault, std::string& error) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t colon = plan.find(':', start);
    fields.push_back(plan.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  error = "bad diskette fault '" + plan +
          "' (DRIVE:OP:NTH:STATUS[:TIMES], such as a:write:3:03 or b:write:5:lost)";
  if (fields.size() != 4 && fields.size() != 5) return false;
  DisketteFault parsed;
  if (fields[0] == "a" || fields[0] == "A")
    parsed.drive = 0;
  else if (fields[0] == "b" || fields[0] == "B")
    parsed.drive = 1;
  else
    return false;
  if (fields[1] == "read")
    parsed.op = DisketteOp::kRead;
  else if (fields[1] == "write")
    parsed.op = DisketteOp::kWrite;
  else if (fields[1] == "any")
    parsed.op = DisketteOp::kAny;
  else
    return false;
  auto number = [](const std::string& text, int base, unsigned long low, unsigned long high,
                   unsigned long& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
      if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                       : std::isdigit(static_cast<unsigned char>(c))))
        return false;
    value = std::strtoul(text.c_str(), nullptr, base);
    return value >= low && value <= high;
  };
  constexpr struct {
    const char* name;
    DisketteSilence silence;
  } kSilences[] = {{"lost", DisketteSilence::kLost},
                   {"changed", DisketteSilence::kChanged},
                   {"unreadable", DisketteSilence::kUnreadable}};
  for (const auto& silent : kSilences)
    if (fields[3] == silent.name) parsed.silence = silent.silence;
  // A silent fault is one of a write that seems to go well.
  if (parsed.silence != DisketteSilence::kNone && parsed.op != DisketteOp::kWrite) return false;
  unsigned long nth = 0, status = 0, times = 1;
  if (!number(fields[2], 10, 1, 0xFFFFFFFF, nth)) return false;
  if (parsed.silence == DisketteSilence::kNone && !number(fields[3], 16, 1, 0xFF, status))
    return false;
  if (fields.size() == 5 && !number(fields[4], 10, 1, 0xFFFFFFFF, times)) return false;
  parsed.nth = static_cast<uint32_t>(nth);
  parsed.status = static_cast<uint8_t>(status);
  parsed.times = static_cast<uint32_t>(times);
  fault = parsed;
  error.clear();
  return true;
}

DisketteCounters GetDisketteCounters(int drive) {
  return ValidDrive(drive) ? drives[drive].counters : DisketteCounters{};
}

void ClearDisketteCounters() {
  for (auto& drive : drives) drive.counters = DisketteCounters{};
}

void RecordDisketteTransfers(bool on) {
  recording = on;
  recorded.clear();
}

const std::vector<DisketteTransfer>& RecordedDisketteTransfers() {
  return recorded;
}

}  // namespace pc::host
