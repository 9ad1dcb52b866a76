// Host options: how the emulated PC is put together for one run.
#pragma once
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace pc::host {

enum class Adapter { kVga, kVgaMono, kEga, kCga, kHercules, kMda };

struct DisketteOption {
  std::string path;
  bool writeProtected = false;  // "ro:" before the path
};

// --backup MEDIA SOURCE DESTINATION: a Make Backup without a screen.
struct BatchBackup {
  std::string media;  // 1.44M, 720K, 1.2M or 360K
  DisketteOption source;
  DisketteOption destination;
};

struct Options {
  Adapter adapter = Adapter::kVga;
  std::optional<uint16_t> equipment;  // --equipment N: the whole equipment word
  uint16_t dosVersion = 0x0005;       // AX as DOS answers: AL major, AH minor
  std::optional<std::string> keys;    // --keys STRING
  std::optional<std::string> keysFile;
  std::string screenLog;
  bool logLastKey = false;   // --log-keys: each screen-log line also names the last key read
  bool logDiskWork = false;  // --log-disk: the screen also while the diskettes work
  std::vector<DisketteOption> driveA;  // queued diskettes, first one inserted
  std::vector<DisketteOption> driveB;
  std::vector<std::string> disketteFaults;  // --fail-diskette PLAN (repeatable)
  uint32_t failAllocation = 0;              // --fail-alloc N: the Nth large block fails
  bool verify = true;                       // --no-verify: a backup is not read back
  std::vector<std::string> programArgs;     // argv[0] first
  std::optional<BatchBackup> backup;
  bool quiet = false;  // --quiet: batch mode prints nothing but errors
};

// Exit statuses of the host.
constexpr int kExitUsage = 64;    // bad host option, no terminal and no key script
constexpr int kExitNoInput = 66;  // a diskette image that can't be used
constexpr int kExitKeysExhausted = 3;
constexpr int kExitBackupFailed = 1;  // batch mode: the backup ended with a failure box
constexpr int kExitCantCreate = 73;   // the screen log can't be written
constexpr int kExitTempFail = 75;     // an image another program holds for writing
constexpr int kExitHostQuit = 130;    // "Quit now" in the host menu

struct ParseResult {
  bool run = true;  // false: stop with `status`, printing `message`
  int status = 0;
  std::string message;  // for standard output when status is 0, else standard error
};

ParseResult ParseOptions(int argc, char** argv, Options& options);

const char* AdapterName(Adapter adapter);

}  // namespace pc::host
