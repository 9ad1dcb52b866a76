#include "support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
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

// The diskette images that a run's host options name, as given after -a or -b ("ro:" taken
// off), and batch mode's SOURCE and DESTINATION: those there before the run (`existed`) and a
// destination the run may make.
struct ImagePath {
  std::string path;
  bool existed = false;
};
std::vector<ImagePath> ImagePaths(const std::vector<std::string>& args) {
  std::vector<ImagePath> paths;
  auto add = [&](std::string path) {
    if (path.compare(0, 3, "ro:") == 0) path = path.substr(3);
    struct stat info;
    const bool there = stat(path.c_str(), &info) == 0;
    // Files to copy, and a destination that isn't there yet.
    if (there ? S_ISREG(info.st_mode) : lstat(path.c_str(), &info) != 0)
      paths.push_back({path, there});
  };
  for (size_t i = 0; i + 1 < args.size() && args[i] != "--"; ++i) {
    const std::string& name = args[i];
    if (name == "--backup" && i + 3 < args.size()) {
      add(args[i + 2]);
      add(args[i + 3]);
      i += 3;
    }
    if (name != "-a" && name != "--drive-a" && name != "-b" && name != "--drive-b") continue;
    add(args[++i]);
  }
  return paths;
}

// What is at the path now: its bytes, or nothing.
std::optional<std::string> Contents(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return images::ReadHostFile(path);
}

void PutBack(const std::string& path, const std::optional<std::string>& contents) {
  if (contents)
    images::WriteHostFile(path, *contents);
  else
    unlink(path.c_str());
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

  const std::vector<ImagePath> paths = ImagePaths(args);
  std::vector<std::optional<std::string>> before;
  for (const ImagePath& image : paths)
    before.push_back(image.existed ? Contents(image.path) : std::nullopt);
  std::string log, twinLog;
  ProgramRun run = RunBuild({DISKTWIN_BINARY}, args, &log);
  std::vector<std::optional<std::string>> after;
  for (size_t i = 0; i < paths.size(); ++i) {
    after.push_back(Contents(paths[i].path));
    PutBack(paths[i].path, before[i]);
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
    const std::optional<std::string> image = Contents(paths[i].path);
    if (image != after[i])
      differences += "\n  another image " + paths[i].path +
                     (image.has_value() == after[i].has_value() ? ""
                      : image                                   ? " (left, not removed)"
                                                                : " (removed, not left)");
    PutBack(paths[i].path, after[i]);
  }
  if (!differences.empty())
    throw std::runtime_error(std::string(twin) + " differs from " + DISKTWIN_BINARY + differences);
  return run;
}

namespace {

constexpr auto kHeldRunLimit = std::chrono::seconds(60);
// The FIFO and what is read of it at a time: together less than any line of a screen log (some
// 6,000 bytes), so that the run can't write the whole of the line after the one the test reads.
constexpr int kPipeBytes = 4096;
constexpr size_t kLogChunk = 512;

void ReadInto(int& fd, std::string& sink, size_t most = 4096) {
  if (fd < 0) return;
  char chunk[4096];
  const ssize_t got = read(fd, chunk, std::min(most, sizeof chunk));
  if (got > 0) {
    sink.append(chunk, static_cast<size_t>(got));
  } else if (got == 0 || errno != EAGAIN) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

HeldRun::HeldRun(const std::vector<std::string>& args) {
  char path[] = "/tmp/disktwin-held-XXXXXX";
  if (mkdtemp(path) == nullptr) throw std::runtime_error("can't make a directory for the log");
  dir_ = path;
  const std::string fifo = dir_ + "/screen.jsonl";
  // Opened for reading and writing, the FIFO never reads as ended; the run's end shows as the
  // end of its standard output and error.
  if (mkfifo(fifo.c_str(), 0600) != 0 ||
      (log_ = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0)
    throw std::runtime_error("can't make the FIFO " + fifo);
  fcntl(log_, F_SETPIPE_SZ, kPipeBytes);
  std::vector<std::string> argv = {DISKTWIN_BINARY, "--screen-log", fifo};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = images::StartTool(argv, out_, err_);
  if (pid_ < 0) throw std::runtime_error("can't start " + argv[0]);
  fcntl(out_, F_SETFL, O_NONBLOCK);
  fcntl(err_, F_SETFL, O_NONBLOCK);
}

HeldRun::~HeldRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {log_, out_, err_})
    if (fd >= 0) close(fd);
  unlink((dir_ + "/screen.jsonl").c_str());
  rmdir(dir_.c_str());
}

bool HeldRun::Pump(bool wait) {
  pollfd fds[3] = {{log_, POLLIN, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (poll(fds, 3, wait ? 1000 : 0) < 0 && errno != EINTR) return false;
  ReadInto(log_, logText_, kLogChunk);
  ReadInto(out_, run_.out);
  ReadInto(err_, run_.err);
  return out_ >= 0 || err_ >= 0;
}

bool HeldRun::RunUntil(const std::function<bool(const ScreenEvent&)>& until) {
  const auto deadline = std::chrono::steady_clock::now() + kHeldRunLimit;
  size_t seen = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<ScreenEvent> events = ParseScreenLog(logText_, true);
    for (; seen < events.size(); ++seen)
      if (until(events[seen])) return true;
    if (!Pump(true)) return false;
  }
  return false;
}

void HeldRun::CloseOutput() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

ProgramRun HeldRun::Finish() {
  const auto deadline = std::chrono::steady_clock::now() + kHeldRunLimit;
  while (Pump(true)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      run_.err += "\n[killed: the run did not end within a minute]";
    }
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  while (true) {  // what is left of the log once the run has ended
    const size_t had = logText_.size();
    ReadInto(log_, logText_);
    if (logText_.size() == had) break;
  }
  run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run_.screens = ParseScreenLog(logText_);
  return run_;
}
