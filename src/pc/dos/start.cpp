// What runs between the start-up in start.S and the system: the program's memory shrunk to
// what it uses, the block of its far buffers taken, the Ctrl-Break and critical-error handlers put
// in, and the command line made into the argument vector.
#include "pc/dos/interrupt.h"
#include "pc/memory.h"
#include "shell/shell.h"

// From the linker script: the paragraphs from the program segment's start to the stack's top.
extern "C" char __program_paragraphs[];
// In start.S.
extern "C" void BreakHandler();
extern "C" void CriticalErrorHandler();
// "Not enough memory to run DISKTWIN.", and the end.
extern "C" [[noreturn]] void RefuseForMemory();

namespace {

using pc::dos::CpuRegisters;
using pc::dos::ProgramRegisters;

constexpr uint16_t kCommandTail = 0x80;  // PSP: length byte, the text, a carriage return
constexpr uint16_t kEnvironment = 0x2C;  // PSP: segment of the environment
constexpr int kMaximumArguments = 64;    // a tail of 127 characters has at most 64 words
constexpr int kProgramPathSize = 80;
constexpr uint8_t kBreakVector = 0x23;
constexpr uint8_t kCriticalErrorVector = 0x24;

char commandTail[128];
char programPath[kProgramPathSize] = "DISKTWIN.COM";
char* arguments[kMaximumArguments + 2];

// Function 4Ah: the program keeps only its code, data and stack; the rest of conventional
// memory is DOS's to give out as large blocks.
void ShrinkProgramMemory() {
  CpuRegisters regs = ProgramRegisters(0x4A00);
  regs.bx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__program_paragraphs));
  Interrupt21(&regs);
}

void SetVector(uint8_t vector, void (*handler)()) {
  CpuRegisters regs = ProgramRegisters(pc::MakeWord(0x25, vector));
  regs.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
  Interrupt21(&regs);
}

// DOS 3 and later put the program's path after the environment: its strings "NAME=value",
// the empty string that ends them, and a word count.
void FindProgramPath() {
  constexpr uint16_t kLimit = 0x8000;  // an environment has at most 32 KB
  const uint16_t environment = pc::ReadMemoryWord(pc::dos::ProgramSegment(), kEnvironment);
  if (environment == 0) return;
  uint16_t at = 0;
  while (at < kLimit && pc::ReadMemoryByte(environment, at) != 0) {
    while (at < kLimit && pc::ReadMemoryByte(environment, at) != 0) ++at;
    ++at;
  }
  if (at >= kLimit || pc::ReadMemoryWord(environment, static_cast<uint16_t>(at + 1)) == 0) return;
  at = static_cast<uint16_t>(at + 3);
  int length = 0;
  for (uint8_t ch; length < kProgramPathSize - 1 && (ch = pc::ReadMemoryByte(environment, at)) != 0;
       ++at)
    programPath[length++] = static_cast<char>(ch);
  if (length > 0) programPath[length] = '\0';
}

// The words of the command tail, split at blanks and tabs.
int SplitCommandTail() {
  const uint16_t psp = pc::dos::ProgramSegment();
  const int length = pc::ReadMemoryByte(psp, kCommandTail) & 0x7F;
  int argc = 0;
  arguments[argc++] = programPath;
  int out = 0;
  bool inWord = false;
  for (int i = 0; i < length; ++i) {
    const char ch =
        static_cast<char>(pc::ReadMemoryByte(psp, static_cast<uint16_t>(kCommandTail + 1 + i)));
    if (ch == '\r') break;
    if (ch == ' ' || ch == '\t') {
      if (inWord) commandTail[out++] = '\0';
      inWord = false;
      continue;
    }
    if (!inWord) {
      if (argc > kMaximumArguments) break;
      arguments[argc++] = &commandTail[out];
      inWord = true;
    }
    commandTail[out++] = ch;
  }
  commandTail[out] = '\0';
  arguments[argc] = nullptr;
  return argc;
}

}  // namespace

extern "C" [[noreturn]] void DosStart() {
  ShrinkProgramMemory();
  if (!pc::dos::TakeFarBuffers()) RefuseForMemory();
  SetVector(kBreakVector, BreakHandler);
  SetVector(kCriticalErrorVector, CriticalErrorHandler);
  FindProgramPath();
  const int argc = SplitCommandTail();
  DisktwinMain(argc, arguments);
}
