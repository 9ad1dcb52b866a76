/*
 * Builds the host menu's lines and acts on a keystroke by the position of the selected line. The
 * two functions are tied by the order of those lines: registered items first, then the two fixed
 * ones, which HostMenuKey finds by counting from the end.
 */
#include "pc/host/program/host_menu.h"

#include "pc/host/model/keyboard.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/program/options.h"

namespace pc::host {
namespace {

uint16_t Named(const char* name) {
  return FindNamedKey(name)->ax;
}

}  // namespace

std::vector<std::string> HostMenuLabels() {
  std::vector<std::string> labels;
  for (const HostMenuItem& item : HostMenuItems()) labels.push_back(item.label());
  labels.push_back("Quit now");
  labels.push_back("Back to DISKTWIN");
  return labels;
}

bool HostMenuKey(uint16_t ax, int count, int& selected) {
  if (ax == Named("Esc")) return true;
  // Adding count before the remainder keeps it from going negative: with 5 lines, Up from 0 gives
  // 4.
  if (ax == Named("Up")) selected = (selected + count - 1) % count;
  if (ax == Named("Down")) selected = (selected + 1) % count;
  if (ax != Named("Enter")) return false;
  const auto& registered = HostMenuItems();
  // With 3 registered items count is 5: 0 to 2 run an action, 3 quits, and 4 does nothing but
  // close the menu.
  if (selected < static_cast<int>(registered.size()))
    registered[static_cast<size_t>(selected)].action();
  else if (selected == count - 2)
    EndRun(kExitHostQuit, "disktwin: quit from the host menu");
  return true;
}

}  // namespace pc::host
