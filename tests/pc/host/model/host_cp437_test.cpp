#include <gtest/gtest.h>

#include <set>

#include "cp437_reference.h"
#include "pc/host/model/cp437.h"

// The program's table against Python's cp437 codec and the standard glyphs of the control
// codes: every code, both ways.
TEST(HostCp437, MatchesTheReferenceCodePage) {
  for (int code = 0; code < 256; ++code) {
    const char32_t reference = cp437_reference::kGlyphs[code];
    EXPECT_EQ(static_cast<uint32_t>(pc::host::Cp437ToUnicode(static_cast<uint8_t>(code))),
              static_cast<uint32_t>(reference))
        << "code " << std::hex << code;
    uint8_t back = 0;
    if (code == 0) continue;  // a blank is 20h
    EXPECT_TRUE(pc::host::UnicodeToCp437(reference, back) && back == code)
        << "glyph U+" << std::hex << static_cast<uint32_t>(reference) << " to " << int{back}
        << ", not " << code;
  }
}

TEST(HostCp437, EveryCodeHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    char32_t glyph = pc::host::Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << code;
    uint8_t back = 0;
    ASSERT_TRUE(pc::host::UnicodeToCp437(glyph, back)) << code;
    EXPECT_EQ(back, code);
  }
  EXPECT_EQ(pc::host::Cp437ToUnicode(0x00), U' ');       // NUL shows as a blank
  EXPECT_EQ(pc::host::Cp437ToUnicode(0xC9), U'\u2554');  // a spot check of the box corners
  EXPECT_EQ(pc::host::Cp437ToUnicode(0xDB), U'\u2588');
  uint8_t code = 0;
  EXPECT_FALSE(pc::host::UnicodeToCp437(U'\u20AC', code));
}

TEST(HostCp437, Utf8RoundTrip) {
  std::string text;
  for (char32_t glyph : {U'A', U'\u00E9', U'\u2554', U'\U0001F600'})
    pc::host::AppendUtf8(text, glyph);
  EXPECT_EQ(text, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
  EXPECT_EQ(pc::host::DecodeUtf8(text), U"A\u00E9\u2554\U0001F600");
  EXPECT_EQ(pc::host::DecodeUtf8("a\xC3"), U"a\uFFFD");
}
