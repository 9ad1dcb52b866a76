#include "pc/host/program/batch.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "pc/host/model/cp437.h"
#include "pc/host/model/disk/archive/archive.h"
#include "pc/host/model/disk/image_file.h"
#include "pc/host/model/disk/media.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/keyboard.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/program/host_system.h"

namespace pc::host {
namespace {

constexpr BatchMedia kBatchMedia[] = {
    {"1.44M", '1', 1474560},
    {"720K", '7', 737280},
    {"1.2M", '2', 1228800},
    {"360K", '3', 368640},
};

// The destination of the run, and whether the run made it.
std::string destinationPath;
bool destinationCreated = false;

// --- Signals ---------------------------------------------------------------------------

// The signals that end a batch run, with their names; a closed standard output counts as
// SIGPIPE on every host.
constexpr int kBrokenPipe = 13;
struct StopSignal {
  int number;
  const char* name;
};
constexpr StopSignal kStopSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"},
#ifdef SIGHUP
    {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"},
#endif
};

volatile std::sig_atomic_t caughtSignal = 0;

void OnStopSignal(int number) {
  caughtSignal = number;
}

// Every signal is taken at the next diskette transfer, print or key wait, where the run can
// end as any run ends: the diskettes flushed and closed, a destination made for it removed.
void CatchStopSignals() {
  for (const StopSignal& stop : kStopSignals) std::signal(stop.number, OnStopSignal);
}

[[noreturn]] void StopRun(int number) {
  std::string name = "signal " + std::to_string(number);
  for (const StopSignal& stop : kStopSignals)
    if (stop.number == number) name = stop.name;
  if (number == kBrokenPipe) name = "a closed standard output (SIGPIPE)";
  std::string message = "disktwin: stopped by " + name + " before the run ended; ";
  if (destinationCreated)
    message += "the destination '" + destinationPath + "' made for it is removed";
  else if (GetDisketteCounters(1).writes > 0)
    message += "the destination '" + destinationPath +
               "' was partly rewritten and no longer holds its old contents";
  else
    message += "the destination '" + destinationPath + "' was not written";
  EndRun(128 + number, message);
}

void StopIfSignalled() {
  if (caughtSignal != 0) StopRun(caughtSignal);
}

// True when the two paths name one diskette: one file under two names, a loop device and the
// file behind it, one device.
bool SameDiskette(const std::string& a, const std::string& b) {
  ImageFile first, second;
  std::string unused;
  const bool same = OpenImageFile(a, true, first, unused) &&
                    OpenImageFile(b, true, second, unused) && SameImageFile(first, second);
  CloseImageFile(first);
  CloseImageFile(second);
  return same;
}

std::string SizeName(uint64_t bytes) {
  const DisketteGeometry* geometry = GeometryForSize(bytes);
  return geometry != nullptr ? std::string(", a ") + geometry->name + " image" : "";
}

// --- What the program prints -----------------------------------------------------------

constexpr uint8_t kTopLeft = 0xC9;   // the double frame every box of Make Backup has
constexpr int kPromptRow = 8;        // the top row of every prompt and result box
constexpr int kFileListRow = 4;      // the top row of the file-list box
constexpr int kProgressColumn = 30;  // where each file's progress line begins
constexpr int kKeyHelpRow = 24;      // Make Backup's key help from its first prompt on
constexpr char kMakeBackupKeyHelp[] = "(ESCAPE) EXIT \xB3 (ENTER) CONTINUE";

std::string Utf8(const std::string& cp437) {
  std::string text;
  for (char c : cp437) AppendUtf8(text, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return text;
}

// Follows what the program prints: a box is drawn a frame character at a time, its top left
// corner first, and its lines are printed whole inside it; a progress line is printed whole at
// its place in the file-list box.
class BatchFrontEnd : public FrontEnd {
 public:
  BatchFrontEnd(bool quiet, uint16_t dosVersion) : quiet_(quiet), dosVersion_(dosVersion) {}

  uint16_t ReadKey() override {
    StopIfSignalled();
    if (outcome_ == Outcome::kNone && InMakeBackup() && !boxLines_.empty() &&
        boxLines_[0].compare(0, 6, "Insert") != 0)
      EndBox();  // the prompts are answered by the script; any other box ends the run
    boxLines_.clear();
    uint16_t ax = 0;
    if (!TakeScriptKey(ax)) EndRun(kExitKeysExhausted, "disktwin: the backup came to no end box");
    return ax;
  }

  void Tick() override { StopIfSignalled(); }

  void TextPrinted(int row, int column, const std::string& text) override {
    StopIfSignalled();
    if (text.size() == 1 && static_cast<uint8_t>(text[0]) == kTopLeft) {
      if (row == kPromptRow || row == kFileListRow) boxOpen_ = row == kPromptRow;
      boxLines_.clear();
    } else if (row == kKeyHelpRow) {
      keyHelp_ = text;
    } else if (text.size() > 1 && boxOpen_ && row > kPromptRow) {
      boxLines_.push_back(Utf8(text));
    } else if (text.size() > 1 && !boxOpen_ && InMakeBackup() && column == kProgressColumn &&
               row > kFileListRow) {
      Print(Utf8(text));
    }
  }

  int FinalStatus(int status) override {
    if (status == 1 && outcome_ == Outcome::kNone && dosVersion_ == 0xAAAA)
      std::fprintf(stderr,
                   "disktwin: the program refused to run: DOS answered its version query with "
                   "AAAAh (--dos-version 0xAAAA)\n");
    if (status != 0) return status;
    // A failed flush of the destination (reported by the machine) undoes the success box.
    if (outcome_ == Outcome::kSuccess && SyncDiskette(1)) {
      KeepCreatedImages();
      return 0;
    }
    if (outcome_ == Outcome::kNone)
      std::fprintf(stderr, "disktwin: the program ended before the backup was made\n");
    return kExitBackupFailed;
  }

  // Batch mode prints its own lines, never the screen.
  bool WentFullScreen() const override { return true; }

 private:
  enum class Outcome { kNone, kSuccess, kFailure };

  bool InMakeBackup() const { return keyHelp_.find(kMakeBackupKeyHelp) != std::string::npos; }

  void Print(const std::string& line) {
    if (quiet_) return;
    WriteText(stdout, line + "\n");
    if (std::fflush(stdout) != 0) StopRun(kBrokenPipe);
  }

  void EndBox() {
    const bool success = boxLines_.size() == 2 && boxLines_[0] == "A Copy/Backup has been" &&
                         boxLines_[1] == "successfully   created";
    outcome_ = success ? Outcome::kSuccess : Outcome::kFailure;
    for (const std::string& line : boxLines_) {
      if (success)
        Print(line);
      else
        WriteText(stderr, line + "\n");
    }
    std::fflush(stderr);
    // The box's key, then out through Quit, Exit to OS.
    ClearKeyQueue();
    std::string error;
    QueueKeyScript("<Enter>QE", error);
  }

  bool quiet_;
  uint16_t dosVersion_;
  Outcome outcome_ = Outcome::kNone;
  std::string keyHelp_;
  bool boxOpen_ = false;
  std::vector<std::string> boxLines_;
};

}  // namespace

const BatchMedia* FindBatchMedia(const std::string& name) {
  for (const BatchMedia& media : kBatchMedia)
    if (SameName(name, media.name)) return &media;
  return nullptr;
}

bool PrepareBatchBackup(Options& options, std::string& keys, int& status, std::string& message) {
  status = kExitNoInput;
  const BatchBackup& backup = *options.backup;
  const BatchMedia* media = FindBatchMedia(backup.media);
  if (media == nullptr) {
    status = kExitUsage;
    message = "disktwin: unknown media '" + backup.media + "'";
    return false;
  }
  CatchStopSignals();
  const std::string& path = backup.destination.path;
  destinationPath = path;
  destinationCreated = false;

  const std::string where = "disktwin: destination '" + path + "'";
  uint64_t bytes = 0;
  std::string reason;
  PathKind kind = ExaminePath(path, bytes, reason);

  // An archive is only ever read from.
  const char* format = kind == PathKind::kFile ? ArchiveImageFormat(path) : nullptr;
  if (format != nullptr) {
    status = kExitUsage;
    message = where + " is " + ArchiveName(format) + "; an archive image can only be a source";
    return false;
  }

  // The source is only ever read, so it can't be its own backup: one diskette for both, under
  // whatever names, is refused. (A destination not made yet is no source.)
  if (SameDiskette(backup.source.path, path)) {
    status = kExitUsage;
    message = "disktwin: SOURCE '" + backup.source.path + "' and DESTINATION '" + path +
              "' are the same diskette; batch mode never writes its source: give another "
              "DESTINATION";
    return false;
  }

  // The source first, as a drive takes it: nothing is created for a source that can't be used.
  Options sourceOnly;
  sourceOnly.driveA.push_back(backup.source);
  sourceOnly.driveA.back().writeProtected = true;
  if (!SetUpDrives(sourceOnly, message, &status)) return false;
  RemoveAllDiskettes();

  if (kind == PathKind::kMissing && !backup.destination.writeProtected) {
    ImageFile made;
    if (CreateBlankImageFile(path, media->bytes, made, reason)) {
      AdoptCreatedImage(path, made);
      destinationCreated = true;
    } else {
      // Made by another run meanwhile, it is taken as any destination that is there.
      std::string unused;
      kind = ExaminePath(path, bytes, unused);
      if (kind == PathKind::kMissing || kind == PathKind::kUnknown) {
        message = where + " can't be created: " + reason;
        return false;
      }
    }
  }
  if (kind == PathKind::kUnknown || (kind == PathKind::kMissing && !destinationCreated)) {
    message = where + (kind == PathKind::kMissing ? " does not exist" : reason);
    return false;
  }
  if (kind == PathKind::kDirectory) {
    message = where + " is a directory";
    return false;
  }
  if (kind == PathKind::kFile && bytes != media->bytes) {
    message = where + " has " + std::to_string(bytes) + " bytes" + SizeName(bytes) + ", not the " +
              std::to_string(media->bytes) + " of a " + media->name + " image";
    return false;
  }

  // Source in A:, held write-protected whatever the options say, destination in B:.
  options.driveA = sourceOnly.driveA;
  options.driveB = {backup.destination};
  keys = std::string("<Enter>SSADBM") + media->key + "<Esc>M<Enter><Enter><Enter>QE";
  return true;
}

void DiscardBatchDestination() {
  DiscardCreatedImages();
}

std::unique_ptr<FrontEnd> MakeBatchFrontEnd(const Options& options) {
  return std::make_unique<BatchFrontEnd>(options.quiet, options.dosVersion);
}

}  // namespace pc::host
