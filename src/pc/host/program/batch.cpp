#include "pc/host/program/batch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/host/model/cp437.h"
#include "pc/host/model/disk/archive/archive.h"
#include "pc/host/model/disk/image_file.h"
#include "pc/host/model/disk/media.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/keyboard.h"
#include "pc/host/model/machine.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/model/video.h"
#include "pc/host/program/host_system.h"

namespace pc::host {
namespace {

constexpr BatchMedia kBatchMedia[] = {
    {"1.44M", '1', 1474560},
    {"720K", '7', 737280},
    {"1.2M", '2', 1228800},
    {"360K", '3', 368640},
};

// The destination image this run created; removed at exit unless the backup was made.
std::string createdDestination;
bool backupMade = false;

void RemoveUnfinishedDestination() {
  if (!createdDestination.empty() && !backupMade) RemoveImageFile(createdDestination);
}

// True when the two paths name one diskette: one image file, or one drive (`drive` then).
bool SameDiskette(const std::string& a, const std::string& b, bool& drive) {
  ImageFile first, second;
  std::string unused;
  const bool opened =
      OpenImageFile(a, true, first, unused) && OpenImageFile(b, true, second, unused);
  const bool same =
      opened && first.blockDevice == second.blockDevice && SameImageFile(first, second);
  drive = same && first.blockDevice;
  CloseImageFile(first);
  CloseImageFile(second);
  return same;
}

std::string SizeName(uint64_t bytes) {
  const DisketteGeometry* geometry = GeometryForSize(bytes);
  return geometry != nullptr ? std::string(", a ") + geometry->name + " image" : "";
}

// --- What the screen shows -------------------------------------------------------------

constexpr uint8_t kTopLeft = 0xC9;  // the double frame every box of Make Backup has
constexpr uint8_t kTopRight = 0xBB;
constexpr uint8_t kHorizontal = 0xCD;
constexpr uint8_t kVertical = 0xBA;
constexpr int kPromptRow = 8;        // the top row of every prompt and result box
constexpr int kFileListRow = 4;      // the top row of the file-list box
constexpr int kProgressColumn = 30;  // where each file's progress line begins
constexpr int kKeyHelpRow = 24;      // Make Backup's key help from its first prompt on
constexpr char kMakeBackupKeyHelp[] = "(ESCAPE) EXIT \xB3 (ENTER) CONTINUE";
constexpr int kBottomFrameRow = 23;

uint8_t Code(const TextScreen& screen, int row, int column) {
  return static_cast<uint8_t>(screen.cells[row][column] & 0xFF);
}

bool InMakeBackup(const TextScreen& screen) {
  std::string row;
  for (int column = 0; column < kMaxColumns; ++column)
    row += static_cast<char>(Code(screen, kKeyHelpRow, column));
  return row.find(kMakeBackupKeyHelp) != std::string::npos;
}

// A box with its top frame on `top`: the columns of its frame and the row of its bottom frame.
struct Box {
  bool found = false;
  int left = 0;
  int right = 0;
  int bottom = 0;
};

Box FindBox(const TextScreen& screen, int top) {
  Box box;
  for (int left = 0; left < kMaxColumns && !box.found; ++left) {
    if (Code(screen, top, left) != kTopLeft) continue;
    int right = left + 1;
    while (right < kMaxColumns && Code(screen, top, right) == kHorizontal) ++right;
    if (right == left + 1 || right == kMaxColumns || Code(screen, top, right) != kTopRight)
      continue;
    int bottom = top + 1;
    while (bottom < kBottomFrameRow && Code(screen, bottom, left) == kVertical) ++bottom;
    box = Box{true, left, right, bottom};
  }
  return box;
}

bool Blankish(uint8_t code) {
  return code == 0x00 || code == 0x20 || code == 0xFF || code == kHorizontal;
}

// The text inside the box on `row`, without the blanks (and frame) around it, in UTF-8.
std::string LineText(const TextScreen& screen, const Box& box, int row) {
  int from = box.left + 1;
  int to = box.right;
  while (from < to && Blankish(Code(screen, row, from))) ++from;
  while (to > from && Blankish(Code(screen, row, to - 1))) --to;
  std::string text;
  for (int column = from; column < to; ++column)
    AppendUtf8(text, Cp437ToUnicode(Code(screen, row, column)));
  return text;
}

class BatchFrontEnd : public FrontEnd {
 public:
  explicit BatchFrontEnd(bool quiet) : quiet_(quiet) {}

  uint16_t ReadKey() override {
    const TextScreen screen = CaptureTextScreen();
    Watch(screen);
    if (InMakeBackup(screen) && outcome_ == Outcome::kNone) {
      const Box box = FindBox(screen, kPromptRow);
      std::vector<std::string> lines;
      if (box.found)
        for (int row = kPromptRow + 1; row < box.bottom; ++row)
          lines.push_back(LineText(screen, box, row));
      // The prompts are answered by the script; any other box ends the run.
      if (!lines.empty() && lines[0].compare(0, 6, "Insert") != 0) EndBox(lines);
    }
    uint16_t ax = 0;
    if (!TakeScriptKey(ax)) EndRun(kExitKeysExhausted, "disktwin: the backup came to no end box");
    return ax;
  }

