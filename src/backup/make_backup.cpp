// Make Backup: every listed file is read into memory, the destination is erased into an empty
// volume with the source's boot program, and the files are written back in list order.
#include "backup/make_backup.h"

#include <stdio.h>
#include <string.h>

#include "backup/definition.h"
#include "backup/prepare.h"
#include "disk/sector_io.h"
#include "pc/file.h"
#include "pc/memory_block.h"
#include "screen/format.h"
#include "screen/region.h"
#include "screen/text.h"
#include "shell/state.h"

namespace {

constexpr char kAnyKeyHelp[] = "PRESS (ANY KEY) TO CONTINUE";
constexpr char kExitContinueHelp[] = "(ESCAPE) EXIT \xB3 (ENTER) CONTINUE";
constexpr char kUnableText[] = "Unable to make backup";
constexpr int kDoubleFrame = 1;
constexpr int kShadow = 1;
constexpr int kAttempts = 5;
constexpr int kBell = 7;

struct Box {
  int row;
  int column;
  int height;
  int width;
};

constexpr Box kSelectionMissingBox = {8, 22, 3, 38};
constexpr Box kSourceBox = {8, 23, 2, 34};
constexpr Box kListReadingBox = {8, 28, 2, 23};
constexpr Box kFileListBox = {4, 28, 17, 24};
constexpr Box kDestinationBox = {8, 24, 2, 31};
constexpr Box kPreparingBox = {8, 25, 2, 32};
constexpr Box kPreparationFailedBox = {8, 20, 1, 39};
constexpr Box kSuccessBox = {8, 28, 2, 24};

// The widest write-failed box: a path of 16 characters makes it 42 columns wide inside.
constexpr int kWidestWriteFailedWidth = kBackupPathSize - 1 + 26;

// What lies under the current prompt or progress box (the file-list box is the largest), and
// under a failure box drawn while such a box is still up.
ScreenCell boxSave[ScreenSaveCells(kFileListBox.height + 1, kFileListBox.width + 1)];
ScreenCell alertSave[ScreenSaveCells(2 + 1, kWidestWriteFailedWidth + 1)];

uint16_t entryAttribute;

void Save(ScreenCell* save, const Box& box) {
  SaveRegion(save, box.row, box.column, box.height + 1, box.width + 1);
}

void Restore(const ScreenCell* save, const Box& box) {
  RestoreRegion(save, box.row, box.column, box.height + 1, box.width + 1);
}

void Draw(const Box& box) {
  DrawBox(box.row, box.column, box.height, box.width, kDoubleFrame, nullptr, kShadow);
}

void Beep() {
  PutChar(kBell);
}

int PathLength() {
  return static_cast<int>(strlen(backupPath));
}

void BuildPath(int drive, const char* name) {
  // A name holds at most 14 characters, so the path always fits the buffer.
  snprintf(backupPath, sizeof backupPath, "%c:%.14s", 'A' + drive, name);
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
  TextAttribute = entryAttribute;  // the key-help line leaves the alert attribute current
  return KeyEscape;
}

// A failure box of two lines drawn straight over the screen, the second "Unable to make
// backup": alert, box, lines, key help, wait. Centred as the other failure boxes are.
KeyCode FailWith(const char* firstLine) {
  int longest = static_cast<int>(strlen(firstLine));
  if (longest < static_cast<int>(sizeof kUnableText) - 1) longest = sizeof kUnableText - 1;
  const int width = longest + 2;
  const Box box = {8, (82 - width) / 2, 2, width};
  UseAlertAttribute(1);
  Draw(box);
  PrintAt(box.row + 1, box.column + 2, "%s", firstLine);
  PrintAt(box.row + 2, box.column + 2, kUnableText);
  ShowKeyHelp(kExitContinueHelp);
  ReadKey();
  return EndRun();
}

// The first line of a failure box: the source drive letter or the path, then the text.
char failureLine[48];

KeyCode FailOnDrive(int drive, const char* text) {
  snprintf(failureLine, sizeof failureLine, "%c: %s", 'A' + drive, text);
  return FailWith(failureLine);
}

KeyCode FailOnPath(const char* text) {
  snprintf(failureLine, sizeof failureLine, "%s %s", backupPath, text);
  return FailWith(failureLine);
}

KeyCode FailWriting() {
  const int length = PathLength();
  const Box box = {8, (56 - length) / 2, 2, length + 26};
  UseAlertAttribute(1);
  Save(alertSave, box);
  Draw(box);
  PrintAt(box.row + 1, box.column + 2, "%s file can not be created", backupPath);
  PrintAt(box.row + 2, box.column + 2, kUnableText);
  ShowKeyHelp(kExitContinueHelp);
  ReadKey();
  Restore(alertSave, box);
  return EndRun();
}

// Reads the open file whole into its block; false when it delivers fewer bytes than its length.
// The whole items move in one call, the bytes of a last partial item in a second one.
bool ReadWhole(CopyFile& entry, uint32_t itemSize) {
  const uint32_t size = static_cast<uint32_t>(entry.size);
  const uint32_t whole = size / itemSize;
  const uint32_t tail = size % itemSize;
  uint8_t* block = static_cast<uint8_t*>(entry.data);
  if (whole > 0 && pc::FileRead(block, itemSize, whole, entry.stream) != whole) return false;
  if (tail > 0 && pc::FileRead(block + whole * itemSize, 1, tail, entry.stream) != tail) {
    return false;
  }
  return true;
}

// Writes the entry to the path in the buffer; false, with the stream closed, when that fails.
bool WriteEntry(CopyFile& entry) {
  static const uint8_t kNothing = 0;
  entry.stream = pc::FileOpen(backupPath, "wb");
  if (entry.stream == nullptr) return false;
  const TransferSplit split = SplitTransfer(entry.size);
  const void* block = entry.data != nullptr ? entry.data : &kNothing;
  if (pc::FileWrite(block, split.itemSize, split.itemCount, entry.stream) < split.itemCount) {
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
  entryAttribute = TextAttribute;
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
    Draw(kSelectionMissingBox);
    PrintAt(9, 24, "A  Source and Destination Drive  and");
    PrintAt(10, 24, "the  Media  Type  must  be  selected");
    PrintAt(11, 24, "before the Copy/Backup is attempted.");
    ShowKeyHelp(kAnyKeyHelp);
    ReadKey();
    return EndRun();
  }
  const int source = Selection.sourceDrive;
  const int destination = Selection.destinationDrive;

  Save(boxSave, kSourceBox);
  Draw(kSourceBox);
  PrintAt(9, 25, "Insert the Veltrana disk to be");
  PrintAt(10, 25, "copied into the Source Drive %c:", 'A' + source);
  ShowKeyHelp(kExitContinueHelp);
  Beep();
  const KeyCode key = ReadKey();
  Restore(boxSave, kSourceBox);
  if (key == KeyEscape) return EndRun();

  if (DiskSectorIo(kSectorRead, source, 0, 0, 1, bootSectorBuffer, kAttempts) != 0) {
    return FailOnDrive(source, "boot sector can not be read");
  }
  if (!BootSectorLayoutFits(bootSectorBuffer)) {
    return FailOnDrive(source, "boot sector layout not supported");
  }

  Save(boxSave, kListReadingBox);
  Draw(kListReadingBox);
  PrintAt(9, 30, "Reading the File List");
  PrintAt(10, 30, "from  %c:DISKTWIN.DFN", 'A' + source);
  const bool listed = ReadDefinitionFile(source);
  Restore(boxSave, kListReadingBox);
  if (!listed) {
    const int length = PathLength();
    const Box box = {8, (65 - length) / 2, 2, length + 16};
    UseAlertAttribute(1);
    Draw(box);
    PrintAt(9, box.column + 2, "%s file not found", backupPath);
    PrintAt(10, box.column + 2, kUnableText);
    ShowKeyHelp(kExitContinueHelp);
    ReadKey();
    return EndRun();
  }

  Save(boxSave, kFileListBox);
  Draw(kFileListBox);
  for (int i = 0; i < copyFileCount; ++i) {
    CopyFile& entry = copyFiles[i];
    BuildPath(source, entry.name);
    PrintAt(5 + i, 30, "Reading %s", backupPath);
    entry.stream = pc::FileOpen(backupPath, "rb");
    if (entry.stream == nullptr) {
      GiveBackBlocks(0, i);
      const int length = PathLength();
      const Box box = {8, (65 - length) / 2, 2, length + 17};
      UseAlertAttribute(1);
      Draw(box);
      PrintAt(9, box.column + 2, "%s file not found", backupPath);
      PrintAt(10, box.column + 2, kUnableText);
      ShowKeyHelp(kExitContinueHelp);
      Beep();
      ReadKey();
      return EndRun();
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
        return FailOnPath("file does not fit in memory");
      }
    }
    if (complete) complete = ReadWhole(entry, split.itemSize);
    pc::FileClose(entry.stream);
    entry.stream = nullptr;
    if (!complete) {
      GiveBackBlocks(0, i + 1);
      return FailOnPath("file can not be read");
    }
  }
  Restore(boxSave, kFileListBox);

