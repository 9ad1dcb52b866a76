// Runs build/disktwin as a user would, headless, and reads back its screen log.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <functional>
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

// A run of build/disktwin whose screen log goes through a FIFO that holds less than one line of
// it: the run stops at each line it logs until the test has read it, so that a test can hold it
// at a step, do something meanwhile and let it go on. A run still going at the end is killed.
class HeldRun {
 public:
  explicit HeldRun(const std::vector<std::string>& args);
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Lets the run go on until it has logged a screen for which `until` is true; it then stops
  // before the end of the line after it. False when it ended first.
  bool RunUntil(const std::function<bool(const ScreenEvent&)>& until);
  pid_t pid() const { return pid_; }
  // Closes the test's end of the run's standard output: its next write there finds no reader.
  void CloseOutput();
  // Lets the run go on to its end; a run that doesn't end within a minute is killed.
  ProgramRun Finish();

 private:
  // Reads what is there (waiting for it when `wait`); false once the run has closed its
  // standard output and error.
  bool Pump(bool wait);

  std::string dir_;
  pid_t pid_ = -1;
  int log_ = -1, out_ = -1, err_ = -1;
  std::string logText_;
  ProgramRun run_;
};
