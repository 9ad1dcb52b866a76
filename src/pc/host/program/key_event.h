// Keys as a host system reports them, and the PC keystrokes they stand for: one table for
// every full-screen front end (the terminal's parsed sequences, the console's key events, a
// browser's keyboard events).
#pragma once
#include <stdint.h>

namespace pc::host {

// A key by its place on a PC keyboard; kCharacter for a key known by the character it types.
// The keypad keys are those of the numeric keypad with Num Lock on.
enum class KeyName : uint8_t {
  kCharacter,
  kEnter,
  kEscape,
  kTab,
  kBackspace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,  // kF1 + n is F(n + 1), up to F12
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kKeypad0,  // kKeypad0 + n is the digit n
  kKeypad1,
  kKeypad2,
  kKeypad3,
  kKeypad4,
  kKeypad5,
  kKeypad6,
  kKeypad7,
  kKeypad8,
  kKeypad9,
  kKeypadPoint,
  kKeypadEnter,
  kKeypadPlus,
  kKeypadMinus,
  kKeypadTimes,
  kKeypadSlash,
  kBreak,  // Ctrl-Break
};

constexpr KeyName FunctionKeyName(int number) {  // 1 to 12
  return static_cast<KeyName>(static_cast<int>(KeyName::kF1) + number - 1);
}
constexpr KeyName KeypadDigitName(int digit) {
  return static_cast<KeyName>(static_cast<int>(KeyName::kKeypad0) + digit);
}

// One key pressed, as the host system tells it.
struct KeyEvent {
  KeyName key = KeyName::kCharacter;
  // For kCharacter: the character typed (Unicode), control codes included (a terminal's
  // Ctrl-A is 01h), or with `ctrl` or `alt` the letter or digit of the key.
  char32_t character = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool altGr = false;  // the character was typed with AltGr: Ctrl and Alt don't count
};

// What a front end does with a key: give the program the keystroke `ax` (scan code high,
// character low), open the host menu (F12), or nothing (a key no PC keyboard has).
struct HostKey {
  enum Kind { kNone, kKeystroke, kHostMenu } kind = kNone;
  uint16_t ax = 0;
};

HostKey DecodeKeyEvent(const KeyEvent& event);

}  // namespace pc::host
