// The host program: builds the emulated PC for the options and runs DISKTWIN on it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/host/model/dos/dos_state.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/front_end.h"
#include "pc/host/model/machine.h"
#include "pc/host/program/batch.h"
#include "pc/host/program/host_system.h"
#include "pc/host/program/options.h"
#include "shell/shell.h"

namespace {

using pc::host::Options;

// The whole key file; false (errno saying why) when it can't be opened or a read fails, as
// for a directory.
bool ReadKeysFile(const std::string& path, std::string& keys) {
  std::FILE* file = pc::host::OpenNamedFile(path, "rb");
  if (file == nullptr) return false;
  keys.clear();
  char buffer[4096];
  size_t got = 0;
  errno = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) keys.append(buffer, got);
  const bool read = std::ferror(file) == 0;
  const int readError = errno;
  std::fclose(file);
  errno = readError != 0 ? readError : EIO;
  return read;
}

[[noreturn]] void Refuse(int status, const std::string& message) {
  pc::host::WriteText(stderr, message + "\n");
  std::exit(status);
}

// The one place where the front end is chosen: batch mode has its own, a key script runs headless,
// a terminal on both standard input and output runs full screen, anything else has no keys to give.
std::unique_ptr<pc::host::FrontEnd> ChooseFrontEnd(const Options& options) {
  if (options.backup) return pc::host::MakeBatchFrontEnd(options);
  if (options.keys || options.keysFile) return pc::host::MakeHeadlessFrontEnd();
  if (pc::host::HasTerminal()) return pc::host::MakeTerminalFrontEnd();
  return pc::host::MakeNoInputFrontEnd(
      "disktwin: no terminal to read keys from; give them with --keys or --keys-file");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A file that outgrows the file size limit (a screen log, say) fails to be written, as on a
  // full disk, and the run ends as it does then.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::vector<std::string> arguments = pc::host::ProgramArguments(argc, argv);
  std::vector<char*> argp;
  for (std::string& argument : arguments) argp.push_back(argument.data());
  argp.push_back(nullptr);
  Options options;
  pc::host::ParseResult parsed =
      pc::host::ParseOptions(static_cast<int>(arguments.size()), argp.data(), options);
  if (!parsed.run) {
    pc::host::WriteText(parsed.status == 0 ? stdout : stderr, parsed.message);
    return parsed.status;
  }

  std::string keys;
  if (options.keys) keys = *options.keys;
  if (options.keysFile && !ReadKeysFile(*options.keysFile, keys))
    Refuse(pc::host::kExitNoInput,
           "disktwin: can't read the key file " + *options.keysFile + ": " + std::strerror(errno));

  if (options.backup) {
    int status = 0;
    std::string refusal;
    if (!pc::host::PrepareBatchBackup(options, keys, status, refusal)) Refuse(status, refusal);
  }

  // Before the key script is read: it may swap diskettes.
  std::string refusal;
  int refusalStatus = pc::host::kExitNoInput;
  if (!pc::host::SetUpDrives(options, refusal, &refusalStatus)) {
    pc::host::DiscardBatchDestination();
    Refuse(refusalStatus, refusal);
  }

  pc::host::InitMachine(options);
  // The clock of the emulated DOS, as reproducible builds set theirs: the files of a backup
  // made twice then come out the same to the byte.
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch != nullptr && *epoch != '\0')
    pc::host::dos::SetDosClock(static_cast<time_t>(std::strtoll(epoch, nullptr, 10)));
  std::string error;
  if (!pc::host::QueueKeyScript(keys, error)) Refuse(pc::host::kExitUsage, "disktwin: " + error);
  pc::host::UseFrontEnd(ChooseFrontEnd(options));

  std::vector<char*> programArgv;
  for (std::string& arg : options.programArgs) programArgv.push_back(arg.data());
  programArgv.push_back(nullptr);
  DisktwinMain(static_cast<int>(options.programArgs.size()), programArgv.data());
}
