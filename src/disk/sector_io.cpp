// One-sector BIOS transfers with retries.
#include "disk/sector_io.h"

#include "pc/diskette_bios.h"
#include "pc/registers.h"

void ResetDiskSystem(int drive) {
  pc::Registers regs = {};
  regs.ax = pc::MakeWord(pc::kDisketteReset, 0);
  regs.dx = pc::MakeWord(0, static_cast<uint8_t>(drive));
  pc::CallDisketteBios(regs, nullptr);  // what the reset says plays no part
}

uint16_t DiskSectorIo(int operation, int drive, int head, int cylinder, int sector, void* buffer,
                      int attempts) {
  // The address is packed once: CH the low cylinder bits, CL the sector with cylinder bits 8-9
  // on top, DH the head, carrying cylinder bits 10-11 on top beyond cylinder 1023.
  const uint8_t ch = static_cast<uint8_t>(cylinder & 0xFF);
  const uint8_t cl = static_cast<uint8_t>((sector & 0x3F) | ((cylinder >> 2) & 0xC0));
  uint8_t dh;
  if (cylinder < 1024) {
    dh = static_cast<uint8_t>(head & 0xFF);
  } else {
    dh = static_cast<uint8_t>((head & 0x3F) | ((cylinder >> 4) & 0xC0));
  }
  const uint8_t dl = static_cast<uint8_t>(drive & 0xFF);

  uint8_t status;
  do {
    pc::Registers regs = {};
    regs.ax = pc::MakeWord(static_cast<uint8_t>(operation), 1);
    regs.cx = pc::MakeWord(ch, cl);
    regs.dx = pc::MakeWord(dh, dl);
    pc::CallDisketteBios(regs, buffer);
    status = pc::HighByte(regs.ax);
    if (status != pc::kDisketteOk) {
      ResetDiskSystem(drive);
      --attempts;
    }
  } while (status != pc::kDisketteOk && attempts > 0);
  return status;
}
