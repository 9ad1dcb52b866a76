// One-sector BIOS transfers with retries.
#include "disk/sector_io.h"

#include "pc/diskette_bios.h"
#include "pc/registers.h"

// Packs a drive, head, cylinder and sector into the CX and DX values of a diskette BIOS call, and
// repeats that call until it succeeds or the attempts run out. DiskSectorIo is the one-sector case
// of DiskSectorsIo, which packs the address once and resets the disk system after each failed
// attempt.
SectorAddress PackSectorAddress(int drive, int head, int cylinder, int sector) {
  const uint8_t ch = static_cast<uint8_t>(cylinder & 0xFF);
  // Cylinder 300 (12Ch), sector 5: CH is 2Ch, and 300 >> 2 = 4Bh leaves 40h, so CL is 45h.
  const uint8_t cl = static_cast<uint8_t>((sector & 0x3F) | ((cylinder >> 2) & 0xC0));
  uint8_t dh;
  if (cylinder < 1024) {
    dh = static_cast<uint8_t>(head & 0xFF);
  } else {
    dh = static_cast<uint8_t>((head & 0x3F) | ((cylinder >> 4) & 0xC0));
  }
  const uint8_t dl = static_cast<uint8_t>(drive & 0xFF);
  return {pc::MakeWord(ch, cl), pc::MakeWord(dh, dl)};
}

void ResetDiskSystem(int drive) {
  pc::Registers regs = {};
  regs.ax = pc::MakeWord(pc::kDisketteReset, 0);
  regs.dx = pc::MakeWord(0, static_cast<uint8_t>(drive));
  pc::CallDisketteBios(regs, nullptr);  // what the reset says plays no part
}

uint16_t DiskSectorIo(int operation, int drive, int head, int cylinder, int sector, void* buffer,
                      int attempts) {
  return DiskSectorsIo(operation, drive, head, cylinder, sector, 1, buffer, attempts);
}

uint16_t DiskSectorsIo(int operation, int drive, int head, int cylinder, int sector, int count,
                       void* buffer, int attempts) {
  const SectorAddress address = PackSectorAddress(drive, head, cylinder, sector);
  uint8_t status;
  do {
    // Built anew for each attempt, as the call puts its status where the operation was.
    pc::Registers regs = {};
    regs.ax = pc::MakeWord(static_cast<uint8_t>(operation), static_cast<uint8_t>(count));
    regs.cx = address.cx;
    regs.dx = address.dx;
    pc::CallDisketteBios(regs, buffer);
    status = pc::HighByte(regs.ax);  // the carry flag plays no part
    if (status != pc::kDisketteOk) {
      ResetDiskSystem(drive);
      --attempts;
    }
  } while (status != pc::kDisketteOk && attempts > 0);
  return status;
}
