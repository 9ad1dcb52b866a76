// What the host program asks of its system besides the screen, the keys and the diskettes,
// every name and text in UTF-8: its arguments, files by name, and text for the user. Each
// system has its own (posix/, windows/).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace pc::host {

// The command line (argv[0] first), however the system hands it over.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// std::fopen of a file by its name.
std::FILE* OpenNamedFile(const std::string& path, const char* mode);

// Writes `text` on standard output or standard error (`stream`) so that it reads right there,
// whatever the script of a name in it: a terminal, a console, a file or a pipe.
void WriteText(std::FILE* stream, const std::string& text);

}  // namespace pc::host
