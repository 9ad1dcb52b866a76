// The screen log: one JSON object per line, at each key wait and at the end of the run.
#pragma once
#include <stdint.h>

#include <optional>
#include <string>

#include "pc/host/model/video.h"

namespace pc::host {

// Opens (truncates) the log; false with a message when it can't be written.
bool OpenScreenLog(const std::string& path, std::string& error);
// Closes the log (if one is open); false with a message when what was written to it could not
// all be kept.
bool CloseScreenLog(std::string& error);

// What the run has read so far: the count of keys and the last key (AX), once there is one.
struct KeysSoFar {
  int count = 0;
  std::optional<uint16_t> last;
};

// Writes one event ("key" or "exit", with the exit status) when a log is open; false with a
// message when the line can't be written whole, the log then being closed.
bool LogScreenEvent(const char* event, const KeysSoFar& keys, std::optional<int> status,
                    std::string& error);

// Writes the event only when the screen differs from the one the last line logged; false
// as LogScreenEvent.
bool LogScreenIfChanged(const char* event, const KeysSoFar& keys, std::string& error);

// One line of JSON for the screen as it is.
std::string ScreenEventJson(const TextScreen& screen, const char* event, const KeysSoFar& keys,
                            int bells, std::optional<int> status);

// The screen's text as a command's output: rows up to the last one that isn't blank,
// trailing blanks cut, UTF-8, each row ending in a line feed.
std::string ScreenTextForOutput(const TextScreen& screen);

}  // namespace pc::host
