// Key events as a host system reports them, read as the PC's keystrokes: the cases no terminal
// sends, which a console or a browser does (modifiers with function keys, AltGr, Ctrl-Break).
#include "pc/host/program/key_event.h"

#include <gtest/gtest.h>

namespace {

using pc::host::DecodeKeyEvent;
using pc::host::HostKey;
using pc::host::KeyEvent;
using pc::host::KeyName;

// Leaves the key name at KeyEvent's default, so decoding has only the character and its modifiers
// to go by. The AltGr rows set ctrl and alt as well, because Windows reports AltGr as Ctrl and Alt
// held together.
KeyEvent Typed(char32_t character, bool ctrl = false, bool alt = false, bool altGr = false) {
  KeyEvent event;
  event.character = character;
  event.ctrl = ctrl;
  event.alt = alt;
  event.altGr = altGr;
  return event;
}

// The flags run shift, ctrl, alt here but ctrl, alt, altGr in Typed, so Named(kF1, false, false,
// true) is Alt-F1.
KeyEvent Named(KeyName key, bool shift = false, bool ctrl = false, bool alt = false) {
  KeyEvent event;
  event.key = key;
  event.shift = shift;
  event.ctrl = ctrl;
  event.alt = alt;
  return event;
}

struct EventCase {
  const char* what;
  KeyEvent event;
  // Scan code in the high byte, character in the low one: 0x2D78 is scan code 2Dh with 'x' (78h).
  uint16_t ax;
};

TEST(KeyEvent, EachReadsAsThePcKeystroke) {
  const EventCase cases[] = {
      // AltGr types its character: @ on a German keyboard, not Alt-Q.
      {"AltGr-Q for @", Typed(U'@', true, true, true), 0x0340},
      {"AltGr-E for the euro sign, not in code page 437", Typed(U'\u20AC', true, true, true), 0},
      {"AltGr-7 for {", Typed(U'{', true, true, true), 0x1A7B},
      {"Alt-Q", Typed(U'q', false, true), 0x1000},
      {"Ctrl-C by its letter", Typed(U'c', true), 0x2E03},
      {"Ctrl-C by its code", Typed(U'\x03'), 0x2E03},
      {"Ctrl-2", Typed(U'2', true), 0x0300},
      {"Ctrl-@ (Ctrl-Shift-2)", Typed(U'@', true), 0x0300},
      {"NUL", Typed(U'\0'), 0x0300},
      {"Ctrl-Break", Named(KeyName::kBreak, false, true), 0x0000},
      {"Shift-F1", Named(KeyName::kF1, true), 0x5400},
      {"Ctrl-F10", Named(KeyName::kF10, false, true), 0x6700},
      {"Alt-F1", Named(KeyName::kF1, false, false, true), 0x6800},
      {"Shift-F11", Named(KeyName::kF11, true), 0x8700},
      {"Shift-Tab", Named(KeyName::kTab, true), 0x0F00},
      {"keypad 7", Named(KeyName::kKeypad7), 0x4737},
      {"keypad Enter", Named(KeyName::kKeypadEnter), 0x1C0D},
      {"e acute", Typed(U'\u00E9'), 0x0082},
      {"a letter", Typed(U'x'), 0x2D78},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.what);
    const HostKey key = DecodeKeyEvent(c.event);
    // An expected 0 means that no keystroke comes out, as for the euro sign. Ctrl-Break is the
    // exception: it is a keystroke whose value is 0000h, so it must go on to the checks below.
    if (c.ax == 0 && c.event.key != KeyName::kBreak) {
      EXPECT_EQ(key.kind, HostKey::kNone);
      continue;
    }
    EXPECT_EQ(key.kind, HostKey::kKeystroke);
    EXPECT_EQ(key.ax, c.ax);
  }
  // F12 opens the host's menu, shifted or not, and so has no row in the table.
  EXPECT_EQ(DecodeKeyEvent(Named(KeyName::kF12)).kind, HostKey::kHostMenu);
  EXPECT_EQ(DecodeKeyEvent(Named(KeyName::kF12, true)).kind, HostKey::kHostMenu);
}

}  // namespace
