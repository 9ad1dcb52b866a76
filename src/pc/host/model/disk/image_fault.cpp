/*
 * Turns a fault code into the end of a sentence that names an image, through one switch that keeps
 * no state, so a caller only has to put the name in front.
 */
#include "pc/host/model/disk/image_file.h"

namespace pc::host {

// Each text starts with a space because it follows the name directly. `detail` is read only in the
// cases that add it; with the others, such as kInUse, it is dropped.
std::string ImageFaultText(ImageFault fault, const std::string& detail) {
  switch (fault) {
    case ImageFault::kMissing:
      return " does not exist";
    case ImageFault::kDirectory:
      return " can't be opened: Is a directory";
    case ImageFault::kNoAccess:
      return " can't be opened: Permission denied";
    case ImageFault::kCantOpen:
      return " can't be opened: " + detail;
    case ImageFault::kNotAFile:
      return " is neither a file nor a block device";
    case ImageFault::kFifo:
      return " is a FIFO, neither a file nor a block device";
    case ImageFault::kSocket:
      return " is a socket, neither a file nor a block device";
    case ImageFault::kCharacterDevice:
      return " is a character device, neither a file nor a block device";
    case ImageFault::kDanglingLink:
      return " is a symbolic link to '" + detail + "', which does not exist";
    case ImageFault::kCantExamine:
      return " can't be examined: " + detail;
    case ImageFault::kCantMeasure:
      return " can't be measured: " + detail;
    case ImageFault::kCantRead:
      return " can't be read: " + detail;
    case ImageFault::kInputOutputError:
      return " can't be read: Input/output error";
    case ImageFault::kCantLock:
      return " can't be locked for the run: " + detail;
    case ImageFault::kInUse:
      return " is in use: another program holds it for writing (another disktwin run, say); "
             "try again once it is done";
  }
  // Reached only by a value outside the enumeration, since each enumerator has a case above.
  return " can't be used";
}

}  // namespace pc::host
