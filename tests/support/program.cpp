#include "support/program.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "cp437_reference.h"
#include "pc/host/model/cp437.h"
#include "support/images.h"

namespace {

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  throw std::runtime_error(std::string("screen log: bad hex digit ") + digit);
}

ScreenEvent ParseEvent(const std::string& line) {
  nlohmann::json json = nlohmann::json::parse(line);
  ScreenEvent event;
  event.event = json.at("event").get<std::string>();
  event.keysRead = json.at("keysRead").get<int>();
  if (json.contains("lastKey"))
    event.lastKey =
        static_cast<int>(std::stoul(json.at("lastKey").get<std::string>(), nullptr, 16));
  event.mode = json.at("mode").get<int>();
  event.cursorRow = json.at("cursor").at(0).get<int>();
  event.cursorColumn = json.at("cursor").at(1).get<int>();
  event.cursorHidden = json.at("cursorHidden").get<bool>();
  event.bells = json.at("bells").get<int>();
  if (json.contains("status")) event.status = json.at("status").get<int>();
  for (const auto& row : json.at("rows")) event.rows.push_back(pc::host::DecodeUtf8(row));
  for (const auto& row : json.at("attrs")) event.attrs.push_back(row.get<std::string>());
  return event;
}

}  // namespace

uint8_t ScreenEvent::Char(int row, int col) const {
  const char32_t glyph = rows.at(row).at(col);
  // From 01h: a blank is 20h (the log shows 00h as a blank too).
  for (int code = 1; code < 256; ++code)
    if (cp437_reference::kGlyphs[code] == glyph) return static_cast<uint8_t>(code);
  throw std::runtime_error("screen log: glyph outside code page 437");
}

uint8_t ScreenEvent::Attr(int row, int col) const {
  const std::string& hex = attrs.at(row);
  return static_cast<uint8_t>(HexValue(hex.at(col * 2)) * 16 + HexValue(hex.at(col * 2 + 1)));
}

std::string ScreenEvent::Cp437Text(int row, int col, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(Char(row, col + i));
  return text;
}

std::vector<ScreenEvent> ReadScreenLog(const std::string& path) {
  std::ifstream log(path, std::ios::binary);
  std::ostringstream text;
  text << log.rdbuf();
  return ParseScreenLog(text.str());
}

std::vector<ScreenEvent> ParseScreenLog(const std::string& text, bool running) {
  std::vector<ScreenEvent> events;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    if (end > start) events.push_back(ParseEvent(text.substr(start, end - start)));
    start = end + 1;
  }
  if (start < text.size() && !running)
    throw std::runtime_error("screen log: the last line is cut short after " +
                             std::to_string(text.size() - start) +
                             " bytes: " + text.substr(start, 80));
  return events;
}

const ScreenEvent& ProgramRun::Last() const {
  if (screens.empty()) throw std::runtime_error("the run wrote no screen log");
  return screens.back();
}

ProgramRun RunProgram(const std::vector<std::string>& args) {
  images::TempDir dir;
  const std::string logPath = dir.Path("screen.jsonl");

  std::vector<std::string> argv = {DISKTWIN_BINARY, "--screen-log", logPath};
  argv.insert(argv.end(), args.begin(), args.end());
  images::ToolRun tool = images::RunTool(argv);
  if (tool.status == -1) throw std::runtime_error("can't start " + argv[0]);
  ProgramRun run;
  run.status = tool.status;
  run.out = std::move(tool.out);
  run.err = std::move(tool.err);
  run.screens = ReadScreenLog(logPath);
  return run;
}
