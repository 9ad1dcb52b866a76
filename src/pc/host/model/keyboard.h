// The keyboard of a US PC: keys as the BIOS reports them (scan code high, character low),
// the key-script language that types them, and the keystroke buffer.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace pc::host {

struct NamedKey {
  const char* name;  // as written in a key script between < and >
  uint16_t ax;
};

constexpr uint16_t KeyPair(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>((scan << 8) | character);
}

// The keypad keys ("KP7") are those of the numeric keypad with Num Lock on: the character
// with the keypad's own scan code.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", KeyPair(0x1C, 0x0D)},   {"Esc", KeyPair(0x01, 0x1B)},
    {"Tab", KeyPair(0x0F, 0x09)},     {"Shift-Tab", KeyPair(0x0F, 0x00)},
    {"Bksp", KeyPair(0x0E, 0x08)},    {"Space", KeyPair(0x39, 0x20)},
    {"F1", KeyPair(0x3B, 0)},         {"F2", KeyPair(0x3C, 0)},
    {"F3", KeyPair(0x3D, 0)},         {"F4", KeyPair(0x3E, 0)},
    {"F5", KeyPair(0x3F, 0)},         {"F6", KeyPair(0x40, 0)},
    {"F7", KeyPair(0x41, 0)},         {"F8", KeyPair(0x42, 0)},
    {"F9", KeyPair(0x43, 0)},         {"F10", KeyPair(0x44, 0)},
    {"F11", KeyPair(0x85, 0)},        {"Home", KeyPair(0x47, 0)},
    {"Up", KeyPair(0x48, 0)},         {"PgUp", KeyPair(0x49, 0)},
    {"Left", KeyPair(0x4B, 0)},       {"Right", KeyPair(0x4D, 0)},
    {"End", KeyPair(0x4F, 0)},        {"Down", KeyPair(0x50, 0)},
    {"PgDn", KeyPair(0x51, 0)},       {"Ins", KeyPair(0x52, 0)},
    {"Del", KeyPair(0x53, 0)},        {"KP0", KeyPair(0x52, '0')},
    {"KP1", KeyPair(0x4F, '1')},      {"KP2", KeyPair(0x50, '2')},
    {"KP3", KeyPair(0x51, '3')},      {"KP4", KeyPair(0x4B, '4')},
    {"KP5", KeyPair(0x4C, '5')},      {"KP6", KeyPair(0x4D, '6')},
    {"KP7", KeyPair(0x47, '7')},      {"KP8", KeyPair(0x48, '8')},
    {"KP9", KeyPair(0x49, '9')},      {"KP.", KeyPair(0x53, '.')},
    {"KPEnter", KeyPair(0x1C, 0x0D)}, {"KP+", KeyPair(0x4E, '+')},
    {"KP-", KeyPair(0x4A, '-')},      {"KP*", KeyPair(0x37, '*')},
    {"KP/", KeyPair(0x35, '/')},
};

// Keys that only the enhanced (101-key) keyboard has, F11 and F12 with their shifted forms
// among them, have scan codes above 84h. The standard read (interrupt 16h, function 00h)
// passes over them, as the PC BIOS does, and returns the next key.
constexpr uint8_t kLastStandardScanCode = 0x84;
constexpr bool StandardReadTakes(uint16_t ax) {
  return (ax >> 8) <= kLastStandardScanCode;
}

// True when the names are the same, letter case (ASCII) not counting: key names, media names.
bool SameName(const std::string& a, const char* b);

// The named key, the case of the name not counting; null when there is none.
const NamedKey* FindNamedKey(const std::string& name);

// The key that types a printable ASCII character (20h-7Eh); false for any other.
bool CharacterKey(char character, uint16_t& ax);
// Alt or Ctrl with a letter (either case); false when `letter` isn't one.
bool AltLetterKey(char letter, uint16_t& ax);
bool CtrlLetterKey(char letter, uint16_t& ax);

// One step of a key script: a keystroke, or a registered host action.
struct ScriptItem {
  bool isAction = false;
  uint16_t ax = 0;
  size_t action = 0;  // index of the registered action
};

// Parses a whole script; false with a message naming the first bad token.
bool ParseKeyScript(const std::string& script, std::vector<ScriptItem>& items, std::string& error);

// Next keystroke of the queued script, after running the actions in front of it; false
// when the script is used up.
bool TakeScriptKey(uint16_t& ax);
void ClearKeyQueue();

}  // namespace pc::host
