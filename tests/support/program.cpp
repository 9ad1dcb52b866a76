#include "support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "pc/host/cp437.h"

extern char** environ;

namespace {

constexpr auto kKillAfter = std::chrono::seconds(60);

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

// Reads both pipes until they close, or kills the child when the time runs out (false).
// Closes both pipes either way.
bool Drain(int outFd, int errFd, std::string& out, std::string& err, pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kKillAfter;
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill(child, SIGKILL);
      for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
      return false;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

uint8_t ScreenEvent::Char(int row, int col) const {
  uint8_t code = 0;
  if (!pc::host::UnicodeToCp437(rows.at(row).at(col), code))
    throw std::runtime_error("screen log: glyph outside code page 437");
  return code;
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
  std::vector<ScreenEvent> events;
  std::ifstream log(path);
  std::string line;
  while (std::getline(log, line))
    if (!line.empty()) events.push_back(ParseEvent(line));
  return events;
}

const ScreenEvent& ProgramRun::Last() const {
  if (screens.empty()) throw std::runtime_error("the run wrote no screen log");
  return screens.back();
}

ProgramRun RunProgram(const std::vector<std::string>& args) {
  char dirTemplate[] = "/tmp/disktwin-run-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string dir = dirTemplate;
  const std::string logPath = dir + "/screen.jsonl";

  std::vector<std::string> argStrings = {DISKTWIN_BINARY, "--screen-log", logPath};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  pid_t child = 0;
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    throw std::runtime_error("can't start " + argStrings[0]);
  }

  ProgramRun run;
  bool finished = Drain(outPipe[0], errPipe[0], run.out, run.err, child);
  int waitStatus = 0;
  waitpid(child, &waitStatus, 0);
  if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) run.status = 128 + WTERMSIG(waitStatus);
  if (!finished) run.err += "\n[killed: the run did not end within a minute]";

  run.screens = ReadScreenLog(logPath);
  std::remove(logPath.c_str());
  rmdir(dir.c_str());
  return run;
}