  void Tick() override { Watch(CaptureTextScreen()); }
  // A progress line printed at its place stands whole before the next is printed or the box
  // is put away, even where no diskette transfer comes between. Anything else printed is
  // looked at once the screen is settled (a key wait, a diskette transfer): a box half drawn
  // over the list would hide half a line.
  void TextPrinted(int row, int column) override {
    if (column != kProgressColumn) return;
    const TextScreen screen = CaptureTextScreen();
    const Box list = InMakeBackup(screen) ? FindBox(screen, kFileListRow) : Box{};
    if (!list.found || row <= kFileListRow || row > list.bottom) return;
    if (FindBox(screen, kPromptRow).found && row >= kPromptRow) return;
    if (Blankish(Code(screen, row, kProgressColumn))) return;
    Show(LineText(screen, list, row), row);
  }

  int FinalStatus(int status) override {
    if (status != 0) return status;
    if (outcome_ == Outcome::kSuccess) {
      backupMade = true;
      return 0;
    }
    if (outcome_ == Outcome::kNone)
      std::fprintf(stderr, "disktwin: the program ended before the backup was made\n");
    return kExitBackupFailed;
  }

 private:
  enum class Outcome { kNone, kSuccess, kFailure };

  void Print(const std::string& line) {
    if (quiet_) return;
    WriteText(stdout, line + "\n");
    std::fflush(stdout);
  }

  // Every line of the file-list box not seen there before, in row order. A box over it (a
  // result box) hides the rows it covers.
  void Watch(const TextScreen& screen) {
    const Box list = InMakeBackup(screen) ? FindBox(screen, kFileListRow) : Box{};
    if (!list.found) {
      for (std::string& line : shown_) line.clear();
      return;
    }
    const Box over = FindBox(screen, kPromptRow);
    for (int row = kFileListRow + 1; row <= list.bottom; ++row) {
      if (over.found && row >= kPromptRow && row <= over.bottom + 1) continue;
      Show(LineText(screen, list, row), row);
    }
  }

  void Show(const std::string& line, int row) {
    if (line.empty() || line == shown_[row]) return;
    shown_[row] = line;
    Print(line);
  }

  void EndBox(const std::vector<std::string>& lines) {
    const bool success = lines.size() == 2 && lines[0] == "A Copy/Backup has been" &&
                         lines[1] == "successfully   created";
    outcome_ = success ? Outcome::kSuccess : Outcome::kFailure;
    for (const std::string& line : lines) {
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
  Outcome outcome_ = Outcome::kNone;
  std::string shown_[kTextRows];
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

  // An archive is only ever read from.
  uint64_t destinationBytes = 0;
  std::string unused;
  const char* format =
      ExaminePath(backup.destination.path, destinationBytes, unused) == PathKind::kFile
          ? ArchiveImageFormat(backup.destination.path)
          : nullptr;
  if (format != nullptr) {
    status = kExitUsage;
    message = "disktwin: destination '" + backup.destination.path + "' is " + ArchiveName(format) +
              "; an archive image can only be a source";
    return false;
  }

  // One real drive for both would need the diskettes changed by hand in the middle of the run.
  // (A destination not made yet is no source.)
  bool oneDrive = false;
  const bool same = SameDiskette(backup.source.path, backup.destination.path, oneDrive);
  if (same && oneDrive) {
    status = kExitUsage;
    message = "disktwin: SOURCE and DESTINATION are the same drive ('" + backup.source.path +
              "'); batch mode can't wait for its diskette to be changed: copy the source to " +
              "an image file first and back that up";
    return false;
  }

  // The source first, as a drive takes it: nothing is created for a source that can't be used.
  Options sourceOnly;
  sourceOnly.driveA.push_back(backup.source);
  if (!SetUpDrives(sourceOnly, message)) return false;
  RemoveAllDiskettes();

  const std::string& path = backup.destination.path;
  const std::string where = "disktwin: destination '" + path + "'";
  uint64_t bytes = 0;
  std::string reason;
  const PathKind kind = ExaminePath(path, bytes, reason);
  if (kind == PathKind::kUnknown ||
      (kind == PathKind::kMissing && backup.destination.writeProtected)) {
    message = where + (kind == PathKind::kMissing ? " does not exist" : reason);
    return false;
  }
  if (kind == PathKind::kMissing) {
    if (!CreateBlankImageFile(path, media->bytes, reason)) {
      message = where + " can't be created: " + reason;
      return false;
    }
    createdDestination = path;
    backupMade = false;
    static bool registered = false;
    if (!registered) std::atexit(RemoveUnfinishedDestination);
    registered = true;
  } else if (kind == PathKind::kDirectory) {
    message = where + " is a directory";
    return false;
  } else if (kind == PathKind::kFile && bytes != media->bytes) {
    message = where + " has " + std::to_string(bytes) + " bytes" + SizeName(bytes) + ", not the " +
              std::to_string(media->bytes) + " of a " + media->name + " image";
    return false;
  }

  // Source in A:, destination in B:; one diskette for both goes in A: twice, swapped for the
  // destination prompt as a user of one drive would.
  // Make Backup only reads the source: held write-protected, it stays whole whatever happens.
  DisketteOption sourceOption = backup.source;
  if (!same) sourceOption.writeProtected = true;
  options.driveA = {sourceOption};
  options.driveB.clear();
  const char destinationDrive = same ? 'A' : 'B';
  if (same)
    options.driveA.push_back(backup.destination);
  else
    options.driveB.push_back(backup.destination);
  keys = std::string("<Enter>SSAD") + destinationDrive + "M" + media->key + "<Esc>M<Enter>" +
         (same ? "<swap-a>" : "") + "<Enter><Enter>QE";
  return true;
}

void DiscardBatchDestination() {
  RemoveUnfinishedDestination();
  createdDestination.clear();
}

std::unique_ptr<FrontEnd> MakeBatchFrontEnd(const Options& options) {
  return std::make_unique<BatchFrontEnd>(options.quiet);
}

}  // namespace pc::host
