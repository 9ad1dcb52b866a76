/*
 * Drives outside tools to make sample diskette images, look into them and start them, so that
 * tests can judge a backup by what independent programs see. Short commands run to their end
 * through images::RunTool, and their exit status and text come back as one CommandResult. The boot
 * helper instead starts qemu in the background and follows the text that the emulated PC sends to
 * its serial port. Callers make an image first, then hand its path to the checks.
 */
#include "support/sample_disk.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace sample_disk {

const std::vector<std::string> kMediaNames = {"1.44M", "720K", "1.2M", "360K"};

// The order matters, as ExpectBackupOf compares it with the backup's directory order. The sample
// also holds NOTES.TXT, which is left out here, so a backup that copied the whole diskette would
// fail the comparison.
const std::vector<std::string> kListed = {"DIAG.SYS", "DISKTWIN.DFN", "README.TXT", "EMPTY.DAT",
                                          "LARGE.DAT"};

// A different listing is recorded and the contents are still compared. A file that can't be read
// ends this function at once, though not the calling test, because ASSERT returns only from the
// function it stands in.
void ExpectBackupOf(const std::string& source, const std::string& backup) {
  EXPECT_EQ(images::ListRoot(backup), kListed);
  for (const std::string& name : kListed) {
    std::string original, copy;
    ASSERT_TRUE(images::GetFile(source, name, original)) << name;
    ASSERT_TRUE(images::GetFile(backup, name, copy)) << name;
    EXPECT_EQ(copy, original) << name;
  }
  EXPECT_TRUE(images::VolumeIsClean(backup));
}

namespace {

// The pointers lead into the strings of `args`, which must stay alive and unchanged while the
// result is in use. execvp finds the end of the list by the closing null.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Starts a command with standard input from /dev/null and both outputs on
// `outputFd` (or /dev/null when -1).
pid_t Spawn(const std::vector<std::string>& args, int outputFd) {
  // Built before the fork, so the child has nothing left to allocate before execvp.
  std::vector<char*> argv = Argv(args);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(outputFd >= 0 ? outputFd : null, 1);
    dup2(outputFd >= 0 ? outputFd : null, 2);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers inherited
    // from the test process, which would otherwise run or be flushed twice.
    _exit(127);
  }
  return pid;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& args) {
  images::ToolRun run = images::RunTool(args);
  return CommandResult{run.status, run.out + run.err};
}

bool MakeSample(const std::string& media, const std::string& image, bool fragmented) {
  std::vector<std::string> args = {MKSAMPLE_BINARY, "sample", media, image};
  if (fragmented) args.push_back("--fragmented");
  return RunCommand(args).status == 0;
}

bool MakeBlank(const std::string& media, const std::string& image) {
  return RunCommand({MKSAMPLE_BINARY, "blank", media, image}).status == 0;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// "-" sends the file to standard output. RunCommand appends standard error to it, so look at the
// status before taking `out` for the file's contents.
CommandResult ImageFile(const std::string& image, const std::string& name) {
  return RunCommand({"mcopy", "-n", "-i", image, "::" + name, "-"});
}

std::string BootUnderQemu(const std::string& image, const std::string& media) {
  // qemu picks the diskette format from the drive type: 3.5 in. media go in a
  // 1.44M drive, 5.25 in. media in a 1.2M drive.
  std::string driveType = (media == "1.44M" || media == "720K") ? "144" : "120";
  TempDir dir;
  std::string serial = dir.Path("com1.txt");
  // A diskette that does not boot makes the BIOS reboot, which ends qemu.
  pid_t pid = Spawn(
      {"qemu-system-i386", "-display", "none", "-no-reboot", "-monitor", "none", "-net", "none",
       "-serial", "file:" + serial, "-drive", "if=floppy,index=0,format=raw,file=" + image,
       "-global", "isa-fdc.fdtypeA=" + driveType, "-boot", "order=a,reboot-timeout=500"},
      -1);
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool exited = false;
  while (std::chrono::steady_clock::now() < giveUp) {
    std::ifstream in(serial, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // The halt line must be there to its end, and a boot error counts only once a newline follows
    // "Boot: ", so polling doesn't stop amid a message.
    bool halted = text.find("System halted.\r\n") != std::string::npos;
    std::size_t error = text.find("Boot: ");
    if (halted || (error != std::string::npos && text.find('\n', error) != std::string::npos))
      break;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // waitpid has now reaped qemu and its pid may be reused, so the kill below must be skipped.
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // Read afresh, since qemu may have written more between the last poll and its end. This happens
  // before `dir` goes out of scope.
  std::ifstream in(serial, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace sample_disk
