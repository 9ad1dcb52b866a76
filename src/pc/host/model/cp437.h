// Code page 437: the PC's character set, as Unicode glyphs.
#pragma once
#include <stdint.h>

#include <string>

namespace pc::host {

// The glyph the PC shows for a character code. 00h shows as a blank (U+0020).
char32_t Cp437ToUnicode(uint8_t code);

// The character code of a glyph; false when code page 437 has no such glyph.
bool UnicodeToCp437(char32_t glyph, uint8_t& code);

// UTF-8 helpers for the host's text output.
void AppendUtf8(std::string& out, char32_t glyph);
// Decodes UTF-8; malformed bytes come out as U+FFFD.
std::u32string DecodeUtf8(const std::string& text);

}  // namespace pc::host
