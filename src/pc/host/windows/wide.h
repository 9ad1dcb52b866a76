// UTF-8 inside the program, UTF-16 for Windows: the conversions, and the form of a path that
// the W functions take at any length.
#pragma once
#include <string>

namespace pc::host {

std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// A file's path for CreateFileW and the like: made absolute and given the \\?\ form, which
// isn't bound to MAX_PATH. A path already in the \\?\ or \\.\ form is taken as it is.
std::wstring WidePath(const std::string& path);

// The system's words for an error, without the full stop.
std::string ErrorText(unsigned long error);

}  // namespace pc::host
