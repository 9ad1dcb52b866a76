// What the host modules share about the machine of the run (not for the system's Parts).
#pragma once
#include <stdint.h>

#include <string>

namespace pc::host {

// Zeroes all of memory (InitMachine).
void ClearMemory();

// BIOS data area offsets (segment 40h) the host keeps besides the ones in pc/memory.h.
constexpr uint16_t kBdaEquipment = 0x0010;       // word: the equipment word
constexpr uint16_t kBdaMemorySize = 0x0013;      // word: conventional memory in KB
constexpr uint16_t kBdaColumns = 0x004A;         // word: text columns of the mode
constexpr uint16_t kBdaPageSize = 0x004C;        // word: bytes of one display page
constexpr uint16_t kBdaPageStart = 0x004E;       // word: offset of the active page
constexpr uint16_t kBdaCursorPosition = 0x0050;  // 8 words: column (low), row (high) per page
constexpr uint16_t kBdaActivePage = 0x0062;      // byte
constexpr uint16_t kBdaCrtcPort = 0x0063;        // word: 3D4h colour, 3B4h monochrome
constexpr uint16_t kBdaLastRow = 0x0084;         // byte: rows - 1

// Ends the run: the "exit" screen-log event, the front end put away, the screen text copied
// to standard output when the run never went full screen, `message` (if any) on standard
// error, then the process exits with `status`.
[[noreturn]] void EndRun(int status, const std::string& message);

}  // namespace pc::host

#include <vector>

#include "pc/host/model/machine.h"
#include "pc/host/program/screen_log.h"

namespace pc::host {

// The items registered for the host menu.
const std::vector<HostMenuItem>& HostMenuItems();

// Keystrokes read and key waits begun so far in this run.
int KeysRead();
int KeyWaits();
// The keys read so far as the screen log gives them: with --log-keys, the last one too.
KeysSoFar KeysReadSoFar();

}  // namespace pc::host
