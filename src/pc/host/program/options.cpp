/*
 * Reads the command line into Options and decides whether the run may start. ParseOptions walks
 * the arguments once, checking each value as it meets it, until the program's own arguments begin;
 * those are copied unread, and then the combinations of options that exclude each other are
 * refused. The first problem ends the parsing through Fail, so the caller must look at the
 * result's run flag before using Options, which may be partly filled by then.
 */
#include "pc/host/program/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/host/model/drives.h"
#include "pc/host/program/batch.h"

namespace pc::host {
namespace {

struct AdapterNameEntry {
  const char* name;
  Adapter adapter;
};

// Read in both directions: ParseOptions goes from name to adapter, AdapterName from adapter to
// name. A new name must also be added to the usage text and to the "unknown adapter" message,
// which spell the list out.
constexpr AdapterNameEntry kAdapterNames[] = {
    {"vga", Adapter::kVga}, {"vga-mono", Adapter::kVgaMono},  {"ega", Adapter::kEga},
    {"cga", Adapter::kCga}, {"hercules", Adapter::kHercules}, {"mda", Adapter::kMda},
};

const char kUsage[] =
    "usage: disktwin [host options] [--] [program arguments]\n"
    "       disktwin [host options] --backup MEDIA SOURCE DESTINATION\n"
    "\n"
    "Runs DISKTWIN on an emulated PC.\n"
    "\n"
    "host options:\n"
    "  -a, --drive-a IMAGE   put a diskette in drive A: (repeat to queue more;\n"
    "                        ro:IMAGE write-protects it)\n"
    "  -b, --drive-b IMAGE   the same for drive B:\n"
    "  --adapter NAME        vga (default), vga-mono, ega, cga, hercules, mda\n"
    "  --equipment N         the BIOS equipment word (decimal, or hex with 0x); its\n"
    "                        bits 4-5 choose the colour scheme (3: monochrome) and\n"
    "                        the video mode Exit to OS sets\n"
    "  --dos-version X.Y     what DOS answers to the version query (default 5.0);\n"
    "                        0xAAAA makes it answer AAAAh\n"
    "  --keys STRING         run headless, typing these keys\n"
    "  --keys-file FILE      run headless, typing the keys in FILE\n"
    "  --screen-log FILE     write the screen as JSON lines at every key wait and\n"
    "                        at exit\n"
    "  --log-keys            also give in each screen-log line the last key read\n"
    "                        (\"lastKey\": its BIOS scan code and character in hex)\n"
    "  --log-disk            also write the screen at the first diskette transfer\n"
    "                        after it changed (event \"disk\")\n"
    "  --fail-diskette PLAN  make diskette transfers fail, PLAN being\n"
    "                        DRIVE:OP:NTH:STATUS[:TIMES]: on drive a or b, of OP\n"
    "                        read, write or any, each try counting, the NTH\n"
    "                        transfer (from 1) and the TIMES-1 after it (TIMES 1\n"
    "                        if left out) end with the BIOS status STATUS (hex);\n"
    "                        e.g. b:write:1:03:5 fails all five tries of the\n"
    "                        first write on B:. For a write, STATUS lost, changed\n"
    "                        or unreadable: the write reports success, but the\n"
    "                        sectors keep their old bytes, get one byte changed,\n"
    "                        or read back with a CRC error\n"
    "  --no-verify           don't read the backup back before calling it a success\n"
    "  --fail-alloc N        the Nth large memory block (from 1) can't be taken\n"
    "  --backup MEDIA SOURCE DESTINATION\n"
    "                        batch mode: make a backup of SOURCE on DESTINATION\n"
    "                        for MEDIA (1.44M, 720K, 1.2M or 360K) without a\n"
    "                        screen; a missing DESTINATION image is created, the\n"
    "                        SOURCE is only read\n"
    "  --quiet               batch mode: print nothing but errors\n"
    "  --help, --version     about the host\n"
    "  --                    end of host options\n"
    "\n"
    "program arguments: /? or /Help shows the program's usage text.\n"
    "\n"
    "In a terminal the program runs full screen; F12 opens the host menu (swap a\n"
    "diskette, quit now). Without --keys or --keys-file a terminal is needed.\n"
    "\n"
    "Exit status: the program's own (0, or 1 when it refuses to run), 3 when the key\n"
    "script is used up, 64 for a bad host option, one diskette given twice or no\n"
    "terminal to run in, 66 for a diskette image or key file that can't be used, 73\n"
    "when the screen log can't be written, 75 when another run holds an image for\n"
    "writing, 130 after \"Quit now\" in the host menu. Batch mode: 0 when the\n"
    "backup was made, 1 when it ended with a failure box, 128 + N when signal N\n"
    "stopped it.\n";

// The result carries the usage exit status, which makes main print the message on standard error
// and leave with that status.
ParseResult Fail(const std::string& text) {
  ParseResult result;
  result.run = false;
  result.status = kExitUsage;
  result.message = "disktwin: " + text + "\nTry 'disktwin --help'.\n";
  return result;
}

// Decimal, or hexadecimal after "0x" (a leading zero does not make it octal).
bool ParseNumber(const char* text, unsigned long limit, unsigned long& value) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  // strtoul would skip leading blanks and accept a sign, so the first character is tested
  // beforehand. This also refuses an empty text and a bare "0x". A hex letter in a decimal number
  // passes here, but strtoul then stops at it and the test of *end fails.
  if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;  // no blank, no sign
  // strtoul reports overflow through errno and doesn't clear it on success, so an old value would
  // make a good number fail. The limit alone isn't enough: where unsigned long has 32 bits, an
  // overflow returns FFFFFFFFh, which is within the limit --fail-alloc passes.
  errno = 0;
  char* end = nullptr;
  value = std::strtoul(text, &end, base);
  // The whole text must be used up, so "12k" is refused.
  return *end == '\0' && errno == 0 && value <= limit;
}

// "X.Y" (major, minor) or a raw AX value with 0x.
bool ParseDosVersion(const char* text, uint16_t& ax) {
  unsigned long value = 0;
  if (std::strncmp(text, "0x", 2) == 0 || std::strncmp(text, "0X", 2) == 0) {
    if (!ParseNumber(text, 0xFFFF, value)) return false;
    ax = static_cast<uint16_t>(value);
    return true;
  }
  // Splits at the first dot. "5.0.1" leaves "0.1" as the minor part and "5." leaves nothing;
  // ParseNumber refuses both.
  const char* dot = std::strchr(text, '.');
  if (dot == nullptr) return false;
  std::string major(text, dot);
  unsigned long majorValue = 0, minorValue = 0;
  if (!ParseNumber(major.c_str(), 255, majorValue) || !ParseNumber(dot + 1, 255, minorValue))
    return false;
  // Major goes in the low byte and minor in the high byte, as DOS returns them in AL and AH. The
  // minor part is a plain number and not a decimal fraction: "3.30" gives 30 = 1Eh, so ax is
  // 1E03h.
  ax = static_cast<uint16_t>((minorValue << 8) | majorValue);
  return true;
}

// "ro:disk.img" gives the path "disk.img" with write protection on. A bare "ro:" gives an empty
// path, which the callers test for after the call.
DisketteOption ParseDiskette(const std::string& text) {
  DisketteOption option;
  if (text.compare(0, 3, "ro:") == 0) {
    option.writeProtected = true;
    option.path = text.substr(3);
  } else {
    option.path = text;
  }
  return option;
}

}  // namespace

