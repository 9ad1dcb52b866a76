// Interrupt 13h: the diskette BIOS.
#pragma once
#include "pc/registers.h"

namespace pc {

// Calls the diskette BIOS with the function number in AH. `buffer` stands for ES:BX: the
// sectors to write or the place to read into (512 bytes a sector). The callers' buffers are
// plain arrays that may lie anywhere, so a transfer that would cross a 64 KB DMA page is the
// implementation's to move through a buffer of its own rather than fail with status 09h.
// AH comes back with the status, the carry flag set on failure.
void CallDisketteBios(Registers& regs, void* buffer);

constexpr uint8_t kDisketteReset = 0x00;
constexpr uint8_t kDisketteGetStatus = 0x01;
constexpr uint8_t kDisketteRead = 0x02;
constexpr uint8_t kDisketteWrite = 0x03;

// Status codes in AH.
constexpr uint8_t kDisketteOk = 0x00;
constexpr uint8_t kDisketteBadCommand = 0x01;
constexpr uint8_t kDisketteAddressMarkNotFound = 0x02;
constexpr uint8_t kDisketteWriteProtected = 0x03;
constexpr uint8_t kDisketteSectorNotFound = 0x04;
constexpr uint8_t kDisketteChanged = 0x06;
constexpr uint8_t kDisketteDmaOverrun = 0x08;
constexpr uint8_t kDisketteDmaBoundary = 0x09;
constexpr uint8_t kDisketteMediaTypeNotFound = 0x0C;
constexpr uint8_t kDisketteCrcError = 0x10;
constexpr uint8_t kDisketteControllerFailure = 0x20;
constexpr uint8_t kDisketteSeekFailed = 0x40;
constexpr uint8_t kDisketteNotReady = 0x80;  // time-out: no diskette in the drive

constexpr unsigned kSectorSize = 512;

}  // namespace pc
