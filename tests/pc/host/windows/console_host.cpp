// For the console tests: does to a console what a user of a Windows console does around a run,
// where Wine's console on a terminal can't be made to (it doesn't follow the terminal's size):
//   console_host.exe COMMANDS PROGRAM [ARGUMENT...]
// Starts PROGRAM in this console once the line "go" is in the file COMMANDS, and then acts on
// each further line as it appears there: "size COLUMNS ROWS" makes the active screen buffer
// and its window that size, as dragging the window's edge does. Lines of "print TEXT" before
// "go" print TEXT and a line end in the console first, so that the window holds text of its
// own. Ends with PROGRAM's exit status; Ctrl-C doesn't end it.
// clang-format off
#include <windows.h>
#include <shellapi.h>  // after windows.h
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return L"";
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The lines of the command file from line `from` on that are whole.
std::vector<std::string> NewLines(const std::wstring& path, size_t from) {
  std::vector<std::string> lines;
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return lines;
  std::string text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  size_t start = 0, line = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    if (line++ >= from) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void Resize(int columns, int rows) {
  HANDLE active =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const COORD size = {static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
  const SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  // A window never exceeds its buffer: the buffer grows first, or shrinks after.
  if (!SetConsoleScreenBufferSize(active, size)) {
    SetConsoleWindowInfo(active, TRUE, &window);
    SetConsoleScreenBufferSize(active, size);
  }
  SetConsoleWindowInfo(active, TRUE, &window);
  CloseHandle(active);
}

BOOL WINAPI StayOn(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 3) {
    std::fprintf(stderr, "usage: console_host COMMANDS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  SetConsoleCtrlHandler(StayOn, TRUE);
  const std::wstring commands = arguments[1];
  std::wstring commandLine;
  for (int i = 2; i < count; ++i) commandLine += (i > 2 ? L" " : L"") + Quoted(arguments[i]);

  size_t done = 0;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  for (bool go = false; !go;) {
    for (const std::string& line : NewLines(commands, done)) {
      ++done;
      if (line == "go") {
        go = true;
        break;
      }
      if (line.compare(0, 6, "print ") == 0) {
        const std::wstring text = Wide(line.substr(6)) + L"\r\n";
        DWORD written = 0;
        WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      }
    }
    if (!go) Sleep(20);
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "console_host: can't start the program (error %lu)\n", GetLastError());
    return 2;
  }
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    for (const std::string& line : NewLines(commands, done)) {
      ++done;
      int columns = 0, rows = 0;
      if (std::sscanf(line.c_str(), "size %d %d", &columns, &rows) == 2) Resize(columns, rows);
    }
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
