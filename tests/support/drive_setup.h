// In-process machine with diskettes in its drives, for the diskette and DOS tests.
#pragma once
#include <string>
#include <vector>

#include "pc/host/model/drives.h"
#include "pc/host/model/machine.h"

namespace images {

// Builds the machine and inserts the diskettes, given as on the command line ("ro:" before a
// path write-protects it). False with the refusal message when the drives refuse them.
inline bool StartMachine(const std::vector<std::string>& driveA,
                         const std::vector<std::string>& driveB = {},
                         std::string* message = nullptr) {
  pc::host::Options options;
  for (int drive = 0; drive < 2; ++drive) {
    for (const auto& text : drive == 0 ? driveA : driveB) {
      pc::host::DisketteOption option;
      option.writeProtected = text.compare(0, 3, "ro:") == 0;
      option.path = option.writeProtected ? text.substr(3) : text;
      (drive == 0 ? options.driveA : options.driveB).push_back(option);
    }
  }
  pc::host::InitMachine(options);
  std::string refusal;
  bool ok = pc::host::SetUpDrives(options, refusal);
  if (message != nullptr) *message = refusal;
  return ok;
}

}  // namespace images
