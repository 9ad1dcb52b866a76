// An archive of any content decoded as a drive decodes it when it is inserted, and every
// sector of the medium it makes read as the diskette BIOS reads it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace fuzz {

// The first thing found wrong (a decoded medium that reads a sector outside what it holds,
// a geometry that doesn't match its tracks), or empty when all is well; the sanitizers catch
// reads past a buffer.
std::string DecodeArchiveImage(const uint8_t* data, size_t size);

}  // namespace fuzz
