// Batch mode at the edges of the host's files, as a script meets them on Linux: two runs onto
// one destination, signals and a closed pipe in the middle of a run, special files named as
// images, a screen log that fills up, and a store that lies about what it holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/model/cp437.h"
#include "support/images.h"
#include "support/program.h"
#include "support/sample_disk.h"

namespace {

using images::ReadHostFile;
using images::TempDir;
using sample_disk::ExpectBackupOf;

// Where a test can't run (no root, no FUSE): skipped on a developer's machine, a failure in CI,
// which must run it.
#define UNAVAILABLE(reason)                                                        \
  do {                                                                             \
    const std::string why = (reason);                                              \
    if (std::getenv("CI") != nullptr) FAIL() << why << " (CI must run this test)"; \
    GTEST_SKIP() << why;                                                           \
  } while (0)

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// True when a row of the screen holds the text.
bool Shows(const ScreenEvent& screen, const std::string& text) {
  for (const std::u32string& row : screen.rows) {
    std::string utf8;
    for (char32_t glyph : row) pc::host::AppendUtf8(utf8, glyph);
    if (utf8.find(text) != std::string::npos) return true;
  }
  return false;
}

images::ToolRun Batch(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {DISKTWIN_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return images::RunTool(argv);
}

// Two runs at once onto one destination: the one that has it holds it from before its program
// starts until it ends, and the other is refused at once, before anything is written; the first
// one's backup stands, whether it made the destination or found it there.
TEST(BatchBackupLocks, ASecondRunOntoTheSameDestinationIsRefused) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "an existing destination" : "a destination the first run makes");
    TempDir dir;
    const std::string source = dir.Path("source.img"), other = dir.Path("other.img");
    const std::string destination = dir.Path("backup.img");
    ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
    ASSERT_TRUE(sample_disk::MakeSample("1.2M", other));
    if (existing) {
      ASSERT_TRUE(sample_disk::MakeBlank("1.44M", destination));
    }
    HeldRun first({"--backup", "1.44M", source, destination});
    // Held at its second screen, long before it writes a byte: it holds the destination from
    // before its program starts.
    ASSERT_TRUE(first.RunUntil([](const ScreenEvent&) { return true; }));
    const images::ToolRun second = Batch({"--backup", "1.44M", other, destination});
    EXPECT_EQ(second.status, 75) << second.err;
    EXPECT_NE(second.err.find("'" + destination + "' for drive B: is in use"), std::string::npos)
        << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_TRUE(Exists(destination)) << "the second run removed the first one's destination";

    const ProgramRun made = first.Finish();
    EXPECT_EQ(made.status, 0) << made.err;
    ExpectBackupOf(source, destination);
    // Held only while it is open: once the first run is done, the next one may have it.
    const images::ToolRun next = Batch({"--quiet", "--backup", "1.44M", other, destination});
    EXPECT_EQ(next.status, 0) << next.err;
  }
}

// A run that made its destination and fails removes it only while its name is still that file:
// a file put in its place meanwhile stays, and so does the one it made, under its new name.
TEST(BatchBackupLocks, TheCleanUpRemovesOnlyTheFileTheRunMade) {
  TempDir dir;
  const std::string source = dir.Path("source.img"), destination = dir.Path("backup.img");
  const std::string moved = dir.Path("moved.img");
  ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
  ASSERT_EQ(images::RunTool({"mdel", "-i", source, "::LARGE.DAT"}).status, 0);
  HeldRun run({"--backup", "1.44M", source, destination});
  ASSERT_TRUE(run.RunUntil([](const ScreenEvent&) { return true; }));
  ASSERT_EQ(rename(destination.c_str(), moved.c_str()), 0);
  ASSERT_TRUE(images::WriteHostFile(destination, "another file"));
  const ProgramRun failed = run.Finish();
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_EQ(failed.err, "A:LARGE.DAT file not found\nUnable to make backup\n");
  EXPECT_EQ(ReadHostFile(destination), "another file");
  EXPECT_EQ(ReadHostFile(moved).size(), 1474560u);
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT in the middle of the writing end the run at its next
// step with 128 + the signal's number: a destination it made is removed, one it found there is
// said to have lost its old contents; the source is as it was.
TEST(BatchBackupSignals, EachSignalEndsTheRunCleanly) {
  const std::pair<int, const char*> kSignals[] = {
      {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [number, name] : kSignals) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(name) + (existing ? " over an existing destination" : ""));
      TempDir dir;
      const std::string source = dir.Path("source.img"), destination = dir.Path("backup.img");
      ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
      if (existing) {
        ASSERT_TRUE(sample_disk::MakeBlank("1.44M", destination));
      }
      const std::string original = ReadHostFile(source);
      HeldRun run({"--log-disk", "--backup", "1.44M", source, destination});
      ASSERT_TRUE(run.RunUntil(
          [](const ScreenEvent& screen) { return Shows(screen, "Writing B:DIAG.SYS"); }));
      ASSERT_EQ(kill(run.pid(), number), 0);
      const ProgramRun ended = run.Finish();
      EXPECT_EQ(ended.status, 128 + number) << ended.err;
      EXPECT_EQ(ended.out.find("successfully"), std::string::npos) << ended.out;
      EXPECT_NE(ended.err.find(std::string("stopped by ") + name), std::string::npos) << ended.err;
      if (existing) {
        EXPECT_TRUE(Exists(destination));
        EXPECT_NE(ended.err.find("'" + destination +
                                 "' was partly rewritten and no longer holds "
                                 "its old contents"),
                  std::string::npos)
            << ended.err;
      } else {
        EXPECT_FALSE(Exists(destination)) << "the destination the run made is left behind";
        EXPECT_NE(ended.err.find("'" + destination + "' made for it is removed"), std::string::npos)
            << ended.err;
      }
      EXPECT_TRUE(ReadHostFile(source) == original) << "the source was written";
    }
  }
}

