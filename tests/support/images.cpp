/*
 * Runs outside disk tools as child processes and wraps them in calls that format, fill, check and
 * list diskette images. StartTool forks the child with its output on pipes, and RunTool drains
 * those pipes, enforces a time limit and reaps the child; the volume functions go through RunTool
 * and judge by its exit status. Beside them stand helpers for host files, repeatable test bytes, a
 * hash and temporary directories that remove themselves.
 */
#include "support/images.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace images {
namespace {

constexpr auto kKillAfter = std::chrono::seconds(60);

// The returned pointers point into `storage`, which must outlive them and stay unchanged. They are
// collected only after the last push_back, because growing the vector moves the strings.
std::vector<char*> Environment(std::vector<std::string>& storage) {
  storage.clear();
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "MTOOLSRC=", 9) != 0 && std::strncmp(*e, "MTOOLS_", 7) != 0)
      storage.push_back(*e);
  // No user configuration; geometry taken from the image itself.
  storage.push_back("MTOOLSRC=/dev/null");
  storage.push_back("MTOOLS_SKIP_CHECK=1");
  std::vector<char*> pointers;
  for (auto& entry : storage) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string Name(const std::string& dosName) {
  return "::" + dosName;
}

}  // namespace

// On success the caller owns both read ends and must reap the process; on failure `out` and `err`
// are left as they were. A program that can't be executed still counts as started and shows up as
// exit status 127.
pid_t StartTool(const std::vector<std::string>& argv, int& out, int& err) {
  int outPipe[2], errPipe[2];
  if (argv.empty() || pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return -1;
  }
  // Environment and arguments are built before the fork, so the child allocates no memory for them
  // between fork and exec.
  std::vector<std::string> envStorage;
  std::vector<char*> env = Environment(envStorage);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    // The pipe ends are close-on-exec, but the copies dup2 makes on 1 and 2 are not, so the tool
    // inherits just those.
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execvpe(argp[0], argp.data(), env.data());
    // _exit, not exit: the child must not flush the stdio buffers or run the exit handlers it
    // copied from the test process.
    _exit(127);
  }
  // While the parent held a write end open, its reads would never see end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return -1;
  }
  out = outPipe[0];
  err = errPipe[0];
  return pid;
}

ToolRun RunTool(const std::vector<std::string>& argv) {
  ToolRun run;
  int out = -1, err = -1;
  const pid_t pid = StartTool(argv, out, err);
  if (pid < 0) return run;
  // Both pipes are read until they close; a run that hangs is killed when its time is up.
  const auto deadline = std::chrono::steady_clock::now() + kKillAfter;
  bool killed = false;
  // Both pipes are watched at once: reading one to its end first could deadlock with a tool that
  // blocks on filling the other.
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    // After the kill there is no deadline left to keep, so poll waits without limit for the pipes
    // to close.
    if (poll(fds, 2, killed ? -1 : static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A pipe closed with nothing left in it may report POLLHUP without POLLIN; the read then
      // returns 0 and ends that stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[4096];
      ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished stream drops out while the other goes
        // on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  // A run killed at the deadline by SIGKILL (9) reports 137.
  if (WIFSIGNALED(status)) run.status = 128 + WTERMSIG(status);
  if (killed) run.err += "\n[killed: the run did not end within a minute]";
  return run;
}

bool MakeVolume(const std::string& path, uint32_t kilobytes, Formatter formatter) {
  // mkfs.fat -C won't write over an existing file, so an old image has to go first.
  unlink(path.c_str());
  std::string size = std::to_string(kilobytes);
  ToolRun run = formatter == Formatter::kMformat
                    ? RunTool({"mformat", "-C", "-f", size, "-i", path, "::"})
                    : RunTool({"mkfs.fat", "-C", path, size});
  if (run.status != 0)
    std::fprintf(stderr, "formatting %s failed: %s\n", path.c_str(), run.err.c_str());
  return run.status == 0;
}

// The data goes through a uniquely named host file, since mcopy copies from a path; that file is
// removed whether or not the copy succeeds.
bool PutFile(const std::string& image, const std::string& dosName, const std::string& data) {
  char hostPath[] = "/tmp/images-put-XXXXXX";
  int fd = mkstemp(hostPath);
  if (fd < 0) return false;
  close(fd);
  bool ok = WriteHostFile(hostPath, data);
  if (ok) {
    ToolRun run = RunTool({"mcopy", "-o", "-i", image, hostPath, Name(dosName)});
    if (run.status != 0) std::fprintf(stderr, "mcopy in failed: %s\n", run.err.c_str());
    ok = run.status == 0;
  }
  unlink(hostPath);
  return ok;
}

bool MakeDirectory(const std::string& image, const std::string& dosName) {
  return RunTool({"mmd", "-i", image, Name(dosName)}).status == 0;
}

// `data` is replaced even on failure, with whatever the tool printed before it ended.
bool GetFile(const std::string& image, const std::string& dosName, std::string& data,
             bool useMtype) {
  ToolRun run = useMtype ? RunTool({"mtype", "-i", image, Name(dosName)})
                         : RunTool({"mcopy", "-n", "-i", image, Name(dosName), "-"});
  data = run.out;
  return run.status == 0;
}

ToolRun CheckVolume(const std::string& image) {
  return RunTool({"fsck.fat", "-n", image});
}

testing::AssertionResult VolumeIsClean(const std::string& image) {
  const ToolRun run = CheckVolume(image);
  if (run.status == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "fsck.fat -n " << image << " ended with status " << run.status << ":\n"
         << run.out << run.err;
}

std::vector<std::string> ListRoot(const std::string& image) {
  std::vector<std::string> names;
  ToolRun run = RunTool({"mdir", "-b", "-i", image, "::"});
  if (run.status != 0) {
    ADD_FAILURE() << "mdir -b -i " << image << " :: ended with status " << run.status << ":\n"
                  << run.out << run.err;
    return names;
  }
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 3, "::/") == 0) line = line.substr(3);
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteHostFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

std::vector<std::string> KeptInputs(const std::string& directory) {
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (entry.is_regular_file() && entry.path().filename() != "README.md")
      inputs.push_back(entry.path().string());
  // Directory iteration has no defined order; sorting makes runs repeatable.
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// A xorshift generator giving the top byte of each state. The + 1 starts seed 0 at state 1, since
// a zero state would yield nothing but zeros; its next state is 270369, whose top byte is 0.
std::string Pattern(size_t length, uint32_t seed) {
  std::string bytes(length, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

uint64_t Hash(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  // Taking the bytes as unsigned keeps values from 80h up from being sign-extended into the upper
  // bits of the hash.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string TempParent() {
  const char* parent = std::getenv("TMPDIR");
  return parent != nullptr && *parent != '\0' ? parent : "/tmp";
}

TempDir::TempDir() : TempDir(TempParent()) {}

TempDir::TempDir(const std::string& parent) {
  // mkdtemp replaces the six X's in place, so `pattern` holds the real name afterwards.
  std::string pattern = parent + "/disktwin-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("can't make a temporary directory in " + parent + ": " +
                             std::strerror(errno));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace images
