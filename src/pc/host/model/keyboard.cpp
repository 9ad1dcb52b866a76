/*
 * Turns key-script text into keystrokes in the BIOS form and hands them out one at a time.
 * QueueKeyScript parses a whole script with ParseKeyScript and appends the result to one
 * process-wide queue, which TakeScriptKey empties from the front. Tokens between < and > may also
 * name host actions, held in a second process-wide list. Queued items refer to these by index, so
 * an action has to be registered before a script that names it is parsed.
 */
#include "pc/host/model/keyboard.h"

#include <cctype>
#include <deque>
#include <functional>
#include <utility>

#include "pc/host/model/cp437.h"
#include "pc/host/model/machine.h"

namespace pc::host {
namespace {

// Scan codes of the US layout by character, unshifted and shifted on the same key.
struct CharacterScan {
  const char* characters;
  uint8_t firstScan;
};

// The place in the string gives the scan code, firstScan + index. In the second row '%' is at
// index 4, so its scan code is 02h + 4 = 06h, the same as for '5' in the row before it. A
// character left out would shift the codes of those after it.
constexpr CharacterScan kCharacterRows[] = {
    {"1234567890-=", 0x02}, {"!@#$%^&*()_+", 0x02}, {"qwertyuiop[]", 0x10},
    {"QWERTYUIOP{}", 0x10}, {"asdfghjkl;'`", 0x1E}, {"ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", 0x2B}, {"|ZXCVBNM<>?", 0x2B},  {" ", 0x39},
};

struct RegisteredAction {
  std::string name;
  std::function<void()> action;
};

// A local static is built at the first call, so modules may register actions at any point of
// start-up.
std::vector<RegisteredAction>& Actions() {
  static std::vector<RegisteredAction> actions;
  return actions;
}

std::deque<ScriptItem>& Queue() {
  static std::deque<ScriptItem> queue;
  return queue;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One or two hex digits: a byte; false for anything else.
bool ParseHexByte(const std::string& text, uint8_t& byte) {
  if (text.empty() || text.size() > 2) return false;
  int value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = value * 16 + digit;
  }
  byte = static_cast<uint8_t>(value);
  return true;
}

// "CC,SS": one or two hex digits each.
bool ParseRaw(const std::string& text, uint16_t& ax) {
  // The character comes first in the token and the scan code second, the reverse of their order in
  // AX: "0D,1C" gives 1C0Dh.
  const size_t comma = text.find(',');
  uint8_t character = 0, scan = 0;
  if (comma == std::string::npos || !ParseHexByte(text.substr(0, comma), character) ||
      !ParseHexByte(text.substr(comma + 1), scan))
    return false;
  ax = KeyPair(scan, character);
  return true;
}

// Key names are tried before registered actions, so an action that shares a key's name can't be
// reached from a script. The Alt-, Ctrl- and raw: forms return their own verdict: "Alt-1" fails
// without a look at the actions.
bool ParseToken(const std::string& token, ScriptItem& item) {
  item = ScriptItem{};
  if (const NamedKey* key = FindNamedKey(token)) {
    item.ax = key->ax;
    return true;
  }
  if (SameName(token, "lt")) return CharacterKey('<', item.ax);
  if (token.size() == 5 && SameName(token.substr(0, 4), "Alt-"))
    return AltLetterKey(token[4], item.ax);
  if (token.size() == 6 && SameName(token.substr(0, 5), "Ctrl-"))
    return CtrlLetterKey(token[5], item.ax);
  if (token.size() > 4 && SameName(token.substr(0, 4), "raw:"))
    return ParseRaw(token.substr(4), item.ax);
  const auto& actions = Actions();
  for (size_t i = 0; i < actions.size(); ++i) {
    if (SameName(token, actions[i].name.c_str())) {
      item.isAction = true;
      item.action = i;
      return true;
    }
  }
  return false;
}

}  // namespace

const NamedKey* FindNamedKey(const std::string& name) {
  for (const NamedKey& key : kNamedKeys)
    if (SameName(name, key.name)) return &key;
  return nullptr;
}

bool CharacterKey(char character, uint16_t& ax) {
  for (const CharacterScan& row : kCharacterRows) {
    for (int i = 0; row.characters[i] != '\0'; ++i) {
      if (row.characters[i] == character) {
        ax = KeyPair(static_cast<uint8_t>(row.firstScan + i), static_cast<uint8_t>(character));
        return true;
      }
    }
  }
  return false;
}

// Takes the scan code of the plain lowercase key and sets the character to 0: Alt-A is 1E00h.
bool AltLetterKey(char letter, uint16_t& ax) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return false;
  uint16_t plain = 0;
  CharacterKey(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))), plain);
  ax = KeyPair(static_cast<uint8_t>(plain >> 8), 0);
  return true;
}

