// Interrupt 10h: decodes the registers into calls of the video model.
#include "pc/video_bios.h"

#include "pc/host/model/machine.h"
#include "pc/host/model/machine_state.h"
#include "pc/host/model/video.h"
#include "pc/memory.h"

namespace pc {

// Dispatches on the function number in AH, passing the other registers to the video model as plain
// arguments. Cursor moves and printed text are first reported through the Note calls, while the
// BIOS data area still holds the old cursor. Only the display combination call writes registers
// back.
void CallVideoBios(Registers& regs) {
  const uint8_t function = HighByte(regs.ax);
  const uint8_t al = LowByte(regs.ax);
  if (function == kVideoSetCursorPosition) host::NoteBeforeScreenChange();
  host::EnterVideoBios(true);
  if (function == kVideoWriteCharAttr || function == kVideoTeletype) {
    // The mask keeps the index within eight cursor words, two bytes apart: page 2 reads at offset
    // 4, row in the high byte.
    const uint8_t page = HighByte(regs.bx) & 0x07;
    const uint16_t cursor = ReadMemoryWord(
        kBiosDataSegment, static_cast<uint16_t>(host::kBdaCursorPosition + page * 2));
    // Control codes, and characters written with their attribute, are reported as 0.
    host::NoteTextPrinted(HighByte(cursor), LowByte(cursor),
                          function == kVideoTeletype && al >= 0x20 ? al : 0);
  }
  switch (function) {
    case kVideoSetMode:
      // AL = 83h sets mode 03h and keeps video memory.
      host::SetVideoMode(al & 0x7F, (al & 0x80) == 0);
      break;
    case kVideoSetCursorShape:
      host::SetCursorShape(regs.cx);
      break;
    case kVideoSetCursorPosition:
      host::SetCursorPosition(HighByte(regs.bx), HighByte(regs.dx), LowByte(regs.dx));
      break;
    case kVideoScrollUp:
      host::ScrollWindowUp(al, HighByte(regs.bx), HighByte(regs.cx), LowByte(regs.cx),
                           HighByte(regs.dx), LowByte(regs.dx));
      break;
    case kVideoWriteCharAttr:
      host::WriteCharAndAttribute(al, LowByte(regs.bx), HighByte(regs.bx), regs.cx);
      break;
    case kVideoTeletype:
      host::TeletypeOutput(al, HighByte(regs.bx));
      break;
    case kVideoDisplayCombination: {
      uint8_t display = 0;
      if (al == 0x00 && host::DisplayCombination(display)) {
        // AL echoing the function number tells the caller it is supported; otherwise AX and BX
        // stay untouched.
        regs.ax = MakeWord(HighByte(regs.ax), kVideoDisplayCombination);
        regs.bx = MakeWord(kDisplayNone, display);
      }
      break;
    }
    default:
      break;  // functions this machine doesn't offer leave the registers alone
  }
  // Cases break instead of returning, so this always pairs with the call above.
  host::EnterVideoBios(false);
}

}  // namespace pc
