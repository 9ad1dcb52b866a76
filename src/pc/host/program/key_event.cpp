/*
 * Turns a key reported by a host system into the keystroke the emulated PC would deliver, or into
 * a request for the host menu. DecodeKeyEvent sorts events by kind: typed characters go through an
 * ordered series of tests, function keys are computed from a base scan code, and the rest are
 * looked up by name in a table. Nothing is kept between calls, so an event is decoded from its own
 * fields alone.
 */
#include "pc/host/program/key_event.h"

#include "pc/host/model/cp437.h"
#include "pc/host/model/keyboard.h"

namespace pc::host {
namespace {

// The keys without a character of their own, by the names the keyboard's table gives them.
struct KeyByName {
  KeyName key;
  const char* name;
};

// Each name must be one that FindNamedKey knows, because Named uses the result without testing it.
constexpr KeyByName kKeysByName[] = {
    {KeyName::kEnter, "Enter"},     {KeyName::kEscape, "Esc"},
    {KeyName::kTab, "Tab"},         {KeyName::kBackspace, "Bksp"},
    {KeyName::kUp, "Up"},           {KeyName::kDown, "Down"},
    {KeyName::kLeft, "Left"},       {KeyName::kRight, "Right"},
    {KeyName::kHome, "Home"},       {KeyName::kEnd, "End"},
    {KeyName::kPageUp, "PgUp"},     {KeyName::kPageDown, "PgDn"},
    {KeyName::kInsert, "Ins"},      {KeyName::kDelete, "Del"},
    {KeyName::kKeypad0, "KP0"},     {KeyName::kKeypad1, "KP1"},
    {KeyName::kKeypad2, "KP2"},     {KeyName::kKeypad3, "KP3"},
    {KeyName::kKeypad4, "KP4"},     {KeyName::kKeypad5, "KP5"},
    {KeyName::kKeypad6, "KP6"},     {KeyName::kKeypad7, "KP7"},
    {KeyName::kKeypad8, "KP8"},     {KeyName::kKeypad9, "KP9"},
    {KeyName::kKeypadPoint, "KP."}, {KeyName::kKeypadEnter, "KPEnter"},
    {KeyName::kKeypadPlus, "KP+"},  {KeyName::kKeypadMinus, "KP-"},
    {KeyName::kKeypadTimes, "KP*"}, {KeyName::kKeypadSlash, "KP/"},
};

// Ctrl-2 (a terminal's Ctrl-Space): character 00h, scan code 03h.
constexpr uint16_t kNulKeystroke = KeyPair(0x03, 0x00);

HostKey Keystroke(uint16_t ax) {
  return {HostKey::kKeystroke, ax};
}

HostKey Named(const char* name) {
  return Keystroke(FindNamedKey(name)->ax);
}

bool AsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// F1-F10 and F11 as the PC gives them plain, with Shift, with Ctrl and with Alt.
HostKey FunctionKey(const KeyEvent& event, int number) {
  if (number == 12) return {HostKey::kHostMenu, 0};
  // F11 has its own codes because it doesn't continue the F1-F10 runs: counting on from 3Bh would
  // give 45h, not 85h.
  if (number == 11)
    return Keystroke(KeyPair(event.alt ? 0x8B : event.ctrl ? 0x89 : event.shift ? 0x87 : 0x85, 0));
  // Alt wins over Ctrl, and Ctrl over Shift, when several are held. Shift-F3 gives 54h + 3 - 1 =
  // 56h.
  const uint8_t base = event.alt ? 0x68 : event.ctrl ? 0x5E : event.shift ? 0x54 : 0x3B;
  return Keystroke(KeyPair(static_cast<uint8_t>(base + number - 1), 0));
}

HostKey CharacterKeystroke(const KeyEvent& event) {
  const char32_t c = event.character;
  const bool ctrl = event.ctrl && !event.altGr;
  const bool alt = event.alt && !event.altGr;
  uint16_t ax = 0;
  // These codes must be taken first: 8, 9 and 13 are also Ctrl-H, Ctrl-I and Ctrl-M, and the
  // control-code test below would turn them into letters.
  switch (c) {
    case 0:
      return Keystroke(kNulKeystroke);
    case 13:
      return Named("Enter");
    case 8:
    case 127:
      return Named("Bksp");
    case 9:
      return Named(event.shift ? "Shift-Tab" : "Tab");
    case 27:
      return Named("Esc");
    default:
      break;
  }
  // A control code needs no ctrl flag: 01h becomes 'a' + 1 - 1 = 'a' and is looked up as Ctrl-A.
  if (c >= 1 && c <= 26 && CtrlLetterKey(static_cast<char>('a' + c - 1), ax)) return Keystroke(ax);
  if (alt && AsciiLetter(c) && AltLetterKey(static_cast<char>(c), ax)) return Keystroke(ax);
  if (ctrl && AsciiLetter(c) && CtrlLetterKey(static_cast<char>(c), ax)) return Keystroke(ax);
  if (ctrl && (c == '2' || c == '@')) return Keystroke(kNulKeystroke);
  // A Ctrl or Alt combination that matched nothing above ends up here as the plain character.
  if (c < 0x80 && CharacterKey(static_cast<char>(c), ax)) return Keystroke(ax);
  uint8_t code = 0;
  // Characters beyond ASCII carry scan code 0: U+00E9 is 82h in code page 437, so ax is 0082h.
  if (c >= 0x80 && UnicodeToCp437(c, code)) return Keystroke(KeyPair(0, code));
  return {};
}

}  // namespace

HostKey DecodeKeyEvent(const KeyEvent& event) {
  switch (event.key) {
    case KeyName::kCharacter:
      return CharacterKeystroke(event);
    case KeyName::kTab:
      return Named(event.shift ? "Shift-Tab" : "Tab");
    case KeyName::kBreak:
      return Keystroke(0);  // as the PC's BIOS puts Ctrl-Break in the keyboard buffer
    default:
      break;
  }
  const int key = static_cast<int>(event.key);
  // Relies on kF1 to kF12 being consecutive in KeyName: kF3 gives 2 + 1 = 3.
  if (key >= static_cast<int>(KeyName::kF1) && key <= static_cast<int>(KeyName::kF12))
    return FunctionKey(event, key - static_cast<int>(KeyName::kF1) + 1);
  for (const KeyByName& named : kKeysByName)
    if (named.key == event.key) return Named(named.name);
  return {};
}

}  // namespace pc::host
