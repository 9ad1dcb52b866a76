// Make Backup: every listed file is read into memory, the destination is erased into an empty
// volume with the source's boot program, and the files are written back in list order.
#include "backup/make_backup.h"

#include <stdio.h>
#include <string.h>

#include "backup/definition.h"
#include "backup/prepare.h"
#include "backup/progress.h"
#include "backup/verify.h"
#include "disk/sector_io.h"
#include "pc/file.h"
#include "pc/memory_block.h"
#include "pc/verify_setting.h"
#include "screen/format.h"
#include "screen/region.h"
#include "screen/text.h"
#include "shell/state.h"

namespace {

constexpr char kAnyKeyHelp[] = "PRESS (ANY KEY) TO CONTINUE";
constexpr char kExitContinueHelp[] = "(ESCAPE) EXIT \xB3 (ENTER) CONTINUE";
constexpr char kUnableText[] = "Unable to make backup";
constexpr int kAttempts = 5;
constexpr int kBell = 7;

constexpr ShadowBox kSelectionMissingBox = {8, 22, 3, 38};
constexpr ShadowBox kSourceBox = {8, 23, 2, 34};
constexpr ShadowBox kListReadingBox = {8, 28, 2, 23};
constexpr ShadowBox kFileListBox = {4, 28, 17, 24};
constexpr ShadowBox kDestinationBox = {8, 24, 2, 31};
constexpr ShadowBox kPreparingBox = {8, 25, 2, 32};
constexpr ShadowBox kPreparationFailedBox = {8, 20, 1, 39};
constexpr ShadowBox kSuccessBox = {8, 28, 2, 24};

// The write-failed boxes are as wide inside as the path and this much more: "%s file can not be
// created" and "%s file can not be verified" each with a blank on either side.
constexpr int kCreatedWidthOverPath = 26;
constexpr int kVerifiedWidthOverPath = 27;
// The widest write-failed box: a path of 16 characters makes it 43 columns wide inside.
constexpr int kWidestWriteFailedWidth = kBackupPathSize - 1 + kVerifiedWidthOverPath;

// What lies under the current prompt or progress box (the file-list box is the largest), and
// under a failure box drawn while such a box is still up.
FAR_BUFFER ScreenCell boxSave[ShadowBoxSaveCells(kFileListBox)];
FAR_BUFFER ScreenCell alertSave[ScreenSaveCells(2 + 1, kWidestWriteFailedWidth + 1)];

// A prompt or progress box: what lies under it saved in boxSave, then the box drawn.
void OpenBox(const ShadowBox& box) {
  SaveShadowBox(boxSave, box);
  DrawShadowBox(box);
}

void CloseBox(const ShadowBox& box) {
  RestoreShadowBox(boxSave, box);
}

void Beep() {
  PutChar(kBell);
}

int PathLength() {
  return static_cast<int>(strlen(backupPath));
}

void GiveBackBlocks(int from, int to) {
  for (int i = from; i < to; ++i) {
    if (copyFiles[i].data != nullptr) {
      pc::FreeBlock(copyFiles[i].data);
      copyFiles[i].data = nullptr;
    }
  }
}

KeyCode EndRun() {
  RestoreWorkArea();
  return KeyEscape;
}

// The first line of a failure box, filled in before the box is drawn.
char failureLine[48];

// Ends the run with a failure box: alert, the box (saved in alertSave when `saved`), its first
// line and "Unable to make backup" below it when `unable`, key help, a second beep when
// `beepAgain`, a wait for any key, then the region and the work area put back.
KeyCode FailWithBox(const ShadowBox& box, bool saved, bool unable, bool beepAgain) {
  UseAlertAttribute(1);
  if (saved) SaveShadowBox(alertSave, box);
  DrawShadowBox(box);
  PrintAt(box.top + 1, box.left + 2, "%s", failureLine);
  if (unable) PrintAt(box.top + 2, box.left + 2, kUnableText);
  ShowKeyHelp(kExitContinueHelp);
  if (beepAgain) Beep();
  ReadKey();
  if (saved) RestoreShadowBox(alertSave, box);
  return EndRun();
}

// The list-missing and file-missing boxes, centred on the path: "%s file not found".
KeyCode FailNotFound(int widthOverPath, bool beepAgain) {
  const int length = PathLength();
  snprintf(failureLine, sizeof failureLine, "%s file not found", backupPath);
  return FailWithBox({8, (65 - length) / 2, 2, length + widthOverPath}, false, true, beepAgain);
}

// The write-failed box over the file list, with the destination path: "%s file can not be
// created", or of a file that was written but isn't on the diskette as it should be.
KeyCode FailWriting(const char* format, int widthOverPath) {
  const int length = PathLength();
  snprintf(failureLine, sizeof failureLine, format, backupPath);
  return FailWithBox({8, (56 - length) / 2, 2, length + widthOverPath}, true, true, false);
}

// The failure boxes of the source's boot sector and of reading a file whole: drawn straight
// over the screen and centred as the file-missing box is, on the drive or the path.
KeyCode FailReading(const char* what, const char* text) {
  snprintf(failureLine, sizeof failureLine, "%s %s", what, text);
  int longest = static_cast<int>(strlen(failureLine));
  if (longest < static_cast<int>(sizeof kUnableText) - 1) longest = sizeof kUnableText - 1;
  const int width = longest + 2;
  return FailWithBox({8, (82 - width) / 2, 2, width}, false, true, false);
}

// Reads the open file whole into its block; false when it delivers fewer bytes than its length
// or a transfer failed on the way.
// The whole items move in one call, the bytes of a last partial item in a second one.
bool ReadWhole(CopyFile& entry, uint32_t itemSize) {
  const uint32_t size = static_cast<uint32_t>(entry.size);
  const uint32_t whole = size / itemSize;
  const uint32_t tail = size % itemSize;
  pc::MemoryBlock* block = entry.data;
  if (whole > 0 && pc::FileReadBlock(block, 0, itemSize, whole, entry.stream) != whole)
    return false;
  if (tail > 0 && pc::FileReadBlock(block, whole * itemSize, 1, tail, entry.stream) != tail) {
    return false;
  }
  return pc::FileError(entry.stream) == 0;
}

// Writes the entry to the path in the buffer; false, with the stream closed, when that fails.
bool WriteEntry(CopyFile& entry) {
  entry.stream = pc::FileOpen(backupPath, "wb");
  if (entry.stream == nullptr) return false;
  const TransferSplit split = SplitTransfer(entry.size);
  // An empty file has no block and moves no item. A file that fills the destination to its
  // last cluster leaves no room for the padding of its last item: that write falls short for a
  // full disk, and the file is whole all the same once it holds its `size` bytes.
  if (pc::FileWriteBlock(entry.data, 0, split.itemSize, split.itemCount, entry.stream) <
          split.itemCount &&
      (pc::FileLastError() != pc::kDosDiskFull ||
       pc::FileLength(pc::FileHandle(entry.stream)) < entry.size)) {
    pc::FileClose(entry.stream);
    entry.stream = nullptr;
    return false;
  }
  if (split.itemSize * split.itemCount > static_cast<uint32_t>(entry.size)) {
    // The last item ran past the end of the file: cut it back to its length.
    const int closed = pc::FileClose(entry.stream);
    entry.stream = closed == 0 ? pc::FileOpen(backupPath, "ab") : nullptr;
    if (entry.stream == nullptr) return false;
    if (pc::FileSetLength(pc::FileHandle(entry.stream), entry.size) != 0) {
      pc::FileClose(entry.stream);
      entry.stream = nullptr;
      return false;
    }
  }
  const int closed = pc::FileClose(entry.stream);
  entry.stream = nullptr;
  return closed == 0;
}

}  // namespace

