/*
 * Checks that code page 437 and Unicode convert both ways without loss, and that UTF-8 text is
 * encoded and decoded correctly.
 */
#include <gtest/gtest.h>

#include <set>

#include "pc/host/cp437.h"

TEST(HostCp437, EveryCodeHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 gives the same blank as 0x20 and the two would collide in `seen`.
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
  // One glyph for each UTF-8 length, from one byte to four.
  for (char32_t glyph : {U'A', U'\u00E9', U'\u2554', U'\U0001F600'})
    pc::host::AppendUtf8(text, glyph);
  EXPECT_EQ(text, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
  EXPECT_EQ(pc::host::DecodeUtf8(text), U"A\u00E9\u2554\U0001F600");
  // A two-byte sequence cut short decodes to one replacement character.
  EXPECT_EQ(pc::host::DecodeUtf8("a\xC3"), U"a\uFFFD");
}
