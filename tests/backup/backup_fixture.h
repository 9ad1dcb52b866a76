// Diskette images for the backup tests, made and read back with mtools and checked with
// fsck.fat, and the key scripts that reach Make Backup through the menus.
#pragma once
#include <stdint.h>

#include <string>

#include "support/images.h"

namespace backup_test {

using images::ListRoot;
using images::MakeDirectory;
using images::Pattern;
using images::PutFile;
using images::ReadHostFile;
using images::RunTool;
using images::TempDir;
using images::WriteHostFile;

struct MediaFormat {
  int type;            // the media type chosen in the menus
  const char* name;    // for messages
  uint32_t kilobytes;  // what mformat's -f takes
  char menuKey;        // the hot key in the media pull-down
  int totalSectors;
  int sectorsPerTrack;
  int sectorsPerCluster;
  int rootEntries;
  int sectorsPerFat;
  uint8_t mediaDescriptor;
};

constexpr MediaFormat kMediaFormats[] = {
    {0, "1.44M", 1440, '1', 2880, 18, 1, 224, 9, 0xF0},
    {1, "720K", 720, '7', 1440, 9, 2, 112, 3, 0xF9},
    {2, "1.2M", 1200, '2', 2400, 15, 1, 224, 7, 0xF9},
    {3, "360K", 360, '3', 720, 9, 2, 112, 2, 0xFD},
};

// The ten boot-sector bytes a backup stores, by media type.
struct BootStore {
  int offset;
  uint8_t value[4];
};
constexpr BootStore kBootStores[] = {
    {0x0D, {0x01, 0x02, 0x01, 0x02}},  {0x11, {0xE0, 0x70, 0xE0, 0x70}},
    {0x13, {0x40, 0xA0, 0x60, 0xD0}},  {0x14, {0x0B, 0x05, 0x09, 0x02}},
    {0x15, {0xF0, 0xF9, 0xF9, 0xFD}},  {0x16, {0x09, 0x03, 0x07, 0x02}},
    {0x18, {0x12, 0x09, 0x0F, 0x09}},  {0xAC, {0x21, 0x0E, 0x1D, 0x0C}},
    {0x148, {0x13, 0x07, 0x0F, 0x05}}, {0x14A, {0x0E, 0x07, 0x0E, 0x07}},
};

// A file a definition file lists.
struct ListedFile {
  std::string name;
  size_t size;
};

// An empty formatted FAT12 image of the media type.
inline bool FormatImage(const std::string& image, const MediaFormat& media) {
  return images::MakeVolume(image, media.kilobytes);
}

// Gives the image's boot sector a boot program of its own past the parameter block, as a
// bootable diagnostic diskette has, so that a copy can be told from mformat's.
inline void GiveBootProgram(const std::string& image, uint32_t seed) {
  std::string bytes = ReadHostFile(image);
  const std::string program = Pattern(0x1FE - 0x3E, seed);
  bytes.replace(0x3E, program.size(), program);
  WriteHostFile(image, bytes);
}

// The file's contents as mtype reads them back; `found` false when mtype can't.
inline std::string TypeFile(const std::string& image, const std::string& name,
                            bool* found = nullptr) {
  std::string out;
  const bool typed = images::GetFile(image, name, out, true);
  if (found != nullptr) *found = typed;
  return out;
}

// fsck.fat -n finds nothing wrong (else its output is the failure's message).
inline testing::AssertionResult FsckClean(const std::string& image) {
  return images::VolumeIsClean(image);
}

// From the title screen to the menu bar with the choices made, Selections closed.
inline std::string SelectKeys(int source, int destination, const MediaFormat& media) {
  std::string keys = "<Enter>SS";
  keys += source == 0 ? 'A' : 'B';
  keys += 'D';
  keys += destination == 0 ? 'A' : 'B';
  keys += 'M';
  keys += media.menuKey;
  keys += "<Esc>";
  return keys;
}

// From the menu bar: Quit, Exit to OS.
constexpr const char* kExitKeys = "<Esc>E";

}  // namespace backup_test