KeyCode MakeBackup() {
  for (CopyFile& entry : copyFiles) {
    memset(entry.name, 0, sizeof entry.name);
    entry.size = 0;
    entry.data = nullptr;
    entry.stream = nullptr;
  }
  copyFileCount = 0;
  SaveWorkArea();

  if (Selection.sourceDrive > 1 || Selection.destinationDrive > 1 || Selection.mediaType > 3) {
    UseAlertAttribute(1);
    DrawShadowBox(kSelectionMissingBox);
    PrintAt(9, 24, "A  Source and Destination Drive  and");
    PrintAt(10, 24, "the  Media  Type  must  be  selected");
    PrintAt(11, 24, "before the Copy/Backup is attempted.");
    ShowKeyHelp(kAnyKeyHelp);
    ReadKey();
    return EndRun();
  }
  const int source = Selection.sourceDrive;
  const int destination = Selection.destinationDrive;

  OpenBox(kSourceBox);
  PrintAt(9, 25, "Insert the Veltrana disk to be");
  PrintAt(10, 25, "copied into the Source Drive %c:", 'A' + source);
  ShowKeyHelp(kExitContinueHelp);
  Beep();
  const KeyCode key = ReadKey();
  CloseBox(kSourceBox);
  if (key == KeyEscape) return EndRun();

  const char driveName[] = {static_cast<char>('A' + source), ':', '\0'};
  if (DiskSectorIo(kSectorRead, source, 0, 0, 1, bootSectorBuffer, kAttempts) != 0) {
    return FailReading(driveName, "boot sector can not be read");
  }
  if (!BootSectorLayoutFits(bootSectorBuffer)) {
    return FailReading(driveName, "boot sector layout not supported");
  }

  OpenBox(kListReadingBox);
  PrintAt(9, 30, "Reading the File List");
  PrintAt(10, 30, "from  %c:DISKTWIN.DFN", 'A' + source);
  const int16_t listed = ReadDefinitionFile(source);
  CloseBox(kListReadingBox);
  if (listed == kListNotFound) return FailNotFound(16, false);
  if (listed != kListRead) return FailReading(backupPath, "file can not be read");

  OpenBox(kFileListBox);
  for (int i = 0; i < copyFileCount; ++i) {
    CopyFile& entry = copyFiles[i];
    ShowProgress(i, source, "Reading %s");
    entry.stream = pc::FileOpen(backupPath, "rb");
    if (entry.stream == nullptr) {
      GiveBackBlocks(0, i);
      // A directory that can't be searched is no proof that the file isn't there.
      if (TransferFailed(pc::FileLastError()))
        return FailReading(backupPath, "file can not be read");
      return FailNotFound(17, true);
    }
    entry.size = pc::FileLength(pc::FileHandle(entry.stream));
    const TransferSplit split = SplitTransfer(entry.size);
    const uint32_t bytes = split.itemSize * split.itemCount;
    bool complete = entry.size >= 0;
    if (complete && bytes > 0) {
      entry.data = pc::AllocateZeroedBlock(bytes);
      if (entry.data == nullptr) {
        pc::FileClose(entry.stream);
        entry.stream = nullptr;
        GiveBackBlocks(0, i);
        return FailReading(backupPath, "file does not fit in memory");
      }
    }
    if (complete) complete = ReadWhole(entry, split.itemSize);
    // A source that can't be closed may not have delivered what it seemed to.
    if (pc::FileClose(entry.stream) != 0) complete = false;
    entry.stream = nullptr;
    if (!complete) {
      GiveBackBlocks(0, i + 1);
      return FailReading(backupPath, "file can not be read");
    }
  }
  CloseBox(kFileListBox);

  OpenBox(kDestinationBox);
  PrintAt(9, 26, "Insert  the Destination  Disk");
  PrintAt(10, 26, "into the Destination Drive %c:", 'A' + destination);
  Beep();
  ReadKey();
  CloseBox(kDestinationBox);

  OpenBox(kPreparingBox);
  PrintAt(9, 27, "Preparing the Destination Disk");
  PrintAt(10, 27, "for the Copy/Backup  operation");
  if (PrepareDestinationDisk() != 0) {
    GiveBackBlocks(0, copyFileCount);
    snprintf(failureLine, sizeof failureLine, "Invalid Destination diskette inserted");
    return FailWithBox(kPreparationFailedBox, true, false, false);
  }
  CloseBox(kPreparingBox);

  OpenBox(kFileListBox);
  for (int i = 0; i < copyFileCount; ++i) {
    ShowProgress(i, destination, "Writing %s");
    if (!WriteEntry(copyFiles[i])) {
      GiveBackBlocks(0, copyFileCount);
      return FailWriting("%s file can not be created", kCreatedWidthOverPath);
    }
  }
  // The blocks are what the diskette is read back against.
  const int16_t verified = pc::VerifySetting() ? VerifyBackup() : kBackupVerified;
  GiveBackBlocks(0, copyFileCount);
  const char destinationName[] = {static_cast<char>('A' + destination), ':', '\0'};
  if (verified == kFileNotVerified)
    return FailWriting("%s file can not be verified", kVerifiedWidthOverPath);
  if (verified == kBootSectorNotVerified)
    return FailReading(destinationName, "boot sector can not be verified");
  if (verified != kBackupVerified)
    return FailReading(destinationName, "diskette can not be verified");
  CloseBox(kFileListBox);

  DrawShadowBox(kSuccessBox);
  PrintAt(9, 30, "A Copy/Backup has been");
  PrintAt(10, 30, "successfully   created");
  ShowKeyHelp(kExitContinueHelp);
  Beep();
  ReadKey();
  return EndRun();
}
