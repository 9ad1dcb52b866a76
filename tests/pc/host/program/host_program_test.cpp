// The host's contract with scripts and tests: options, key scripts, the screen log, the end
// of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "pc/dos.h"
#include "pc/host/model/front_end.h"
#include "pc/host/model/machine.h"
#include "pc/host/program/options.h"
#include "pc/keyboard_bios.h"
#include "pc/video_bios.h"
#include "support/images.h"
#include "support/program.h"

namespace {

// A file of the running test's own (death tests re-run the test in a child, which must
// compute the same path).
std::string TempPath(const char* name) {
  // The build's own program path keeps two builds' runs of the same test apart.
  static const size_t build = std::hash<std::string>{}(DISKTWIN_BINARY);
  return ::testing::TempDir() + "/disktwin-" + std::to_string(build) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "." + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void Print(const char* text) {
  for (; *text != '\0'; ++text) {
    pc::Registers regs{pc::MakeWord(pc::kVideoTeletype, static_cast<uint8_t>(*text)), 0, 0, 0,
                       false};
    pc::CallVideoBios(regs);
  }
}

struct OptionCase {
  std::vector<std::string> args;
  int status;
  const char* out;  // expected in standard output
  const char* err;  // expected in standard error
};

TEST(HostProgram, HostOptionsAnswerOrRefuseBeforeTheProgramRuns) {
  const OptionCase cases[] = {
      {{"--help"}, 0, "usage: disktwin", ""},
      {{"--version"}, 0, "disktwin 1.03", ""},
      {{"--frobnicate", "--keys", ""}, 64, "", "unknown host option '--frobnicate'"},
      {{"--adapter", "tandy", "--keys", ""}, 64, "", "unknown adapter 'tandy'"},
      {{"--keys", "ab<Nope>"}, 64, "", "unknown key <Nope>"},
      {{"--keys", "a", "--keys-file", "x"}, 64, "", "not both"},
      {{"--keys-file", "/nonexistent/keys"}, 66, "", "can't read the key file"},
      // A key file that opens but can't be read is no empty script.
      {{"--keys-file", "/"}, 66, "", "can't read the key file /: Is a directory"},
      {{"-b", "ro:", "--keys", ""}, 64, "", "option -b needs an image path after ro:"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    ProgramRun run = RunProgram(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_TRUE(run.screens.empty());  // the program never ran
  }
}

// A screen log that can't be written whole ends the run with status 73 and says why, whether it
// can't be opened, every write fails, or it fills up amid a line (a file size limit stands in
// for a full file system, bash counting it in KB); the run never ends as a success with a log cut
// short.
TEST(HostProgram, ScreenLogThatCantBeWrittenEndsTheRunWith73) {
  images::TempDir dir;
  const std::string log = dir.Path("screens.jsonl");
  const std::string run = std::string("exec ") + DISKTWIN_BINARY + " --screen-log ";
  struct Case {
    std::string shell;
    std::vector<const char*> err;
  };
  const Case cases[] = {
      {run + "/nonexistent/screens.jsonl --keys '<Enter>QE'",
       {"disktwin: can't write the screen log /nonexistent/screens.jsonl: No such file"}},
      {run + "/dev/full --keys '<Enter>QE'",
       {"disktwin: can't write the screen log /dev/full: No space left on device\n"}},
      // The first line fits in 10 KB, the exit line after it doesn't: the run's own end is
      // said as well.
      {"ulimit -f 10; trap '' XFSZ; " + run + log + " --keys ''",
       {"disktwin: key script exhausted\n", "screens.jsonl: File too large\n"}},
      // The first line fits, the second doesn't: the run ends at that key wait.
      {"ulimit -f 10; trap '' XFSZ; " + run + log + " --keys '<Enter>QE'",
       {"screens.jsonl: File too large\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    images::ToolRun ran = images::RunTool({"bash", "-c", c.shell});
    EXPECT_EQ(ran.status, 73);
    for (const char* err : c.err) EXPECT_NE(ran.err.find(err), std::string::npos) << ran.err;
  }
  // The lines that were written are whole; the one cut short is not taken for a line.
  std::string text;
  {
    std::ifstream file(log, std::ios::binary);
    std::ostringstream all;
    all << file.rdbuf();
    text = all.str();
  }
  EXPECT_EQ(text.size(), 10240u);
  EXPECT_EQ(ParseScreenLog(text, true).size(), 1u);
}

// Numbers are decimal, or hexadecimal with 0x; a leading zero is not octal.
TEST(HostProgram, NumericOptionsAreDecimalOrHex) {
  struct Case {
    const char* option;
    const char* value;
    bool accepted;
    uint32_t result;
  };
  const Case cases[] = {
      {"--equipment", "010", true, 10},         {"--equipment", "0x3F", true, 0x3F},
      {"--equipment", "65536", false, 0},       {"--equipment", " 7", false, 0},
      {"--equipment", "0x", false, 0},          {"--equipment", "-1", false, 0},
      {"--fail-alloc", "08", true, 8},          {"--fail-alloc", "0", false, 0},
      {"--dos-version", "3.010", true, 0x0A03}, {"--dos-version", "0xAAAA", true, 0xAAAA},
      {"--dos-version", "5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    std::vector<std::string> args = {"disktwin", c.option, c.value};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    pc::host::Options options;
    pc::host::ParseResult parsed =
        pc::host::ParseOptions(static_cast<int>(argv.size()), argv.data(), options);
    EXPECT_EQ(parsed.run, c.accepted) << parsed.message;
    if (!c.accepted) {
      EXPECT_EQ(parsed.status, 64);
      continue;
    }
    const std::string option = c.option;
    const uint32_t value = option == "--equipment"    ? options.equipment.value_or(0xFFFF)
                           : option == "--fail-alloc" ? options.failAllocation
                                                      : options.dosVersion;
    EXPECT_EQ(value, c.result);
  }
}

TEST(HostProgram, ExitEventDescribesTheScreenOfEachAdapter) {
  struct Case {
    const char* adapter;
    int mode;
  } cases[] = {{"vga", 3}, {"cga", 3}, {"hercules", 7}, {"mda", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    ProgramRun run = RunProgram({"--adapter", c.adapter, "--keys", ""});
    ASSERT_FALSE(run.screens.empty()) << run.err;
    const ScreenEvent& last = run.Last();
    EXPECT_EQ(last.event, "exit");
    EXPECT_EQ(last.status, run.status);
    EXPECT_EQ(last.mode, c.mode);
    ASSERT_EQ(last.rows.size(), 25u);
    ASSERT_EQ(last.attrs.size(), 25u);
    for (int row = 0; row < 25; ++row) {
      EXPECT_EQ(last.rows[row].size(), 80u);
      EXPECT_EQ(last.attrs[row].size(), 160u);
    }
  }
}

struct InputCase {
  std::vector<std::string> args;
  int status;
  const char* err;
  int keysAtExit;
};

// The program waits for a key on its title page at once and again on its main screen.
TEST(HostProgram, KeysComeFromTheScriptOrTheRunIsRefused) {
  const std::string keyFile = TempPath("keys");
  {
    std::ofstream file(keyFile);
    file << "x\n";  // the line break only ends the line
  }
  const InputCase cases[] = {
      {{}, 64, "disktwin: no terminal to read keys from", 0},
      {{"--keys", ""}, 3, "disktwin: key script exhausted\n", 0},
      {{"--keys", "<F1>"}, 3, "disktwin: key script exhausted\n", 1},
      {{"--keys-file", keyFile}, 3, "disktwin: key script exhausted\n", 1},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no keys" : c.args[0] + " " + c.args[1]);
    ProgramRun run = RunProgram(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(
        run.err,
        c.err + std::string(c.status == 64 ? "; give them with --keys or --keys-file\n" : ""));
    EXPECT_TRUE(run.out.empty()) << run.out;  // a run that waited for keys prints nothing
    ASSERT_GE(run.screens.size(), 2u);
    for (size_t i = 0; i + 1 < run.screens.size(); ++i) {
      EXPECT_EQ(run.screens[i].event, "key");
      EXPECT_EQ(run.screens[i].keysRead, static_cast<int>(i));
      EXPECT_EQ(run.screens[i].status, -1);
    }
    EXPECT_EQ(run.Last().event, "exit");
    EXPECT_EQ(run.Last().status, c.status);
    EXPECT_EQ(run.Last().keysRead, c.keysAtExit);
  }
  std::remove(keyFile.c_str());
}

// In-process runs that end the process: checked through gtest's death tests.
class HostRunEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    logPath_ = TempPath("screen-log");
    outPath_ = TempPath("stdout");
    options_.screenLog = logPath_;
  }
  void TearDown() override {
    std::remove(logPath_.c_str());
    std::remove(outPath_.c_str());
  }
  void RedirectStdout() {
    if (std::freopen(outPath_.c_str(), "w", stdout) == nullptr) std::_Exit(99);
  }
  // Two keys asked for with one in the script.
  void RunPastTheScript() {
    RedirectStdout();
    pc::host::InitMachine(options_);
    std::string error;
    pc::host::QueueKeyScript("a", error);
    Print("Hi\a");
    pc::Registers hide{pc::MakeWord(pc::kVideoSetCursorShape, 0), 0, pc::kCursorHidden, 0, false};
    pc::CallVideoBios(hide);
    pc::ReadKeystroke();
    Print("!\"\\");  // characters the log must escape
    pc::ReadKeystroke();
  }
  // Prints like a command and ends without a key wait.
  void PrintAndExit() {
    RedirectStdout();
    pc::host::InitMachine(options_);
    Print("Usage:  disk\x82twin\r\n\r\n  /?   help  \r\n");
    pc::DosExit(5);
  }
  void WaitWithoutInput() {
    pc::host::InitMachine(options_);
    pc::host::UseFrontEnd(pc::host::MakeNoInputFrontEnd("disktwin: no keys"));
    pc::ReadKeystroke();
  }
  pc::host::Options options_;
  std::string logPath_, outPath_;
};

TEST_F(HostRunEnd, ExhaustedScriptEndsWithStatus3AfterLoggingEachWait) {
  EXPECT_EXIT(RunPastTheScript(), ::testing::ExitedWithCode(3),
              "^disktwin: key script exhausted\n$");
  std::vector<ScreenEvent> events = ReadScreenLog(logPath_);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event, "key");
  EXPECT_EQ(events[0].keysRead, 0);
  EXPECT_EQ(events[0].Cp437Text(0, 0, 3), "Hi ");
  EXPECT_EQ(events[0].cursorColumn, 2);
  EXPECT_EQ(events[0].bells, 1);
  EXPECT_TRUE(events[0].cursorHidden);
  EXPECT_EQ(events[1].event, "key");
  EXPECT_EQ(events[1].keysRead, 1);
  EXPECT_EQ(events[1].Cp437Text(0, 0, 5), "Hi!\"\\");
  EXPECT_EQ(events[2].event, "exit");
  EXPECT_EQ(events[2].status, 3);
  EXPECT_EQ(events[2].keysRead, 1);
  EXPECT_EQ(events[2].Attr(0, 0), 0x07);
  EXPECT_EQ(events[2].Char(24, 79), 0x20);
  EXPECT_EQ(events[0].status, -1);
  EXPECT_TRUE(ReadFile(outPath_).empty());  // a run that waited for keys prints nothing

  // Each line holds exactly the fields of the log's format, "status" on the exit line only.
  std::istringstream lines(ReadFile(logPath_));
  std::string line;
  while (std::getline(lines, line)) {
    const nlohmann::json object = nlohmann::json::parse(line);
    std::set<std::string> fields;
    for (auto field = object.begin(); field != object.end(); ++field) fields.insert(field.key());
    std::set<std::string> expected = {"event",        "keysRead", "mode", "cursor",
                                      "cursorHidden", "bells",    "rows", "attrs"};
    if (object.value("event", "") == "exit") expected.insert("status");
    EXPECT_EQ(fields, expected) << line.substr(0, 80);
  }
}

TEST_F(HostRunEnd, RunThatNeverWaitedLeavesItsScreenTextOnStandardOutput) {
  EXPECT_EXIT(PrintAndExit(), ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(ReadFile(outPath_), "Usage:  disk\xC3\xA9twin\n\n  /?   help\n");
  std::vector<ScreenEvent> events = ReadScreenLog(logPath_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "exit");
  EXPECT_EQ(events[0].status, 5);
  EXPECT_EQ(events[0].cursorRow, 3);
}

TEST_F(HostRunEnd, KeyWaitWithoutAnyInputIsRefused) {
  EXPECT_EXIT(WaitWithoutInput(), ::testing::ExitedWithCode(64), "disktwin: no keys");
}

}  // namespace
