/*
 * Turns captured text screens into output: JSON lines appended to a log file, or plain UTF-8 text.
 * The open file, its path and the last logged screen are shared by the log functions, so one log
 * is open at a time. Without an open log the write functions succeed and do nothing, and a failed
 * write closes the log, so later events are skipped. The two formatting functions use none of that
 * state.
 */
#include "pc/host/program/screen_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/host/model/cp437.h"
#include "pc/host/program/host_system.h"

namespace pc::host {
namespace {

std::FILE* logFile = nullptr;
std::string logPath;
TextScreen lastLogged;  // the screen of the last line written
bool haveLogged = false;

// The message of a log that can't be written, from errno.
std::string CantWrite() {
  // An errno of zero becomes EIO, so the message doesn't give "success" as the reason.
  return "disktwin: can't write the screen log " + logPath + ": " +
         std::strerror(errno != 0 ? errno : EIO);
}

// A cursor that only moved, or was hidden or shown, makes the screens differ.
bool SameScreen(const TextScreen& a, const TextScreen& b) {
  return a.mode == b.mode && a.columns == b.columns &&
         std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.cursorRow == b.cursorRow &&
         a.cursorColumn == b.cursorColumn && a.cursorHidden == b.cursorHidden;
}

// Glyphs of code page 437 are never JSON control characters, but quotes and backslashes are.
void AppendJsonGlyph(std::string& out, char32_t glyph) {
  if (glyph == U'"' || glyph == U'\\') out += '\\';
  AppendUtf8(out, glyph);
}

}  // namespace

bool OpenScreenLog(const std::string& path, std::string& error) {
  // Closing comes before logPath changes, because a failure here is reported under the earlier
  // log's path.
  CloseScreenLog(error);
  logPath = path;
  // The first LogScreenIfChanged on a new log then writes its line even if the screen equals the
  // earlier log's last.
  haveLogged = false;
  logFile = OpenNamedFile(path, "wb");  // the same bytes on every host
  if (logFile == nullptr) {
    error = CantWrite();
    return false;
  }
  return true;
}

bool CloseScreenLog(std::string& error) {
  if (logFile == nullptr) return true;
  errno = 0;
  const bool closed = std::fclose(logFile) == 0;
  // fclose ends the stream even when it fails, so the pointer must not be used again.
  logFile = nullptr;
  if (!closed) error = CantWrite();
  return closed;
}

std::string ScreenEventJson(const TextScreen& screen, const char* event, const KeysSoFar& keys,
                            int bells, std::optional<int> status) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "{\"event\":\"";
  out += event;
  out += "\",\"keysRead\":" + std::to_string(keys.count);
  if (keys.last) {
    out += ",\"lastKey\":\"";
    // Four digits, highest first: 0x1C0D gives "1C0D".
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(*keys.last >> shift) & 0x0F];
    out += '"';
  }
  out += ",\"mode\":" + std::to_string(screen.mode);
  out += ",\"cursor\":[" + std::to_string(screen.cursorRow) + "," +
         std::to_string(screen.cursorColumn) + "]";
  out += ",\"cursorHidden\":";
  out += screen.cursorHidden ? "true" : "false";
  out += ",\"bells\":" + std::to_string(bells);
  out += ",\"rows\":[";
  for (int row = 0; row < kTextRows; ++row) {
    out += row == 0 ? "\"" : ",\"";
    for (int column = 0; column < kMaxColumns; ++column)
      AppendJsonGlyph(out, Cp437ToUnicode(screen.cells[row][column] & 0xFF));
    out += '"';
  }
  out += "],\"attrs\":[";
  for (int row = 0; row < kTextRows; ++row) {
    out += row == 0 ? "\"" : ",\"";
    for (int column = 0; column < kMaxColumns; ++column) {
      // The high byte of a cell, as two digits: cell 0x1F41 adds "1F", so column c starts at
      // character 2c of its row.
      uint8_t attribute = static_cast<uint8_t>(screen.cells[row][column] >> 8);
      out += kHex[attribute >> 4];
      out += kHex[attribute & 0x0F];
    }
    out += '"';
  }
  out += ']';
  if (status) out += ",\"status\":" + std::to_string(*status);
  out += '}';
  return out;
}

bool LogScreenEvent(const char* event, const KeysSoFar& keys, std::optional<int> status,
                    std::string& error) {
  if (logFile == nullptr) return true;
  lastLogged = CaptureTextScreen();
  haveLogged = true;
  std::string line = ScreenEventJson(lastLogged, event, keys, BellCount(), status);
  line += '\n';
  errno = 0;
  // Flushing each line brings a full disk to light at this event instead of at closing.
  if (std::fwrite(line.data(), 1, line.size(), logFile) == line.size() && std::fflush(logFile) == 0)
    return true;
  error = CantWrite();
  std::fclose(logFile);  // what it says adds nothing to the failure already seen
  logFile = nullptr;
  return false;
}

bool LogScreenIfChanged(const char* event, const KeysSoFar& keys, std::string& error) {
  if (logFile == nullptr) return true;
  const TextScreen screen = CaptureTextScreen();
  // Keys read or bells rung since the last line don't count as a change.
  if (haveLogged && SameScreen(screen, lastLogged)) return true;
  return LogScreenEvent(event, keys, std::nullopt, error);
}

std::string ScreenTextForOutput(const TextScreen& screen) {
  std::string rows[kTextRows];
  int lastRow = -1;
  for (int row = 0; row < kTextRows; ++row) {
    int end = kMaxColumns;
    auto blank = [&](int column) {
      uint8_t code = screen.cells[row][column] & 0xFF;
      // Only the character code counts, so blanks with a coloured background are cut too.
      return code == 0x00 || code == 0x20 || code == 0xFF;
    };
    while (end > 0 && blank(end - 1)) --end;
    for (int column = 0; column < end; ++column)
      AppendUtf8(rows[row], Cp437ToUnicode(screen.cells[row][column] & 0xFF));
    if (end > 0) lastRow = row;
  }
  std::string out;
  // Blank rows above the last used one stay as empty lines; a wholly blank screen leaves lastRow
  // at -1 and gives an empty string.
  for (int row = 0; row <= lastRow; ++row) out += rows[row] + "\n";
  return out;
}

}  // namespace pc::host
