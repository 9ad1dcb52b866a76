/*
 * Looks up a capability through a temporary curses terminal, then puts back the one that was
 * current before the call.
 */
#include "support/terminfo.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

std::string TerminfoString(const char* term, const char* name) {
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term, -1, &error) != OK) return "";
  const char* value = tigetstr(name);
  std::string out = value != nullptr && value != reinterpret_cast<char*>(-1) ? value : "";
  // `value` belongs to this terminal, so it is copied into `out` before the terminal is freed.
  del_curterm(set_curterm(previous));
  return out;
}
