// Arguments, file names and text on a POSIX host: bytes, taken as UTF-8 as they come.
#include "pc/host/program/host_system.h"

namespace pc::host {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::FILE* OpenNamedFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

void WriteText(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace pc::host
