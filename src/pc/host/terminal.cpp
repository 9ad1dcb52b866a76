// The terminal front end (full screen through ncurses) comes next; until then a terminal
// run has no keys.
#include "pc/host/front_end.h"

namespace pc::host {

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  return MakeNoInputFrontEnd("disktwin: the full-screen terminal is not built yet; use --keys");
}

}  // namespace pc::host