// Standard output closed by its reader (disktwin --backup ... | head -1): the next progress
// line ends the run as SIGPIPE would, early or in the middle, and what the run made is removed.
TEST(BatchBackupSignals, AClosedPipeEndsTheRunCleanly) {
  for (const bool early : {true, false}) {
    SCOPED_TRACE(early ? "closed before the first line" : "closed while the source is read");
    TempDir dir;
    const std::string source = dir.Path("source.img"), destination = dir.Path("backup.img");
    ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
    HeldRun run({"--backup", "1.44M", source, destination});
    if (!early) {
      ASSERT_TRUE(run.RunUntil([](const ScreenEvent& screen) {
        return Shows(screen, "Insert the Veltrana disk to be");
      }));
    }
    run.CloseOutput();
    const ProgramRun ended = run.Finish();
    EXPECT_EQ(ended.status, 128 + SIGPIPE) << ended.err;
    EXPECT_NE(ended.err.find("stopped by a closed standard output"), std::string::npos)
        << ended.err;
    EXPECT_FALSE(Exists(destination)) << "the destination the run made is left behind";
  }
}

// A FIFO, a socket or a character device named as an image is refused at once, without
// waiting for a writer or a reader: a run that blocked would be killed after a minute.
TEST(BatchBackupSpecialFiles, AreRefusedWithoutWaiting) {
  TempDir dir;
  const std::string sample = dir.Path("sample.img"), fifo = dir.Path("fifo.img");
  const std::string socketPath = dir.Path("socket.img");
  ASSERT_TRUE(sample_disk::MakeSample("1.44M", sample));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string original = ReadHostFile(sample);
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {{"--backup", "1.44M", fifo, dir.Path("out.img")}, "'" + fifo + "' for drive A: is a FIFO"},
      {{"--backup", "1.44M", sample, fifo}, "'" + fifo + "' for drive B: is a FIFO"},
      {{"--backup", "1.44M", sample, "ro:" + fifo}, "is a FIFO"},
      {{"--backup", "1.44M", sample, socketPath}, "is a socket"},
      {{"--backup", "1.44M", sample, "/dev/null"}, "'/dev/null' for drive B: is a character"},
      {{"--keys", "QE", "-a", sample, "-b", fifo}, "is a FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const images::ToolRun run = Batch(c.args);
    EXPECT_EQ(run.status, 66) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(dir.Path("out.img")));
  }
  close(listener);
  EXPECT_TRUE(ReadHostFile(sample) == original);
}

// A screen log that can't be written while the diskettes work (--log-disk) ends the run with 73
// as any failed log write does: here the file size limit (ulimit -f) stops it at the first line
// logged while the source is read, before the destination is touched.
TEST(BatchBackupLogs, ALogThatFillsUpWhileTheDiskettesWorkEndsTheRun) {
  TempDir dir;
  const std::string source = dir.Path("source.img"), destination = dir.Path("backup.img");
  const std::string log = dir.Path("screens.jsonl");
  ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
  ASSERT_TRUE(sample_disk::MakeBlank("1.44M", destination));
  const std::string blank = ReadHostFile(destination);
  // Where the first "disk" line of a whole run ends: the limit stops that line.
  ASSERT_EQ(Batch({"--quiet", "--log-disk", "--screen-log", log, "--backup", "1.44M", source,
                   dir.Path("reference.img")})
                .status,
            0);
  const std::string whole = ReadHostFile(log);
  const size_t disk = whole.find("{\"event\":\"disk\"");
  ASSERT_NE(disk, std::string::npos) << "no disk line in the log";
  const size_t limit = whole.find('\n', disk);
  ASSERT_NE(limit, std::string::npos);

  const images::ToolRun run =
      images::RunTool({"prlimit", "--fsize=" + std::to_string(limit), DISKTWIN_BINARY, "--log-disk",
                       "--screen-log", log, "--backup", "1.44M", source, destination});
  EXPECT_EQ(run.status, 73) << run.err;
  EXPECT_NE(run.err.find("can't write the screen log " + log), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("successfully"), std::string::npos) << run.out;
  EXPECT_TRUE(ReadHostFile(destination) == blank) << "the destination was written";
}

// --- The lying store --------------------------------------------------------------------

