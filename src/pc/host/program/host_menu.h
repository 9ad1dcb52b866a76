// The host menu (F12 in a full-screen front end): what it lists and what its keys do, the same
// in every front end; each draws it in its own way.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace pc::host {

// The registered items, then "Quit now" and "Back to DISKTWIN".
std::vector<std::string> HostMenuLabels();

// A key in the menu of `count` lines: Up and Down move `selected`; Enter runs the item
// selected ("Quit now" ends the run). True when the menu closes (Enter, Escape).
bool HostMenuKey(uint16_t ax, int count, int& selected);

}  // namespace pc::host
