// Whole-file transfers through the program's file library, for tests.
#pragma once
#include <string>

#include "pc/file.h"

namespace images {

// Reads the whole file with "rb"; false (FileLastError tells why) when it can't.
inline bool ReadThrough(const std::string& path, std::string& data) {
  pc::File* file = pc::FileOpen(path.c_str(), "rb");
  if (file == nullptr) return false;
  int32_t length = pc::FileLength(pc::FileHandle(file));
  data.assign(length < 0 ? 0 : static_cast<size_t>(length), '\0');
  uint32_t got = pc::FileRead(data.data(), 1, static_cast<uint32_t>(data.size()), file);
  char extra;
  bool atEnd = pc::FileRead(&extra, 1, 1, file) == 0;
  return pc::FileClose(file) == 0 && length >= 0 && got == data.size() && atEnd;
}

// Creates the file with "wb" and writes all of `data` in one call.
inline bool WriteThrough(const std::string& path, const std::string& data) {
  pc::File* file = pc::FileOpen(path.c_str(), "wb");
  if (file == nullptr) return false;
  uint32_t put = pc::FileWrite(data.data(), 1, static_cast<uint32_t>(data.size()), file);
  return pc::FileClose(file) == 0 && put == data.size();
}

}  // namespace images
