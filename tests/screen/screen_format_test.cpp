// The formatter, checked by what it leaves in text memory and what it returns.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "screen/format.h"
#include "screen/screen_machine.h"

namespace {

using screen_test::AttrAt;
using screen_test::Cell;
using screen_test::TextAt;

// The arguments differ in number and type from row to row, so a row holds a function that makes
// the call instead of the arguments themselves. The length of `written` doubles as the expected
// return value of a row that does not fail.
struct FormatCase {
  const char* format;
  int (*print)();  // prints the format with its arguments at (0, 0)
  const char* written;
  bool fails;  // FormatText returns -1 after writing `written`
};

// The lambda captures nothing, so it converts to the plain function pointer of the row.
// __VA_ARGS__ follows a comma and needs at least one argument, which is why "%%" is given a spare
// 0.
#define WRITES(text, format, ...)                                          \
  {                                                                        \
    format, [] { return PrintAt(0, 0, format, __VA_ARGS__); }, text, false \
  }
// Here `text` is what stands before the refused conversion: in "%d%*5d" the 7 is out before the
// digit after the star ends the call.
#define FAILS(text, format, ...)                                          \
  {                                                                       \
    format, [] { return PrintAt(0, 0, format, __VA_ARGS__); }, text, true \
  }

// Plain conversions take 16-bit values: 70000 prints as 70000 - 65536 = 4464 and 65535 as -1,
// while the l forms keep 32 bits. A precision switches zero padding off, so "%05.1d" of 5 pads
// with blanks; without one the 0 flag pads strings and characters too.
const FormatCase kCases[] = {
    WRITES("  -42", "%5d", -42),
    WRITES("-42  ", "%-5d", -42),
    WRITES("-0042", "%05d", -42),
    WRITES("+7", "%+d", 7),
    WRITES(" 7", "% d", 7),
    WRITES("+5", "%+ d", 5),
    WRITES("+5", "% +d", 5),
    WRITES(" 0042", "% 05d", 42),
    WRITES("+0042", "%+05d", 42),
    WRITES("-3", "%i", -3),
    WRITES("ff", "%x", 255),
    WRITES("0XFF", "%#X", 255),
    WRITES("0", "%#x", 0),
    WRITES("0x0000001f", "%#010x", 31),
    WRITES("0x0001f", "%#.5x", 31),
    WRITES("    0x1f", "%#8x", 31),
    WRITES("0x1f      ", "%#-10x", 31),
    WRITES("10", "%o", 8),
    WRITES("010", "%#o", 8),
    WRITES("  010", "%#5o", 8),
    WRITES("0", "%#o", 0),
    WRITES("0", "%#.0o", 0),
    WRITES("", "%.0d", 0),
    WRITES("", "%.0x", 0),
    WRITES("     ", "%05.0d", 0),
    WRITES("    5", "%05.1d", 5),
    WRITES("     007", "%8.3d", 7),
    WRITES("0ff     ", "%-8.3x", 255),
    WRITES("12345", "%3d", 12345),
    WRITES("abc", "%.3s", "abcdef"),
    WRITES("abc", "%.10s", "abc"),
    WRITES("000ab", "%05s", "ab"),
    WRITES("ab    ", "%-6s", "ab"),
    WRITES("   ", "%3s", ""),
    WRITES("   ab", "%05.2s", "abc"),
    WRITES("    A", "%5c", 'A'),
    WRITES("A  ", "%-3c", 'A'),
    WRITES("0000A", "%05c", 'A'),
    WRITES("A", "%c", 0x141),
    WRITES("%", "%%", 0),
    WRITES("    %", "%5%", 0),
    WRITES("0000%", "%05%", 0),
    WRITES("65536", "%ld", 65536L),
    WRITES("-2147483648", "%ld", -2147483647L - 1),
    WRITES("4294967295", "%lu", 4294967295UL),
    WRITES("DEADBEEF", "%lX", 0xDEADBEEFL),
    WRITES("37777777777", "%lo", 0xFFFFFFFFL),
    WRITES("65535", "%u", -1),
    WRITES("-1", "%d", 65535),
    WRITES("4464", "%d", 70000),
    WRITES("abcd", "%x", 0x1ABCD),
    WRITES("-5", "%hd", -5),
    WRITES("5", "%Lu", 5),
    WRITES("7   ", "%*d", -4, 7),
    WRITES("   7", "%*d", 4, 7),
    WRITES("007", "%.*d", 3, 7),
    WRITES("7", "%.*d", -1, 7),
    WRITES("0x12345678", "%p", reinterpret_cast<void*>(0x12345678)),
    WRITES("0", "%p", static_cast<void*>(nullptr)),
    WRITES("3x4", "%dx%d", 3, 4),
    WRITES("a-b", "%s-%s", "a", "b"),
    WRITES("x", "x%s", ""),
    FAILS("50", "50%f", 1),
    FAILS("abc", "abc%", 0),
    FAILS("", "%0-5d", 5),
    FAILS("", "%0*d", 5, 5),
    FAILS("", "%0+d", 5),
    FAILS("", "%hld", 5),
    FAILS("ab", "ab%qcd", 0),
    FAILS("7", "%d%*5d", 7, 3, 1),
};

class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override { screen_test::StartMachine(); }
};

