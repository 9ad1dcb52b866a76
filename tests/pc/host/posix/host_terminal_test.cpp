// The whole program on a pseudo-terminal, as a user at an xterm runs it: the bytes the terminal
// sends for each key, the terminal left as it was found, and a window too small for the page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host/model/keyboard.h"
#include "support/images.h"
#include "support/program.h"
#include "support/terminfo.h"

namespace {

// Generous: a loaded two-core machine running the sanitizer build is slow, not stuck.
constexpr auto kPatience = std::chrono::seconds(20);
// No test here may outlive this, whatever happens to the program.
constexpr unsigned kHardLimitSeconds = 180;

class TerminalRun {
 public:
  TerminalRun(int columns, int rows, const char* term = "xterm") {
    logPath_ = dir_.Path("screen.jsonl");
    winsize size = {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    tcgetattr(master_, &before_);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "TERM=", 5) != 0 && std::strncmp(*e, "LINES=", 6) != 0 &&
          std::strncmp(*e, "COLUMNS=", 8) != 0 && std::strncmp(*e, "LC_ALL=", 7) != 0)
        env.push_back(*e);
    env.push_back(std::string("TERM=") + term);
    env.push_back("LC_ALL=C.UTF-8");
    std::vector<std::string> args = {DISKTWIN_BINARY, "--screen-log", logPath_, "--log-keys"};
    std::vector<char*> argp, envp;
    for (auto& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      execve(argp[0], argp.data(), envp.data());
      _exit(127);
    }
  }

  ~TerminalRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool Started() const { return pid_ > 0; }
  const termios& Before() const { return before_; }
  const std::string& Output() const { return output_; }

  termios Now() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }

  void Type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      if (n <= 0) Drain(10);
    }
  }

  void Resize(int columns, int rows) {
    winsize size = {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    kill(pid_, SIGWINCH);
  }

  void Signal(int signalNumber) { kill(pid_, signalNumber); }

  std::vector<ScreenEvent> Events() const {
    std::ifstream log(logPath_, std::ios::binary);
    std::ostringstream text;
    text << log.rdbuf();
    return ParseScreenLog(text.str(), !reaped_);
  }

  // Keeps reading the terminal until `done` holds; false when patience runs out first.
  bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Drain(20);
    }
    return true;
  }

  // Waits for a key wait after `keysRead` keys; false when none comes.
  bool WaitForKeysRead(int keysRead) {
    return WaitUntil([&] {
      const auto events = Events();
      return !events.empty() && events.back().keysRead >= keysRead;
    });
  }

  // The wait status once the program has ended, the terminal read to the end; -1 if it
  // doesn't end.
  int WaitForExit() {
    int status = -1;
    const bool ended = WaitUntil([&] {
      pid_t got = waitpid(pid_, &status, WNOHANG);
      return got == pid_;
    });
    if (!ended) return -1;
    reaped_ = true;
    Drain(0);
    return status;
  }

 private:
  void Drain(int waitMs) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, waitMs) <= 0) return;
    char buffer[4096];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<size_t>(n));
    }
  }

  images::TempDir dir_;
  std::string logPath_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios before_{};
  std::string output_;
};

