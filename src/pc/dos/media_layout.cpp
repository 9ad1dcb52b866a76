// What DOS knows of a diskette after the program wrote a new boot sector, FATs and root
// directory through the BIOS. DOS keeps the layout (its drive parameter block) it built when
// it first read the diskette, and a disk reset doesn't make it look again while its driver
// says the diskette was not changed. The generic IOCTL for block devices is how a format
// program tells DOS about new media.
//
// A DOS may also write the parameters it was given to the boot sector, with fields of its own
// (DOSBox-X's puts back the volume serial number it read when the diskette was mounted), and
// keep a FAT sector it read before beyond a disk reset: the boot sector then goes back as the
// program wrote it, and DOS is asked for the drive's free space, which it counts from every
// sector of the new FAT.
#include <string.h>

#include "pc/diskette_bios.h"
#include "pc/dos/interrupt.h"

namespace pc::dos {

namespace {

constexpr int kDrives = 2;  // A: and B:, BIOS drives 0 and 1
constexpr unsigned kBpbOffset = 0x0B;
constexpr unsigned kBpbSize = 25;  // bytes per sector to the hidden sectors' high word
constexpr unsigned kSectorsPerTrackInBpb = 0x0D;
constexpr int kAttempts = 3;
constexpr unsigned kMaxSectorsPerTrack = 36;

constexpr uint8_t kGetFreeSpace = 0x36;
constexpr uint16_t kGenericIoctl = 0x440D;
constexpr uint8_t kDiskCategory = 0x08;
constexpr uint8_t kSetDeviceParameters = 0x40;
constexpr uint8_t kGetDeviceParameters = 0x60;
// Special functions of the parameter block.
constexpr uint8_t kBpbOfMedium = 0x01;      // the BPB is that of the medium in the drive
constexpr uint8_t kSameSizeSectors = 0x04;  // every sector of a track has the same size

// The device parameter block of functions 40h and 60h, with its track layout.
struct __attribute__((packed)) DeviceParameters {
  uint8_t specialFunctions;
  uint8_t deviceType;
  uint16_t deviceAttributes;
  uint16_t cylinders;
  uint8_t mediaType;
  uint8_t bpb[31];
  uint16_t trackSectors;
  struct __attribute__((packed)) {
    uint16_t number;
    uint16_t size;
  } track[kMaxSectorsPerTrack];
};

struct NewLayout {
  bool pending;
  uint8_t drive;
  uint8_t bootSector[kSectorSize];
};

// The program writes one drive's boot sector between two visits to DOS: one waits at a time.
NewLayout newLayout;

bool GenericIoctl(int drive, uint8_t function, DeviceParameters& parameters) {
  CpuRegisters cpu = ProgramRegisters(kGenericIoctl);
  cpu.bx = static_cast<uint16_t>(drive + 1);  // 1 = A:
  cpu.cx = MakeWord(kDiskCategory, function);
  const FarAddress block = Resolve(&parameters);
  cpu.ds = block.segment;
  cpu.dx = block.offset;
  Interrupt21(&cpu);
  return !Carry(cpu);
}

// Sectors 1 to n of 512 bytes, from the sectors per track of the BPB in the block.
void SetTrackLayout(DeviceParameters& parameters) {
  uint16_t sectors = static_cast<uint16_t>(parameters.bpb[kSectorsPerTrackInBpb] |
                                           (parameters.bpb[kSectorsPerTrackInBpb + 1] << 8));
  if (sectors > kMaxSectorsPerTrack) sectors = kMaxSectorsPerTrack;
  parameters.trackSectors = sectors;
  for (uint16_t i = 0; i < sectors; ++i)
    parameters.track[i] = {static_cast<uint16_t>(i + 1), static_cast<uint16_t>(kSectorSize)};
}

// The new boot sector's parameters as those of the medium in the drive, then as the drive's
// defaults (which a DOS uses only for a diskette without parameters of its own), so that no
// parameters of this diskette are taken for the next one's. False where DOS has no such call.
bool SetMediumParameters(int drive, const NewLayout& layout) {
  DeviceParameters parameters = {};
  if (!GenericIoctl(drive, kGetDeviceParameters, parameters)) return false;
  memset(parameters.bpb, 0, sizeof parameters.bpb);
  memcpy(parameters.bpb, layout.bootSector + kBpbOffset, kBpbSize);
  SetTrackLayout(parameters);
  parameters.specialFunctions = kBpbOfMedium | kSameSizeSectors;
  if (!GenericIoctl(drive, kSetDeviceParameters, parameters)) return false;
  parameters.specialFunctions = kSameSizeSectors;
  GenericIoctl(drive, kSetDeviceParameters, parameters);
  return true;
}

void WriteBootSector(int drive, const NewLayout& layout) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Registers regs = {MakeWord(kDisketteWrite, 1), 0, 0x0001, static_cast<uint16_t>(drive), false};
    CallDisketteBios(regs, const_cast<uint8_t*>(layout.bootSector));
    if (!regs.carry) return;
    regs = {MakeWord(kDisketteReset, 0), 0, 0, static_cast<uint16_t>(drive), false};
    CallDisketteBios(regs, nullptr);
  }
}

void TellDos(int drive, const NewLayout& layout) {
  if (SetMediumParameters(drive, layout)) WriteBootSector(drive, layout);
  CpuRegisters cpu = ProgramRegisters(MakeWord(kGetFreeSpace, 0));
  cpu.dx = static_cast<uint16_t>(drive + 1);
  Interrupt21(&cpu);
}

}  // namespace

void NoteSectorsWritten(uint16_t cx, uint16_t dx, FarAddress sectors) {
  const uint8_t drive = LowByte(dx);
  // Cylinder 0, sector 1, head 0: the boot sector.
  if (cx != 0x0001 || HighByte(dx) != 0 || drive >= kDrives) return;
  // Another drive's layout still waiting is told first.
  if (newLayout.pending && newLayout.drive != drive) TellDosNewLayouts();
  FarCopy(Resolve(newLayout.bootSector), sectors, kSectorSize);
  newLayout.drive = drive;
  newLayout.pending = true;
}

void TellDosNewLayouts() {
  if (!newLayout.pending) return;
  TellDos(newLayout.drive, newLayout);
  newLayout.pending = false;  // the boot sector written again is no new layout
}

}  // namespace pc::dos
