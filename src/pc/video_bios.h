// Interrupt 10h: the video BIOS.
#pragma once
#include "pc/registers.h"

namespace pc {

// Calls the video BIOS with the function number in AH; registers come back as the BIOS leaves them.
void CallVideoBios(Registers& regs);

constexpr uint8_t kVideoSetMode = 0x00;
constexpr uint8_t kVideoSetCursorShape = 0x01;
constexpr uint8_t kVideoSetCursorPosition = 0x02;
constexpr uint8_t kVideoScrollUp = 0x06;
constexpr uint8_t kVideoWriteCharAttr = 0x09;
constexpr uint8_t kVideoTeletype = 0x0E;
constexpr uint8_t kVideoDisplayCombination = 0x1A;

constexpr uint16_t kCursorHidden = 0x1000;  // cursor shape that hides the cursor

// Video modes.
constexpr uint8_t kMode40x25Mono = 0x00;
constexpr uint8_t kMode40x25Color = 0x01;
constexpr uint8_t kMode80x25Mono = 0x02;  // 80x25 text, colour burst off
constexpr uint8_t kMode80x25Color = 0x03;
constexpr uint8_t kModeMdaText = 0x07;
constexpr uint8_t kModeEga640x200 = 0x0E;

// Active display codes answered by the display combination function in BL.
constexpr uint8_t kDisplayNone = 0x00;
constexpr uint8_t kDisplayMda = 0x01;
constexpr uint8_t kDisplayCga = 0x02;
constexpr uint8_t kDisplayEgaColor = 0x04;
constexpr uint8_t kDisplayEgaMono = 0x05;
constexpr uint8_t kDisplayPgc = 0x06;
constexpr uint8_t kDisplayVgaMono = 0x07;
constexpr uint8_t kDisplayVgaColor = 0x08;
constexpr uint8_t kDisplayMcgaMono = 0x0B;
constexpr uint8_t kDisplayMcgaColor = 0x0C;

}  // namespace pc