// The text a terminal shows for the output, blanks left out (curses may move the cursor over
// them): control characters and escape sequences are dropped.
std::string ShownText(const std::string& output) {
  std::string text;
  for (size_t i = 0; i < output.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(output[i]);
    if (c == 0x1B && i + 1 < output.size()) {
      const char kind = output[++i];
      if (kind == '[') {
        while (i + 1 < output.size() && !(output[i + 1] >= 0x40 && output[i + 1] <= 0x7E)) ++i;
        ++i;
      } else if (kind == ']') {
        while (i + 1 < output.size() && output[i + 1] != '\a' && output[i + 1] != 0x1B) ++i;
        ++i;
      } else if (kind == '(' || kind == ')') {
        ++i;
      }
      continue;
    }
    if (c > 0x20 && c != 0x7F) text += static_cast<char>(c);
  }
  return text;
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// The key that a key script writes as `script` (one key).
int ScriptKey(const char* script) {
  std::vector<pc::host::ScriptItem> items;
  std::string error;
  if (!pc::host::ParseKeyScript(script, items, error) || items.size() != 1) {
    ADD_FAILURE() << "not one key: " << script << " " << error;
    return -1;
  }
  return items[0].ax;
}

bool Shows(const ScreenEvent& screen, const std::string& text) {
  for (int row = 0; row < 25; ++row)
    if (screen.Cp437Text(row, 0, 80).find(text) != std::string::npos) return true;
  return false;
}

class HostTerminal : public ::testing::Test {
 protected:
  void SetUp() override { alarm(kHardLimitSeconds); }
  void TearDown() override { alarm(0); }
};

// The bytes of the F1 key, which opens a help page on the menu bar.
const std::string kF1 = "\x1bOP";

struct KeyBytes {
  const char* bytes;  // as an xterm sends them (cursor keys and keypad in either mode)
  const char* key;    // the key the program reads, as a key script writes it
};

// Each key is typed on a help page, which any key closes: the program reads exactly one key,
// and nothing else happens whatever the key is.
TEST_F(HostTerminal, EachKeyOfAnXtermArrivesAsOnePcKey) {
  const KeyBytes cases[] = {
      {"\r", "<Enter>"},
      {"\x1b", "<Esc>"},
      {"\x1b[A", "<Up>"},
      {"\x1b[B", "<Down>"},
      {"\x1b[C", "<Right>"},
      {"\x1b[D", "<Left>"},
      {"\x1bOA", "<Up>"},
      {"\x1bOB", "<Down>"},
      {"\x1bOC", "<Right>"},
      {"\x1bOD", "<Left>"},
      {"\x1b[H", "<Home>"},
      {"\x1bOH", "<Home>"},
      {"\x1b[F", "<End>"},
      {"\x1bOF", "<End>"},
      {"\x1b[1~", "<Home>"},
      {"\x1b[4~", "<End>"},
      {"\x1b[5~", "<PgUp>"},
      {"\x1b[6~", "<PgDn>"},
      {"\x1b[2~", "<Ins>"},
      {"\x1b[3~", "<Del>"},
      {"\x1bOP", "<F1>"},
      {"\x1bOQ", "<F2>"},
      {"\x1bOR", "<F3>"},
      {"\x1bOS", "<F4>"},
      {"\x1b[15~", "<F5>"},
      {"\x1b[17~", "<F6>"},
      {"\x1b[18~", "<F7>"},
      {"\x1b[19~", "<F8>"},
      {"\x1b[20~", "<F9>"},
      {"\x1b[21~", "<F10>"},
      {"\x1bx", "<Alt-X>"},
      {"\033e", "<Alt-E>"},
      {"\x01", "<Ctrl-A>"},
      {"\x03", "<Ctrl-C>"},  // no interrupt: the terminal is in raw mode
      {"\x13", "<Ctrl-S>"},  // no flow control either
      {"\x7f", "<Bksp>"},
      {"\x08", "<Bksp>"},
      {"\t", "<Tab>"},
      {"q", "q"},
      {"\xc3\xa9", "é"},  // UTF-8: the character of code page 437
      {"\x1bOp", "<KP0>"},
      {"\x1bOq", "<KP1>"},
      {"\x1bOr", "<KP2>"},
      {"\x1bOs", "<KP3>"},
      {"\x1bOt", "<KP4>"},
      {"\x1bOu", "<KP5>"},
      {"\x1bOv", "<KP6>"},
      {"\x1bOw", "<KP7>"},
      {"\x1bOx", "<KP8>"},
      {"\x1bOy", "<KP9>"},
      {"\x1bOn", "<KP.>"},
      {"\x1bOM", "<KPEnter>"},
      {"\x1bOk", "<KP+>"},
      {"\x1bOm", "<KP->"},
      {"\x1bOj", "<KP*>"},
      {"\x1bOo", "<KP/>"},
      // A sequence no key of the terminal sends is dropped whole: only the Tab after it
      // arrives.
      {"\x1b[99~\t", "<Tab>"},
  };
  TerminalRun run(100, 30);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForKeysRead(0)) << "no key wait on the title page";
  run.Type("x");
  ASSERT_TRUE(run.WaitForKeysRead(1)) << "the title page didn't take its key";
  int keysRead = 1;
  for (const KeyBytes& c : cases) {
    SCOPED_TRACE(c.key);
    run.Type(kF1);
    ASSERT_TRUE(run.WaitForKeysRead(keysRead + 1));
    ++keysRead;
    // The help page of Selections is up.
    EXPECT_TRUE(Shows(run.Events().back(), "Selection Menu"));
    run.Type(c.bytes);
    ASSERT_TRUE(run.WaitForKeysRead(keysRead + 1));
    ++keysRead;
    const std::vector<ScreenEvent> events = run.Events();
    const ScreenEvent& now = events.back();
    EXPECT_EQ(now.keysRead, keysRead);  // one key, not the bytes one by one
    EXPECT_EQ(now.lastKey, ScriptKey(c.key));
    // The page is closed and the menu bar waits for a key again.
    EXPECT_EQ(now.Cp437Text(1, 0, 80), events.at(1).Cp437Text(1, 0, 80));
  }
}

// How a run ends, and what its wait status must say.
struct EndCase {
  const char* name;
  const char* term;
  const char* keys;  // typed one by one, each after the program waits for it
  int signalNumber;  // then sent, when not 0
};

