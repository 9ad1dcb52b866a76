// Runs build/disktwin as a user would, headless, and reads back its screen log.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct ScreenEvent {
  std::string event;  // "key" or "exit"
  int keysRead = 0;
  int lastKey = -1;  // AX of the last key read (scan code high, character low); -1 before any
  int mode = 0;
  int cursorRow = 0;
  int cursorColumn = 0;
  int bells = 0;
  int status = -1;  // exit events only
  bool cursorHidden = false;
  std::vector<std::u32string> rows;  // 25 rows of 80 glyphs
  std::vector<std::string> attrs;    // 25 rows of 160 hex digits

  uint8_t Char(int row, int col) const;                       // cp437 code of the cell
  uint8_t Attr(int row, int col) const;                       // attribute byte
  std::string Cp437Text(int row, int col, int length) const;  // raw cp437 bytes
};

struct ProgramRun {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out, err;
  std::vector<ScreenEvent> screens;
  const ScreenEvent& Last() const;
};

// Runs build/disktwin with these host options and program arguments, adding its own
// --screen-log in a temporary directory. A run that hangs is killed after a minute.
ProgramRun RunProgram(const std::vector<std::string>& args);

// The events of a screen log file written by a program that has ended (or by an in-process
// run). A last line cut short throws std::runtime_error.
std::vector<ScreenEvent> ReadScreenLog(const std::string& path);
// The events of a log's text. A running program may be amid its last line (`running`): that
// line is left for later; otherwise a line cut short throws std::runtime_error.
std::vector<ScreenEvent> ParseScreenLog(const std::string& text, bool running = false);
