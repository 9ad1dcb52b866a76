// A source diskette image of any content backed up in process, as Make Backup does it: the
// boot sector read through the BIOS, the volume opened and its directory searched through
// DOS, the definition file read, every listed file read whole and written to a blank
// destination; then each file of the root directory opened and read, whole and by lines.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace fuzz {

// Runs the backup over the image; the first thing found wrong (the source written, a block
// not given back, a run that ends without a box, a backup said to be made whose files don't
// read back as the source's), or empty when all is well. The image may be
// shorter than a diskette: the rest reads as zeros. Its size is the one its boot sector gives
// when a diskette has that size, else the smallest diskette that holds it.
std::string BackUpSourceImage(const uint8_t* data, size_t size);

}  // namespace fuzz