TEST_F(FormatTest, WritesEachConversionAndCountsEveryCharacter) {
  for (const FormatCase& c : kCases) {
    SCOPED_TRACE(c.format);
    ClearScreen();
    // The longest text has 11 characters; two whole rows are remembered so that output running on
    // past its end shows up.
    uint16_t before[2][80];
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 80; ++col) before[r][col] = Cell(r, col);

    int result = c.print();

    int length = static_cast<int>(strlen(c.written));
    EXPECT_EQ(result, c.fails ? -1 : length);
    EXPECT_EQ(TextAt(0, 0, length), c.written);
    for (int col = 0; col < length; ++col) EXPECT_EQ(AttrAt(0, col), 0x1F) << "column " << col;
    // The index runs on through both rows: cell 85 is row 1, column 5.
    for (int cell = length; cell < 160; ++cell)
      EXPECT_EQ(Cell(cell / 80, cell % 80), before[cell / 80][cell % 80]) << "cell " << cell;
  }
}

TEST_F(FormatTest, StoresTheCountReached) {
  int16_t shortCount = -1;
  int32_t longCount = -1;
  // The count is 5 after the number, 6 with the bar, 10 after the padded string and 11 with the
  // full stop. "%n" stores 16 bits and "%ln" 32, so the pointer types must match.
  EXPECT_EQ(PrintAt(0, 0, "%5d%n|%-4s%ln.", 42, &shortCount, "ab", &longCount), 11);
  EXPECT_EQ(shortCount, 5);
  EXPECT_EQ(longCount, 10);
  EXPECT_EQ(TextAt(0, 0, 11), "   42|ab  .");
}

// Widths saturate at 32767, a "*" width of -32768 is 32768 wide, and the count of several wide
// fields runs past what 16 bits hold: "%ln" gets all of it, "%n" its low 16 bits.
TEST_F(FormatTest, WideFieldsAndCountsPastSixteenBits) {
  int32_t longCount = -1;
  EXPECT_EQ(PrintAt(0, 0, "%99999d%ln", 7, &longCount), 32767);
  EXPECT_EQ(longCount, 32767);
  EXPECT_EQ(PrintAt(0, 0, "%*d%ln", -32768, 7, &longCount), 32768);
  EXPECT_EQ(longCount, 32768);
  int16_t shortCount = 0;
  // Both count conversions stand after 2 * 32767 = 65534 characters; the bar brings the returned
  // total to 65535.
  EXPECT_EQ(PrintAt(0, 0, "%32767d%32767d%n%ln|", 1, 2, &shortCount, &longCount), 65535);
  EXPECT_EQ(shortCount, -2);  // 65534 in 16 bits
  EXPECT_EQ(longCount, 65534);
}

TEST_F(FormatTest, LineFeedReturnsToColumnZeroOfTheNextRow) {
  // The line feed counts as one character, 2 + 1 + 2 = 5. Unlike PutChar(10), which keeps the
  // column, it also returns to column 0.
  EXPECT_EQ(PrintAt(2, 10, "ab\ncd"), 5);
  EXPECT_EQ(TextAt(2, 10, 2), "ab");
  EXPECT_EQ(TextAt(3, 0, 2), "cd");
  EXPECT_EQ(screen_test::CursorRow(), 3);
  EXPECT_EQ(screen_test::CursorColumn(), 2);
}

TEST_F(FormatTest, PrintTextWritesAtTheCursor) {
  SetCursor(5, 70);
  EXPECT_EQ(PrintText("%s", "end"), 3);
  EXPECT_EQ(TextAt(5, 70, 3), "end");
}

TEST_F(FormatTest, ZerosOfOneNumberStopAtTheWorkArea) {
  EXPECT_EQ(PrintAt(0, 0, "%.600d", 1), 512);
  EXPECT_EQ(TextAt(0, 0, 512), std::string(511, '0') + "1");
  // The first number left its "1" at row 6, column 31, where the next one must end; without
  // clearing, the last check would pass on that leftover.
  ClearScreen();
  // The prefix shares the 512 characters: "0x", 509 zeros and the 1, which lands in cell 511 = 6 *
  // 80 + 31.
  EXPECT_EQ(PrintAt(0, 0, "%#.600x", 1), 512);
  EXPECT_EQ(TextAt(0, 0, 5), "0x000");
  EXPECT_EQ(TextAt(6, 31, 1), "1");
}

}  // namespace