// The control character is the letter's place in the alphabet: Ctrl-C has scan code 2Eh and
// character 3, so 2E03h.
bool CtrlLetterKey(char letter, uint16_t& ax) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return false;
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  uint16_t plain = 0;
  CharacterKey(lower, plain);
  ax = KeyPair(static_cast<uint8_t>(plain >> 8), static_cast<uint8_t>(lower - 'a' + 1));
  return true;
}

bool ParseKeyScript(const std::string& script, std::vector<ScriptItem>& items, std::string& error) {
  items.clear();
  const std::u32string glyphs = DecodeUtf8(script);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const char32_t glyph = glyphs[i];
    ScriptItem item;
    if (glyph == U'<') {
      size_t close = glyphs.find(U'>', i + 1);
      std::string token;
      bool ascii = close != std::u32string::npos;
      for (size_t k = i + 1; ascii && k < close; ++k) {
        if (glyphs[k] >= 0x80) ascii = false;
        token += static_cast<char>(glyphs[k]);
      }
      if (close == std::u32string::npos) {
        error = "key script: '<' without '>' (write <lt> for the character <)";
        return false;
      }
      if (!ascii || !ParseToken(token, item)) {
        std::string written;
        for (size_t k = i; k <= close; ++k) AppendUtf8(written, glyphs[k]);
        error = "key script: unknown key " + written;
        return false;
      }
      i = close;
    } else if (glyph == U'\n' || glyph == U'\r') {
      continue;  // line breaks only lay out a key file
    } else if (glyph == U'\t') {
      item.ax = FindNamedKey("Tab")->ax;
    } else if (glyph < 0x80 && CharacterKey(static_cast<char>(glyph), item.ax)) {
      // a key of the US layout
    } else {
      uint8_t code = 0;
      if (glyph < 0x20 || glyph == 0x7F || !UnicodeToCp437(glyph, code)) {
        std::string written;
        AppendUtf8(written, glyph);
        error = "key script: no key types the character '" + written + "'";
        return false;
      }
      item.ax = KeyPair(0, code);  // typed with Alt and the keypad: no scan code
    }
    items.push_back(item);
  }
  return true;
}

bool TakeScriptKey(uint16_t& ax) {
  auto& queue = Queue();
  while (!queue.empty()) {
    ScriptItem item = queue.front();
    // The item leaves the queue before its action runs, so an action may itself queue keys or
    // clear the queue. Actions after the last key still run before the script is reported used up.
    queue.pop_front();
    if (!item.isAction) {
      ax = item.ax;
      return true;
    }
    Actions()[item.action].action();
  }
  return false;
}

void ClearKeyQueue() {
  Queue().clear();
}

bool QueueKeyScript(const std::string& script, std::string& error) {
  // Parsing goes to a local list because ParseKeyScript may leave the items before a bad token in
  // it; the queue changes only once the whole script is accepted.
  std::vector<ScriptItem> items;
  if (!ParseKeyScript(script, items, error)) return false;
  Queue().insert(Queue().end(), items.begin(), items.end());
  return true;
}

void RegisterScriptAction(const std::string& name, std::function<void()> action) {
  for (auto& existing : Actions()) {
    // A name already present keeps its index and gets the new action, so items queued earlier run
    // the replacement.
    if (SameName(name, existing.name.c_str())) {
      existing.action = std::move(action);
      return;
    }
  }
  Actions().push_back({name, std::move(action)});
}

bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  // Both names must end together; otherwise "F1" would match "F11".
  return i == a.size() && b[i] == '\0';
}

}  // namespace pc::host