const char* AdapterName(Adapter adapter) {
  for (const auto& entry : kAdapterNames)
    if (entry.adapter == adapter) return entry.name;
  return "?";
}

// Expects a fresh Options: programArgs is cleared here, but the drive queues and the list of
// faults are appended to, and a backup already set counts as a second --backup.
ParseResult ParseOptions(int argc, char** argv, Options& options) {
  options.programArgs.clear();
  // Entry 0 is the program's name, as in argv, so programArgs holds at least one entry and a size
  // above 1 means that real arguments were given.
  options.programArgs.push_back(argc > 0 ? argv[0] : "disktwin");
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      // Steps over "--" itself, so that the program doesn't receive it as an argument.
      ++i;
      break;
    }
    // A lone "-" or a word such as "/?" ends the host options for good: in "-a x.img /? -b", the
    // "-b" goes to the program.
    if (arg.size() < 2 || arg[0] != '-') break;  // the program's own arguments begin

    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (arg.compare(0, 2, "--") == 0) {
      // Splits at the first '=', so the value may contain more of them: "--keys=a=b" gives the
      // name "--keys" and the value "a=b". Short options aren't split, and "-a=x" is refused as
      // unknown.
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
    }
    // Gives the option's value, from behind the '=' or else from the next argument. Taking the
    // next one advances i, so the loop doesn't read it again as an option; it is taken even when
    // it begins with '-'. Call it once for each value, since a second call would take another
    // argument or repeat the inline one.
    auto value = [&](std::string& out) -> bool {
      if (inlineValue) {
        out = *inlineValue;
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };

    std::string v;
    // Answers at once, so mistakes later on the command line go unreported, while one before it
    // has already ended the parsing.
    if (name == "--help") {
      ParseResult result;
      result.run = false;
      result.message = kUsage;
      return result;
    } else if (name == "--version") {
      ParseResult result;
      result.run = false;
      result.message = "disktwin " DISKTWIN_VERSION " (emulated PC host)\n";
      return result;
    } else if (name == "-a" || name == "--drive-a" || name == "-b" || name == "--drive-b") {
      if (!value(v) || v.empty()) return Fail("option " + name + " needs an image path");
      auto& queue = (name == "-a" || name == "--drive-a") ? options.driveA : options.driveB;
      // Repeated options keep their order, which makes this the queue of diskettes for the drive.
      queue.push_back(ParseDiskette(v));
      // "ro:" alone isn't empty and so passes the first test; the path is empty once the prefix is
      // gone.
      if (queue.back().path.empty())
        return Fail("option " + name + " needs an image path after ro:");
    } else if (name == "--fail-diskette") {
      DisketteFault fault;
      std::string error;
      if (!value(v)) return Fail("option --fail-diskette needs DRIVE:OP:NTH:STATUS[:TIMES]");
      // Parsed here to refuse a bad plan early. What is stored is the text, not the parsed fault.
      if (!ParseDisketteFault(v, fault, error)) return Fail(error);
      options.disketteFaults.push_back(v);
    } else if (name == "--fail-alloc") {
      unsigned long number = 0;
      // ParseNumber has an upper limit but no lower one, so 0 is refused separately.
      if (!value(v) || !ParseNumber(v.c_str(), 0xFFFFFFFF, number) || number == 0)
        return Fail("option --fail-alloc needs a number from 1");
      options.failAllocation = static_cast<uint32_t>(number);
    } else if (name == "--adapter") {
      if (!value(v)) return Fail("option --adapter needs a name");
      bool found = false;
      for (const auto& entry : kAdapterNames) {
        if (v == entry.name) {
          options.adapter = entry.adapter;
          found = true;
        }
      }
      if (!found)
        return Fail("unknown adapter '" + v + "' (vga, vga-mono, ega, cga, hercules, mda)");
    } else if (name == "--equipment") {
      unsigned long number = 0;
      if (!value(v) || !ParseNumber(v.c_str(), 0xFFFF, number))
        return Fail("option --equipment needs a number from 0 to 65535");
      options.equipment = static_cast<uint16_t>(number);
    } else if (name == "--dos-version") {
      uint16_t ax = 0;
      if (!value(v) || !ParseDosVersion(v.c_str(), ax))
        return Fail("option --dos-version needs X.Y or a value such as 0xAAAA");
      options.dosVersion = ax;
    } else if (name == "--keys") {
      if (!value(v)) return Fail("option --keys needs a key string");
      // An empty string counts as given too, and main then still chooses the headless front end.
      options.keys = v;
    } else if (name == "--keys-file") {
      if (!value(v)) return Fail("option --keys-file needs a file");
      options.keysFile = v;
    } else if (name == "--screen-log") {
      if (!value(v) || v.empty()) return Fail("option --screen-log needs a file");
      options.screenLog = v;
    } else if (name == "--no-verify") {
      options.verify = false;
    } else if (name == "--log-disk") {
      options.logDiskWork = true;
    } else if (name == "--log-keys") {
      options.logLastKey = true;
    } else if (name == "--backup") {
      if (options.backup) return Fail("give --backup once: one run makes one backup");
      // Three values: an inline one (--backup=MEDIA) stands for the first.
      BatchBackup backup;
      std::string source, destination;
      // In "--backup 720K a.img b.img", value() leaves i on "720K"; with "--backup=720K", i stays
      // on the option itself. Either way, SOURCE and DESTINATION must be the two arguments after
      // i.
      if (!value(backup.media) || i + 2 >= argc)
        return Fail("option --backup needs MEDIA SOURCE DESTINATION");
      source = argv[++i];
      destination = argv[++i];
      if (FindBatchMedia(backup.media) == nullptr)
        return Fail("unknown media '" + backup.media + "' (1.44M, 720K, 1.2M, 360K)");
      // Both paths accept the "ro:" prefix, as the drive options do.
      backup.source = ParseDiskette(source);
      backup.destination = ParseDiskette(destination);
      if (backup.source.path.empty() || backup.destination.path.empty())
        return Fail("option --backup needs an image path for SOURCE and DESTINATION");
      options.backup = backup;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else {
      return Fail("unknown host option '" + arg + "'");
    }
  }
  // Copies the rest unread, starting where the loop stopped; when host options filled the whole
  // line, there is nothing to copy.
  for (; i < argc; ++i) options.programArgs.push_back(argv[i]);
  // Combinations are tested after the loop because the options may come in any order: "--quiet"
  // before "--backup" is as good as after it.
  if (options.keys && options.keysFile) return Fail("give --keys or --keys-file, not both");
  if (options.backup) {
    if (options.keys || options.keysFile)
      return Fail("--backup types its own keys; give no --keys or --keys-file");
    if (!options.driveA.empty() || !options.driveB.empty())
      return Fail("--backup puts SOURCE and DESTINATION in the drives; give no -a or -b");
    if (options.programArgs.size() > 1)
      return Fail("--backup takes no program arguments, but '" + options.programArgs[1] +
                  "' was given");
  } else if (options.quiet) {
    return Fail("--quiet is for --backup");
  }
  return ParseResult{};
}

}  // namespace pc::host
