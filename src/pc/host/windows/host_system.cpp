// Arguments, file names and text on Windows: UTF-16 at the system's edge, UTF-8 inside.
#include <windows.h>
// clang-format off
#include <shellapi.h>  // after windows.h
// clang-format on
#include <io.h>

#include "pc/host/program/host_system.h"
#include "pc/host/windows/wide.h"

namespace pc::host {

// Converts text between UTF-8 and UTF-16 and uses the two conversions for paths, error messages,
// arguments, file opening and output. Wide feeds WidePath, which OpenNamedFile uses for its path;
// Utf8 carries system messages and arguments back in. The functions keep no state between calls.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // Given no buffer, the call only counts UTF-16 units. The explicit size leaves out a terminator:
  // "é" is two bytes and yields 1. Empty text has already returned, since the API rejects a zero
  // length.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

std::wstring WidePath(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.compare(0, 4, L"\\\\?\\") == 0 || wide.compare(0, 4, L"\\\\.\\") == 0) return wide;
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  // The sizing call counts the terminator and the filling call doesn't: C:\a.img gives 9, then 8,
  // and the resize drops the spare unit.
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return wide;
  full.resize(written);
  if (full.compare(0, 4, L"\\\\.\\") == 0) return full;  // a device's name, NUL say
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string ErrorText(unsigned long error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast and the
  // LocalFree, which accepts null if the call failed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::wstring words = length > 0 ? std::wstring(text, length) : std::wstring();
  LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  if (words.empty()) return "error " + std::to_string(error);
  return Utf8(words);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  // Rereads the command line as UTF-16, since argv is in the process's code page; argv serves only
  // if splitting fails.
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(Utf8(arguments[i]));
  LocalFree(arguments);
  return out;
}

std::FILE* OpenNamedFile(const std::string& path, const char* mode) {
  return _wfopen(WidePath(path).c_str(), Wide(mode).c_str());
}

// A console is given the text as characters; a file or a pipe gets the bytes.
void WriteText(std::FILE* stream, const std::string& text) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  // WriteConsoleW bypasses the stream's buffer, so text already waiting there must go out first to
  // keep its order.
  std::fflush(stream);
  const std::wstring wide = Wide(text);
  DWORD written = 0;
  WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace pc::host