// A 1.44M diskette's root directory is sector 19 (one boot sector, two FATs of nine sectors),
// and the sample's first listed file, DIAG.SYS, has its entry first there and its first
// cluster in sector 33, the first of the data area.
constexpr int kFirstEntry = 19 * 512;
constexpr int kFirstDataSector = 33;

// The lying store mounted over a blank 1.44M image in `dir`; unmounted when it goes.
class LyingStore {
 public:
  LyingStore(const TempDir& dir, const std::vector<std::string>& lies)
      : mount_(dir.Path("store")), backing_(dir.Path("backing.img")) {
#ifndef LYING_STORE_BINARY
    (void)lies;
    unavailable_ = "the lying store was not built (Debian: fuse3 libfuse3-dev pkg-config)";
#else
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      unavailable_ = "/dev/fuse can't be opened";
      return;
    }
    if (mkdir(mount_.c_str(), 0755) != 0 || !sample_disk::MakeBlank("1.44M", backing_)) {
      unavailable_ = "can't make the store's mount point and image";
      return;
    }
    std::vector<std::string> argv = {LYING_STORE_BINARY, mount_, backing_, "-f"};
    argv.insert(argv.end(), lies.begin(), lies.end());
    pid_ = images::StartTool(argv, out_, err_);
    // Mounted once its file is there (or never: it ends, saying why).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct stat info;
    while (stat(Image().c_str(), &info) != 0 || info.st_size != 1474560) {
      if (pid_ < 0 || waitpid(pid_, nullptr, WNOHANG) != 0 ||
          std::chrono::steady_clock::now() > deadline) {
        pid_ = -1;
        unavailable_ = "the lying store could not be mounted: " + Finish();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
#endif
  }
  ~LyingStore() {
    Unmount();
  }

  const std::string& unavailable() const {
    return unavailable_;
  }
  std::string Image() const {
    return mount_ + "/disk.img";
  }
  const std::string& backing() const {
    return backing_;
  }

  // Unmounts it; what it said on standard error.
  std::string Unmount() {
    if (pid_ < 0) return said_;
    images::RunTool({"fusermount3", "-u", mount_});
    return Finish();
  }

 private:
  std::string Finish() {
    std::string text;
    for (int fd : {out_, err_}) {
      char chunk[4096];
      ssize_t got;
      while (fd >= 0 && (got = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
      if (fd >= 0) close(fd);
    }
    out_ = err_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    said_ += text;
    return said_;
  }

  std::string mount_, backing_, unavailable_, said_;
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

struct LieCase {
  const char* name;
  std::vector<std::string> lies;
  std::vector<std::string> options;  // host options before --backup
  const char* boxText;               // on standard error; "" for the success box
};

// What the store shows is what the read-back sees: every lie about the backup ends the run
// with a failure box and status 1, a failed flush too (without the read-back, status 1 after
// the success box); a stale first read of a sector, read once more, gives a good backup its
// success box.
TEST(BatchBackupLyingStore, NoSuccessOverALie) {
  const std::string fileNotVerified =
      "B:DIAG.SYS file can not be verified\nUnable to make backup\n";
  auto patch = [](int offset, int value) {
    return std::vector<std::string>{"--patch",
                                    std::to_string(offset) + "=" + std::to_string(value)};
  };
  const LieCase cases[] = {
      {"hidden", patch(kFirstEntry + 11, 0x22), {}, fileNotVerified.c_str()},
      {"read-only", patch(kFirstEntry + 11, 0x21), {}, fileNotVerified.c_str()},
      {"system", patch(kFirstEntry + 11, 0x24), {}, fileNotVerified.c_str()},
      {"the reserved byte", patch(kFirstEntry + 12, 0x08), {}, fileNotVerified.c_str()},
      {"the high cluster word", patch(kFirstEntry + 21, 0x01), {}, fileNotVerified.c_str()},
      {"a flush that fails", {"--fail-fsync"}, {}, nullptr},
      {"a flush that fails, no read-back", {"--fail-fsync"}, {"--no-verify"}, nullptr},
      {"a stale first read", {"--stale", std::to_string(kFirstDataSector)}, {}, ""},
  };
  for (const LieCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = dir.Path("source.img");
    ASSERT_TRUE(sample_disk::MakeSample("1.44M", source));
    LyingStore store(dir, c.lies);
    if (!store.unavailable().empty()) UNAVAILABLE(store.unavailable());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--backup", "1.44M", source, store.Image()});
    const images::ToolRun run = Batch(args);
    const std::string said = store.Unmount();
    if (c.boxText != nullptr && *c.boxText == '\0') {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(said.find("stale read of sector"), std::string::npos) << "no stale read served";
      ExpectBackupOf(source, store.backing());
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    // Without the read-back the success box says only that every write was reported done.
    if (c.options.empty()) {
      EXPECT_EQ(run.out.find("successfully"), std::string::npos) << run.out;
    }
    if (c.boxText != nullptr) {
      EXPECT_EQ(run.err, c.boxText);
    } else {
      EXPECT_NE(run.err.find("'" + store.Image() +
                             "' may not all be on it: the host could "
                             "not flush it"),
                std::string::npos)
          << run.err;
    }
  }
}

}  // namespace
