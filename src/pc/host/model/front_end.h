// The front end of a run: where keys come from and where the screen is shown.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

namespace pc::host {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Waits for a keystroke and returns it as AX (scan code high, character low). May end the run.
  virtual uint16_t ReadKey() = 0;
  // Long work in progress: redraw when it is due.
  virtual void Tick() {}
  // The program has printed `text` (code page 437) through the video BIOS, from (row, column)
  // on, and is about to move the cursor, to write video memory itself (to put a saved region
  // back, say), to wait for a key or to work the diskettes: what it printed there stands whole.
  virtual void TextPrinted(int /*row*/, int /*column*/, const std::string& /*text*/) {}
  // The emulated speaker beeps.
  virtual void Bell() {}
  // The exit status of a run that ends with `status` (called once, before the run's end is
  // logged).
  virtual int FinalStatus(int status) { return status; }
  // The run ends: put the terminal back. Called once.
  virtual void Close() {}
  // True once the front end has taken over the terminal (then the screen text is not copied
  // to standard output at exit).
  virtual bool WentFullScreen() const { return false; }
};

// The front end in use; InitMachine puts a headless one in place.
FrontEnd& CurrentFrontEnd();
void UseFrontEnd(std::unique_ptr<FrontEnd> frontEnd);

// Keys from the key script; a used-up script ends the run with status 3.
std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd();
// True when standard input and output are a terminal (a console on Windows) to run full
// screen in.
bool HasTerminal();
// The terminal through ncurses (the console on Windows), started at the first key wait or tick.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd();
// No keys at all: the first key wait ends the run with status 64 and `message`.
std::unique_ptr<FrontEnd> MakeNoInputFrontEnd(const char* message);

}  // namespace pc::host
