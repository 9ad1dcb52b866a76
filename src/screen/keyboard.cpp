// Key input through the BIOS standard keyboard read.
#include "screen/keyboard.h"

#include "pc/keyboard_bios.h"
#include "pc/registers.h"

namespace {
constexpr uint8_t kCtrl2ScanCode = 3;  // Ctrl+2: the NUL character
}

KeyCode ReadKey() {
  uint16_t ax = pc::ReadKeystroke();
  uint8_t character = pc::LowByte(ax);
  uint8_t scanCode = pc::HighByte(ax);
  if (character != 0) return character;
  if (scanCode == 0) return KeyNone;
  if (scanCode == kCtrl2ScanCode) return 0;
  return static_cast<KeyCode>(scanCode | 0x80);
}
