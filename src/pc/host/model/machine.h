// The emulated PC as a whole: building it for a run, and the hooks the host modules share.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>

#include "pc/host/program/options.h"

namespace pc::host {

// Builds the machine for a run: memory, adapter and start mode, equipment word, DOS answer.
// May be called again (tests) to start over.
void InitMachine(const Options& options);

// Queues keystrokes written as a key script (the --keys syntax). False, with a message,
// for an unknown token; nothing is queued then.
bool QueueKeyScript(const std::string& script, std::string& error);

// A key-script token "<name>" that runs a host action instead of typing a key.
void RegisterScriptAction(const std::string& name, std::function<void()> action);

// An item of the host menu (F12 in the terminal).
struct HostMenuItem {
  std::function<std::string()> label;
  std::function<void()> action;
};
void RegisterHostMenuItem(HostMenuItem item);

// Called during long work (diskette transfers): lets the front end redraw when it is due.
void FrontEndTick();

// The video BIOS notes text it prints: where the cursor stands before the character, and the
// character a teletype call printed (0 for none). The first cursor move or direct write of
// video memory after it, a key wait or a diskette transfer tells the front end
// (FrontEnd::TextPrinted).
void NoteTextPrinted(int row, int column, uint8_t character);
void NoteBeforeScreenChange();  // a cursor move, a direct write of video memory
// The video BIOS's own writes of video memory are no direct writes.
void EnterVideoBios(bool inside);

// Called at every diskette transfer: with --log-disk the screen log gets the screen (event
// "disk") when it changed since the last line logged, so that what is shown only while the
// diskettes work can be seen.
void NoteDisketteTransfer();

}  // namespace pc::host
