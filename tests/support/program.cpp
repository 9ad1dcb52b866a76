#include "support/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

namespace {

// The diskette images that a run's host options name and that are there, as given after -a or
// -b ("ro:" taken off).
std::vector<std::string> ImagePaths(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  for (size_t i = 0; i + 1 < args.size() && args[i] != "--"; ++i) {
    const std::string& name = args[i];
    if (name != "-a" && name != "--drive-a" && name != "-b" && name != "--drive-b") continue;
    std::string path = args[++i];
    if (path.compare(0, 3, "ro:") == 0) path = path.substr(3);
    if (std::ifstream(path, std::ios::binary)) paths.push_back(path);  // a file there to copy
  }
  return paths;
}

std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

ProgramRun RunBuild(const std::vector<std::string>& launch, const std::vector<std::string>& args,
                    std::string* logText) {
  images::TempDir dir;
  const std::string logPath = dir.Path("screen.jsonl");

  std::vector<std::string> argv = launch;
  argv.insert(argv.end(), {"--screen-log", logPath});
  argv.insert(argv.end(), args.begin(), args.end());
  images::ToolRun tool = images::RunTool(argv);
  if (tool.status == -1) throw std::runtime_error("can't start " + argv[0]);
  ProgramRun run;
  run.status = tool.status;
  run.out = std::move(tool.out);
  run.err = std::move(tool.err);
  if (logText != nullptr) *logText = images::ReadHostFile(logPath);
  run.screens = ReadScreenLog(logPath);
  return run;
}

}  // namespace

// With DISKTWIN_TWIN_BINARY set (another build of the program, DISKTWIN_TWIN_LAUNCHER the
// program that runs it, such as Wine), each run is made by both builds from the same diskette
// images, and the other build must end as this one does: the same exit status, the same screen
// log byte for byte, the same standard output line for line, and the images it leaves byte for
// byte the same. The result is this build's.
ProgramRun RunProgram(const std::vector<std::string>& args) {
  const char* twin = std::getenv("DISKTWIN_TWIN_BINARY");
  if (twin == nullptr || *twin == '\0') return RunBuild({DISKTWIN_BINARY}, args, nullptr);

  const std::vector<std::string> paths = ImagePaths(args);
  std::vector<std::string> before;
  for (const std::string& path : paths) before.push_back(images::ReadHostFile(path));
  std::string log, twinLog;
  ProgramRun run = RunBuild({DISKTWIN_BINARY}, args, &log);
  std::vector<std::string> after;
  for (size_t i = 0; i < paths.size(); ++i) {
    after.push_back(images::ReadHostFile(paths[i]));
    images::WriteHostFile(paths[i], before[i]);
  }
  std::vector<std::string> launch;
  const char* launcher = std::getenv("DISKTWIN_TWIN_LAUNCHER");
  if (launcher != nullptr && *launcher != '\0') launch.push_back(launcher);
  launch.push_back(twin);
  const ProgramRun other = RunBuild(launch, args, &twinLog);
  std::string differences;
  if (other.status != run.status)
    differences += "\n  exit status " + std::to_string(other.status) + ", not " +
                   std::to_string(run.status) + " (standard error: " + other.err + ")";
  if (twinLog != log) differences += "\n  another screen log:\n" + twinLog + "\n  not\n" + log;
  if (WithoutCarriageReturns(other.out) != run.out)
    differences += "\n  another standard output:\n" + other.out + "\n  not\n" + run.out;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string image = images::ReadHostFile(paths[i]);
    if (image != after[i]) differences += "\n  another image " + paths[i];
    images::WriteHostFile(paths[i], after[i]);
  }
  if (!differences.empty())
    throw std::runtime_error(std::string(twin) + " differs from " + DISKTWIN_BINARY + differences);
  return run;
}
