#include "pc/host/model/dos/names.h"

#include <cstring>
#include <string>

#include "pc/file.h"
#include "pc/host/model/drives.h"

namespace pc::host::dos {
namespace {

constexpr unsigned kMaxPath = 64;  // what DOS takes after the drive

// DOS's own devices: a name that is one of them (whatever its extension) names no file.
constexpr const char* kDeviceNames[] = {"CON",  "NUL",  "AUX",  "PRN",  "CLOCK$", "COM1",
                                        "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};

bool ForbiddenCharacter(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr("\"*+,./:;<=>?[\\]| ", c) != nullptr;
}

unsigned char Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// One component of a path into the 11 bytes of a directory entry; a DOS error or 0.
int ParseName(const std::string& text, bool last, uint8_t name[11]) {
  int refused = last ? kDosFileNotFound : kDosPathNotFound;
  std::memset(name, ' ', 11);
  if (text == "." || text == "..") {
    if (last) return kDosFileNotFound;
    std::memcpy(name, text.data(), text.size());
    return kDosOk;
  }
  size_t dot = text.find('.');
  std::string base = text.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (base.empty()) return refused;
  for (unsigned char c : base + extension)
    if (ForbiddenCharacter(c)) return refused;
  // DOS keeps the first eight characters of the name and the first three of the extension.
  if (base.size() > 8) base.resize(8);
  for (size_t i = 0; i < base.size(); ++i) name[i] = Upper(static_cast<unsigned char>(base[i]));
  for (size_t i = 0; i < extension.size() && i < 3; ++i)
    name[8 + i] = Upper(static_cast<unsigned char>(extension[i]));
  std::string upperBase(reinterpret_cast<const char*>(name), base.size());
  for (const char* device : kDeviceNames)
    if (upperBase == device) return refused;
  return kDosOk;
}

}  // namespace

int ParsePath(const char* path, ParsedPath& parsed) {
  parsed = ParsedPath{};
  if (path == nullptr || *path == '\0') return kDosFileNotFound;
  std::string rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    unsigned char letter = Upper(static_cast<unsigned char>(rest[0]));
    if (letter < 'A' || letter >= 'A' + kDriveCount) return kDosInvalidDrive;
    parsed.drive = letter - 'A';
    rest = rest.substr(2);
  }
  if (rest.size() > kMaxPath) return kDosPathNotFound;
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest = rest.substr(1);
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t separator = rest.find_first_of("\\/", start);
    parts.push_back(rest.substr(start, separator - start));
    if (separator == std::string::npos) break;
    start = separator + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    uint8_t name[11];
    int error = ParseName(parts[i], last, name);
    if (error != kDosOk) return error;
    if (last)
      std::memcpy(parsed.name, name, 11);
    else
      parsed.directories.insert(parsed.directories.end(), name, name + 11);
  }
  return kDosOk;
}

}  // namespace pc::host::dos
