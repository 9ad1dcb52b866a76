// Interrupt 13h for the diskette drives: decodes the registers into calls on the drive model.
#include "pc/diskette_bios.h"

#include "pc/host/model/disk/diskette_drive.h"
#include "pc/memory.h"

namespace pc {
namespace {

// The cylinder has 12 bits: CH gives bits 0-7, the top two bits of CL bits 8-9 and the top two of
// DH bits 10-11. CH = 05h with CL = 41h is cylinder 105h, sector 1.
host::DisketteAddress DecodeAddress(const Registers& regs) {
  uint8_t ch = HighByte(regs.cx), cl = LowByte(regs.cx), dh = HighByte(regs.dx);
  host::DisketteAddress address;
  address.cylinder = static_cast<uint16_t>(ch | ((cl & 0xC0) << 2) | ((dh & 0xC0) << 4));
  address.head = static_cast<uint8_t>(dh & 0x3F);
  address.sector = static_cast<uint8_t>(cl & 0x3F);
  return address;
}

}  // namespace

void CallDisketteBios(Registers& regs, void* buffer) {
  uint8_t function = HighByte(regs.ax);
  int drive = LowByte(regs.dx);
  uint8_t count = LowByte(regs.ax);
  // Stands for any function the switch doesn't handle, which then fails with carry set like any
  // other error.
  uint8_t status = kDisketteBadCommand;
  uint8_t moved = 0;
  switch (function) {
    case kDisketteReset:
      status = host::DisketteReset(drive);
      break;
    case kDisketteGetStatus:
      // Answers the status of the operation before it and leaves that status in place.
      status = ReadMemoryByte(kBiosDataSegment, kBdaDisketteStatus);
      regs.ax = MakeWord(status, status);
      regs.carry = status != kDisketteOk;
      return;
    case kDisketteRead:
      status = host::DisketteRead(drive, DecodeAddress(regs), count, buffer);
      // A failed transfer leaves `moved` at 0, so the caller is told of no sectors.
      if (status == kDisketteOk) moved = count;
      break;
    case kDisketteWrite:
      status = host::DisketteWrite(drive, DecodeAddress(regs), count, buffer);
      if (status == kDisketteOk) moved = count;
      break;
    default:
      break;
  }
  // Kept for a later kDisketteGetStatus, which returns early so as not to reach this store.
  WriteMemoryByte(kBiosDataSegment, kBdaDisketteStatus, status);
  bool transfer = function == kDisketteRead || function == kDisketteWrite;
  // Functions that transfer nothing hand AL back unchanged.
  regs.ax = MakeWord(status, transfer ? moved : LowByte(regs.ax));
  regs.carry = status != kDisketteOk;
}

}  // namespace pc
