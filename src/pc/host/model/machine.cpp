// The machine of one run: the adapter, the equipment word, the DOS answers, the ports and the
// way keys and the end of the run reach the front end.
#include "pc/host/model/machine.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "pc/dos.h"
#include "pc/equipment.h"
#include "pc/host/model/adapter.h"
#include "pc/host/model/drives.h"
#include "pc/host/model/front_end.h"
#include "pc/host/model/keyboard.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/model/video.h"
#include "pc/host/program/host_system.h"
#include "pc/host/program/screen_log.h"
#include "pc/keyboard_bios.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/verify_setting.h"

namespace pc::host {
namespace {

constexpr uint16_t kEquipmentDiskettes = 0x0001;  // bit 0: diskette drives present
constexpr uint16_t kEquipmentTwoDrives = 0x0040;  // bits 6-7: drives - 1
constexpr uint16_t kConventionalKb = 640;
constexpr uint16_t kSequencerDataPort = 0x3C5;
constexpr uint8_t kFloatingPort = 0xFF;

// State of the one machine in the process. InitMachine resets it for each run, so a new field
// needs its reset there as well; the printed text and its position are the exception, set afresh
// by NoteTextPrinted.
struct Machine {
  const AdapterInfo* adapter = &kAdapters[0];
  uint16_t dosVersion = 0x0005;
  uint8_t sequencerIndex = 0;
  uint8_t sequencer[8] = {};
  KeysSoFar keys;
  bool logLastKey = false;
  bool verify = true;
  bool logDiskWork = false;
  int keyWaits = 0;
  bool ending = false;
  std::unique_ptr<FrontEnd> frontEnd;
  // Text the video BIOS printed since the front end was last told, and where it begins.
  bool textPrinted = false;
  int printedRow = 0;
  int printedColumn = 0;
  std::string printed;
  bool insideVideoBios = false;
};

Machine machine;

std::vector<HostMenuItem>& MenuItems() {
  static std::vector<HostMenuItem> items;
  return items;
}

}  // namespace

// An adapter without a record gets the first one. The result refers to the table itself, so
// InitMachine can keep its address.
const AdapterInfo& AdapterRecord(Adapter adapter) {
  for (const AdapterInfo& info : kAdapters)
    if (info.adapter == adapter) return info;
  return kAdapters[0];
}

const AdapterInfo& CurrentAdapter() {
  return *machine.adapter;
}

// Creates the headless front end on demand, so there is one even before InitMachine or after
// UseFrontEnd was given null. The reference lasts until UseFrontEnd replaces the object.
FrontEnd& CurrentFrontEnd() {
  if (!machine.frontEnd) machine.frontEnd = MakeHeadlessFrontEnd();
  return *machine.frontEnd;
}

void UseFrontEnd(std::unique_ptr<FrontEnd> frontEnd) {
  machine.frontEnd = std::move(frontEnd);
}

void InitMachine(const Options& options) {
  machine.adapter = &AdapterRecord(options.adapter);
  machine.dosVersion = options.dosVersion;
  machine.sequencerIndex = 0;
  for (uint8_t& reg : machine.sequencer) reg = 0;
  machine.keys = KeysSoFar{};
  machine.logLastKey = options.logLastKey;
  machine.verify = options.verify;
  machine.logDiskWork = options.logDiskWork;
  machine.keyWaits = 0;
  machine.ending = false;
  machine.textPrinted = false;
  machine.insideVideoBios = false;
  // This replaces the front end in use, and the next call drops queued keys, so a caller's own
  // front end and key script go in after InitMachine.
  UseFrontEnd(MakeHeadlessFrontEnd());
  ClearKeyQueue();

  // ClearMemory takes the video memory range from the current adapter, which is why the adapter is
  // set above. It also zeroes memory, so the BIOS data is written and the video mode set only
  // afterwards.
  ClearMemory();
  // Without an equipment option the word is 0001h | 0040h = 0041h, two diskette drives, plus the
  // adapter's video bits. An option replaces the whole word, video bits included.
  const uint16_t equipment = options.equipment.value_or(
      static_cast<uint16_t>(kEquipmentDiskettes | kEquipmentTwoDrives |
                            (machine.adapter->equipmentVideo << kEquipmentVideoShift)));
  WriteMemoryWord(kBiosDataSegment, kBdaEquipment, equipment);
  WriteMemoryWord(kBiosDataSegment, kBdaMemorySize, kConventionalKb);
  ResetVideo();

  std::string error;
  CloseScreenLog(error);  // a log of an earlier machine in this process
  if (!options.screenLog.empty()) {
    if (!OpenScreenLog(options.screenLog, error)) {
      WriteText(stderr, error + "\n");
      std::exit(kExitCantCreate);
    }
  }
}

void RegisterHostMenuItem(HostMenuItem item) {
  MenuItems().push_back(std::move(item));
}

const std::vector<HostMenuItem>& HostMenuItems() {
  return MenuItems();
}

void FrontEndTick() {
  CurrentFrontEnd().Tick();
}

// Only the first note of a stretch sets the position; later ones just append. A character of 0
// marks the stretch as begun but adds nothing to the text.
void NoteTextPrinted(int row, int column, uint8_t character) {
  if (!machine.textPrinted) {
    machine.printedRow = row;
    machine.printedColumn = column;
    machine.printed.clear();
  }
  machine.textPrinted = true;
  if (character != 0) machine.printed += static_cast<char>(character);
}

void NoteBeforeScreenChange() {
  if (!machine.textPrinted || machine.insideVideoBios) return;
  // Cleared before the call, so a screen change made from within TextPrinted returns at once
  // instead of reporting the same text again.
  machine.textPrinted = false;
  CurrentFrontEnd().TextPrinted(machine.printedRow, machine.printedColumn, machine.printed);
}

void EnterVideoBios(bool inside) {
  machine.insideVideoBios = inside;
}

void NoteDisketteTransfer() {
  NoteBeforeScreenChange();
  std::string logError;
  if (machine.logDiskWork && !LogScreenIfChanged("disk", machine.keys, logError))
    EndRun(kExitCantCreate, logError);
}

int KeysRead() {
  return machine.keys.count;
}
int KeyWaits() {
  return machine.keyWaits;
}
KeysSoFar KeysReadSoFar() {
  return machine.keys;
}

void EndRun(int runStatus, const std::string& message) {
  if (machine.ending) std::_Exit(runStatus);  // a failure while ending: leave at once
  machine.ending = true;
  std::string unflushed;
  SyncWrittenDiskettes(&unflushed);
  if (!unflushed.empty()) WriteText(stderr, unflushed);
  int status = CurrentFrontEnd().FinalStatus(runStatus);
  // A screen log that can't be kept whole ends the run as a failure, whatever it ended with.
  std::string logError;
  if (!LogScreenEvent("exit", machine.keys, status, logError) || !CloseScreenLog(logError))
    status = kExitCantCreate;
  FrontEnd& frontEnd = CurrentFrontEnd();
  const bool fullScreen = frontEnd.WentFullScreen();
  frontEnd.Close();
  // A run that has waited for a key doesn't copy its screen to standard output, even when it never
  // went full screen.
  if (!fullScreen && machine.keyWaits == 0) {
    std::string text = ScreenTextForOutput(CaptureTextScreen());
    WriteText(stdout, text);
  }
  if (!message.empty()) WriteText(stderr, message + "\n");
  if (!logError.empty()) WriteText(stderr, logError + "\n");
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace pc::host

namespace pc {

uint16_t ReadKeystroke() {
  host::NoteBeforeScreenChange();
  host::SyncWrittenDiskettes();
  // Counted before the key arrives: if ReadKey ends the run, EndRun already sees a wait. The event
  // below is logged with the keys read before this one.
  ++host::machine.keyWaits;
  std::string logError;
  if (!host::LogScreenEvent("key", host::machine.keys, std::nullopt, logError))
    host::EndRun(host::kExitCantCreate, logError);
  uint16_t ax = 0;
  // F11 (8500h) has scan code 85h, above the limit of 84h, so it is dropped and ReadKey is asked
  // again. Dropped keys are neither counted nor kept as the last key.
  do {
    ax = host::CurrentFrontEnd().ReadKey();
  } while (!host::StandardReadTakes(ax));  // a key the standard read passes over is not read
  ++host::machine.keys.count;
  if (host::machine.logLastKey) host::machine.keys.last = ax;
  return ax;
}

// Read from emulated memory rather than from the options, so a change the program makes to the
// BIOS data area shows here.
uint16_t ReadEquipmentWord() {
  return ReadMemoryWord(kBiosDataSegment, host::kBdaEquipment);
}

bool VerifySetting() {
  return host::machine.verify;
}

uint16_t DosGetVersion() {
  return host::machine.dosVersion;
}

void DosExit(uint8_t status) {
  host::EndRun(status, "");
}

uint8_t InPortByte(uint16_t port) {
  const host::AdapterInfo& adapter = host::CurrentAdapter();
  if (adapter.sequencer == host::SequencerPort::kAbsent) return host::kFloatingPort;
  if (port == kSequencerIndexPort)
    return adapter.sequencer == host::SequencerPort::kReadBack ? host::machine.sequencerIndex
                                                               : host::kFloatingPort;
  // The index is stored as written and masked only when it picks a register: index 0Ah reads
  // register 2.
  if (port == host::kSequencerDataPort && adapter.sequencer == host::SequencerPort::kReadBack)
    return host::machine.sequencer[host::machine.sequencerIndex & 0x07];
  return host::kFloatingPort;
}

// Writes are kept even on an adapter whose registers can't be read back; InPortByte then still
// answers FFh.
void OutPortByte(uint16_t port, uint8_t value) {
  if (host::CurrentAdapter().sequencer == host::SequencerPort::kAbsent) return;
  if (port == kSequencerIndexPort) host::machine.sequencerIndex = value;
  if (port == host::kSequencerDataPort)
    host::machine.sequencer[host::machine.sequencerIndex & 0x07] = value;
}

}  // namespace pc