TEST_F(HostTerminal, TerminalIsPutBackHoweverTheRunEnds) {
  const EndCase cases[] = {
      // Escape opens Quit, E chooses Exit to OS.
      {"Exit to OS", "xterm", "x\033e", 0}, {"Exit to OS in colour", "xterm-256color", "x\033e", 0},
      {"SIGTERM", "xterm", "x", SIGTERM},   {"SIGHUP", "xterm-256color", "x", SIGHUP},
      {"SIGINT", "xterm", "x", SIGINT},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string leave = TerminfoString(c.term, "rmcup");
    const std::string enter = TerminfoString(c.term, "smcup");
    const std::string cursorNormal = TerminfoString(c.term, "cnorm");
    const std::string cursorHidden = TerminfoString(c.term, "civis");
    ASSERT_FALSE(leave.empty());
    ASSERT_FALSE(enter.empty());
    ASSERT_FALSE(cursorNormal.empty());
    ASSERT_FALSE(cursorHidden.empty());
    TerminalRun run(100, 30, c.term);
    ASSERT_TRUE(run.Started());
    const termios before = run.Before();
    ASSERT_TRUE(before.c_lflag & ICANON);
    ASSERT_TRUE(before.c_lflag & ECHO);
    ASSERT_TRUE(run.WaitForKeysRead(0));
    int keysRead = 0;
    for (const char* key = c.keys; *key != '\0'; ++key) {
      run.Type(std::string(1, *key));
      if (key[1] != '\0' || c.signalNumber != 0) {
        ASSERT_TRUE(run.WaitForKeysRead(++keysRead));
        // Full screen now: raw, no echo.
        EXPECT_FALSE(run.Now().c_lflag & ICANON);
        EXPECT_FALSE(run.Now().c_lflag & ECHO);
      }
    }
    if (c.signalNumber != 0) run.Signal(c.signalNumber);
    const int status = run.WaitForExit();
    ASSERT_NE(status, -1) << "the program didn't end";
    if (c.signalNumber != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      const std::vector<ScreenEvent> events = run.Events();
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.back().event, "exit");  // the log is kept in full-screen runs too
      EXPECT_EQ(events.back().keysRead, 3);
    }
    const termios after = run.Now();
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
    // The alternate screen is left for good and the cursor is shown.
    const std::string& out = run.Output();
    const size_t left = out.rfind(leave);
    ASSERT_NE(left, std::string::npos);
    EXPECT_EQ(out.find(enter, left), std::string::npos);
    const size_t shown = out.rfind(cursorNormal);
    ASSERT_NE(shown, std::string::npos);
    const size_t hidden = out.rfind(cursorHidden);
    EXPECT_TRUE(hidden == std::string::npos || hidden < shown);
  }
}

TEST_F(HostTerminal, SmallWindowShowsANoticeUntilItIsEnlarged) {
  const std::string notice = WithoutBlanks(
      "DISKTWIN needs a terminal of at least 80 columns and 25 lines.Please enlarge this one, or "
      "press F12 for the host menu.");
  const std::string hostMenu = WithoutBlanks("Back to DISKTWIN");  // its last item
  const std::string titlePage = WithoutBlanks("Makes working backups of bootable diagnostic");
  for (const auto& size : {std::pair<int, int>{79, 30}, std::pair<int, int>{100, 24}}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    TerminalRun run(size.first, size.second);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitUntil([&] {
      return ShownText(run.Output()).find(notice) != std::string::npos;
    })) << ShownText(run.Output());
    // Keys typed meanwhile go to nobody: "x" would end the title page, but F12 after it
    // still finds the program on its first key wait.
    run.Type("x");
    run.Type("\x1b[24~");  // F12: the host menu, shown plainly
    ASSERT_TRUE(
        run.WaitUntil([&] { return ShownText(run.Output()).find(hostMenu) != std::string::npos; }));
    EXPECT_EQ(run.Events().back().keysRead, 0);
    const size_t menuShown = run.Output().size();
    run.Type("\x1b");  // back from the host menu to the notice
    ASSERT_TRUE(run.WaitUntil([&] {
      return WithoutBlanks(ShownText(run.Output().substr(menuShown))).find("Pleaseenlarge") !=
             std::string::npos;
    }));
    const size_t enlarged = run.Output().size();
    run.Resize(100, 30);
    ASSERT_TRUE(run.WaitUntil([&] {
      return ShownText(run.Output().substr(enlarged)).find(titlePage) != std::string::npos;
    })) << "no page after the window grew";
    run.Type("x");
    ASSERT_TRUE(run.WaitForKeysRead(1));
    EXPECT_EQ(run.Events().back().keysRead, 1);
  }
}

}  // namespace
