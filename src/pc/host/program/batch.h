// Batch mode (--backup MEDIA SOURCE DESTINATION): the program's own Make Backup run on the
// emulated PC without a screen, its progress and its result as lines of text and the exit
// status.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "pc/host/model/front_end.h"
#include "pc/host/program/options.h"

namespace pc::host {

// A destination media type as --backup names it: the digit that chooses it in the Destination
// Media pull-down and the size of its image.
struct BatchMedia {
  const char* name;
  char key;
  uint64_t bytes;
};

// The media of that name (in any case); null when there is none.
const BatchMedia* FindBatchMedia(const std::string& name);

// Readies a batch run of `options.backup`: SOURCE and DESTINATION naming one diskette are
// refused; the source is checked (it must be a usable image or device), then the destination:
// an image file that doesn't exist yet is created at the media's size, all zero, and held for
// the run; an image file of another size is refused; a device is taken as it is. The source
// goes in drive A:, write-protected whatever `ro:` says, the destination in B:, and `keys` gets
// the key script that chooses them and makes the backup. From here on SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE end the run at its next step with the status 128 + the signal's number.
// False, nothing created, with the exit status and the message, when it refuses.
bool PrepareBatchBackup(Options& options, std::string& keys, int& status, std::string& message);

// Removes the destination PrepareBatchBackup created, when the run is refused after all.
void DiscardBatchDestination();

// The front end of a batch run: types the queued key script as the headless one does, prints
// each progress line the program prints in the file-list box (on standard output) and at the
// end the lines of the box that ended the run, as they were printed (on standard output after
// the success box, on standard error after any other), and makes the exit status 0 only after
// the success box over a destination whose every flush went well, kExitBackupFailed otherwise.
// A destination created for the run is removed at exit unless the backup was made.
std::unique_ptr<FrontEnd> MakeBatchFrontEnd(const Options& options);

}  // namespace pc::host
