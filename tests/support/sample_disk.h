// Sample diagnostic diskettes for tests: making them with mksample, looking
// into them with mtools, and booting them under qemu.
#pragma once
#include <string>
#include <vector>

#include "support/images.h"

namespace sample_disk {

// The four media names as mksample and the program's menus know them.
extern const std::vector<std::string> kMediaNames;

// The files the sample's DISKTWIN.DFN lists, in its order.
extern const std::vector<std::string> kListed;

// The backup holds exactly the listed files, in that order, each as on the source, in a volume
// fsck.fat finds clean.
void ExpectBackupOf(const std::string& source, const std::string& backup);

struct CommandResult {
  int status = -1;  // exit status (see images::ToolRun)
  std::string out;  // standard output followed by standard error
};

// Runs a command (no shell) with images::RunTool, standard input from /dev/null.
CommandResult RunCommand(const std::vector<std::string>& argv);

using images::TempDir;

// mksample sample|blank MEDIA IMAGE; true when it succeeded.
bool MakeSample(const std::string& media, const std::string& image, bool fragmented = false);
bool MakeBlank(const std::string& media, const std::string& image);

std::vector<unsigned char> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

// The contents of a file of the image's root directory, through mtools.
CommandResult ImageFile(const std::string& image, const std::string& name);

// Boots the image as drive A: of a PC under qemu (drive type to suit the
// media) and returns what came out of COM1 until the diagnostic halted, the
// boot program reported an error, the PC rebooted (qemu then ends: a diskette
// that does not boot), or a generous time limit ran out.
std::string BootUnderQemu(const std::string& image, const std::string& media);

}  // namespace sample_disk