  Save(boxSave, kDestinationBox);
  Draw(kDestinationBox);
  PrintAt(9, 26, "Insert  the Destination  Disk");
  PrintAt(10, 26, "into the Destination Drive %c:", 'A' + destination);
  Beep();
  ReadKey();
  Restore(boxSave, kDestinationBox);

  Save(boxSave, kPreparingBox);
  Draw(kPreparingBox);
  PrintAt(9, 27, "Preparing the Destination Disk");
  PrintAt(10, 27, "for the Copy/Backup  operation");
  if (PrepareDestinationDisk() != 0) {
    GiveBackBlocks(0, copyFileCount);
    UseAlertAttribute(1);
    Save(alertSave, kPreparationFailedBox);
    Draw(kPreparationFailedBox);
    PrintAt(9, 22, "Invalid Destination diskette inserted");
    ShowKeyHelp(kExitContinueHelp);
    ReadKey();
    Restore(alertSave, kPreparationFailedBox);
    return EndRun();
  }
  Restore(boxSave, kPreparingBox);

  Save(boxSave, kFileListBox);
  Draw(kFileListBox);
  for (int i = 0; i < copyFileCount; ++i) {
    CopyFile& entry = copyFiles[i];
    BuildPath(destination, entry.name);
    PrintAt(5 + i, 30, "Writing %s", backupPath);
    if (!WriteEntry(entry)) {
      GiveBackBlocks(i, copyFileCount);
      return FailWriting();
    }
    GiveBackBlocks(i, i + 1);
  }
  Restore(boxSave, kFileListBox);

  Draw(kSuccessBox);
  PrintAt(9, 30, "A Copy/Backup has been");
  PrintAt(10, 30, "successfully   created");
  ShowKeyHelp(kExitContinueHelp);
  Beep();
  ReadKey();
  return EndRun();
}
