// Text output, attributes, the colour scheme and key input, in-process on the emulated PC.
#include <gtest/gtest.h>

#include <string>

#include "pc/host/model/machine.h"
#include "screen/keyboard.h"
#include "screen/screen_machine.h"

namespace {

using screen_test::AttrAt;
using screen_test::CharAt;
using screen_test::CursorColumn;
using screen_test::CursorRow;

// A fresh machine for each test sets the bell count to 0 and the attribute to 0x1F, which the
// checks below take as their starting point.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override { screen_test::StartMachine(); }
};

TEST_F(TextTest, SetTextAttributeKeepsThreeColourBitsAndTheTwoFlags) {
  struct Case {
    int background, foreground, intensity, blink;
    uint16_t attribute;
  };
  // Background and foreground keep their low three bits: 9 becomes 1 and gives 0x10, 15 becomes 7.
  // Intensity adds 0x08 and blink 0x80 for a non-zero value, so 2 and -1 count as on: 6, 3, 0, -1
  // gives 0x60 + 0x03 + 0x80 = 0xE3.
  const Case cases[] = {
      {1, 7, 1, 0, 0x1F}, {4, 7, 1, 1, 0xCF}, {7, 0, 0, 0, 0x70},  {1, 15, 0, 0, 0x17},
      {9, 0, 0, 0, 0x10}, {0, 8, 2, 0, 0x08}, {6, 3, 0, -1, 0xE3}, {0x17, 0x0F, 1, 1, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.background << "," << c.foreground << "," << c.intensity << "," << c.blink);
    // A value with both bytes set shows that the whole word is replaced, not just its low half.
    TextAttribute = 0xABCD;
    SetTextAttribute(c.background, c.foreground, c.intensity, c.blink);
    EXPECT_EQ(TextAttribute, c.attribute);
  }
}

TEST_F(TextTest, DisplayKindChoosesTheScheme) {
  struct Case {
    int16_t kind;
    bool colour;
  };
  // Kinds 0 to 2 select colour; the others tried, -1 included, fall to monochrome.
  const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    displayKind = c.kind;
    // Reads displayKind, so the kind has to be stored first.
    SelectColorScheme();
    EXPECT_EQ(ColorScheme.normalBackground, c.colour ? 1 : 0);
    EXPECT_EQ(ColorScheme.alertAttribute, c.colour ? 0x4F : 0x70);
    EXPECT_EQ(ColorScheme.statusAttribute, c.colour ? 0x1E : 0x0F);
    EXPECT_EQ(TextAttribute, c.colour ? 0x1F : 0x07);
    SetHighlight(1);
    EXPECT_EQ(TextAttribute, c.colour ? 0x4F : 0x70);
    SetHighlight(0);
    EXPECT_EQ(TextAttribute, c.colour ? 0x1F : 0x07);
    // Leaving intensity out takes 0x08 off the colour attribute, 0x1F to 0x17. The monochrome one
    // is 0x07 already and stays.
    SetTextAttribute(ColorScheme.normalBackground, ColorScheme.normalForeground, 0,
                     ColorScheme.blink);
    EXPECT_EQ(TextAttribute, c.colour ? 0x17 : 0x07);
  }
}

TEST_F(TextTest, AlertAndStatusShareOneSavedSlot) {
  SetTextAttribute(1, 3, 0, 0);
  UseAlertAttribute(0x100);  // only the low 8 bits ask for the bell
  EXPECT_EQ(TextAttribute, 0x4F);
  EXPECT_EQ(savedAttribute, 0x13);
  EXPECT_EQ(pc::host::BellCount(), 0);
  // This saves the current 0x4F over the 0x13 saved before. Two such calls in a row therefore lose
  // the first attribute, and going back is one step deep, by assigning savedAttribute.
  UseStatusAttribute();
  EXPECT_EQ(TextAttribute, 0x1E);
  TextAttribute = savedAttribute;
  EXPECT_EQ(TextAttribute, 0x4F);
  UseAlertAttribute(1);
  EXPECT_EQ(pc::host::BellCount(), 1);
}

TEST_F(TextTest, PutCharWritesPrintablesInTheAttributeAndPerformsControls) {
  SetCursor(5, 10);
  PutChar(0x1CD);  // only the low 8 bits count
  EXPECT_EQ(CharAt(5, 10), 0xCD);
  EXPECT_EQ(AttrAt(5, 10), 0x1F);
  EXPECT_EQ(CursorColumn(), 11);

  // The cell under the cursor, kept to show that the bell neither prints nor moves.
  uint16_t cellBefore = screen_test::Cell(5, 11);
  PutChar(7);
  EXPECT_EQ(pc::host::BellCount(), 1);
  EXPECT_EQ(screen_test::Cell(5, 11), cellBefore);
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(CursorColumn(), 11);

  // Line feed moves the row alone and carriage return the column alone; a new line takes both.
  PutChar(10);
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(CursorColumn(), 11);
  PutChar(13);
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(CursorColumn(), 0);
  EXPECT_EQ(AttrAt(6, 0), 0x07);  // control characters never take the attribute
}

TEST_F(TextTest, OnlyTheLastCellScrollsTheScreen) {
  SetCursor(0, 0);
  PutChar('T');
  // The end of a row above the last wraps the cursor to the next row without scrolling.
  SetCursor(23, 79);
  PutChar('x');
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 0);
  EXPECT_EQ(CharAt(0, 0), 'T');
  EXPECT_EQ(CharAt(23, 79), 'x');

  // Scrolling moves 'y' from row 24 to 23 and 'x' from 23 to 22, and the 'T' of row 0 drops off
  // the top.
  SetCursor(24, 79);
  PutChar('y');
  EXPECT_EQ(CharAt(23, 79), 'y');
  EXPECT_EQ(CharAt(22, 79), 'x');
  EXPECT_NE(CharAt(0, 0), 'T');
  EXPECT_EQ(CursorRow(), 24);
}

TEST_F(TextTest, ClearToEndOfLineBlanksTheRestOfTheRowInTheAttribute) {
  SetCursor(24, 0);
  // 79 characters, not 80: the eightieth would scroll the row away before it could be cleared.
  for (int i = 0; i < 79; ++i) PutChar('#');
  SetTextAttribute(4, 7, 1, 0);
  // Blanks column 79 as well, yet the screen must not scroll, and the cursor ends at the column
  // given.
  ClearToEndOfLine(24, 0);
  for (int col = 0; col < 80; ++col) {
    EXPECT_EQ(CharAt(24, col), ' ') << col;
    EXPECT_EQ(AttrAt(24, col), 0x4F) << col;
  }
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 0);

  SetCursor(3, 0);
  PutChar('k');
  // Starts in mid-row: column 39 and the row below keep the 0x07 that ClearScreen gave them.
  ClearToEndOfLine(3, 40);
  EXPECT_EQ(CharAt(3, 0), 'k');
  EXPECT_EQ(AttrAt(3, 39), 0x07);
  EXPECT_EQ(AttrAt(3, 40), 0x4F);
  EXPECT_EQ(AttrAt(4, 0), 0x07);
}

TEST_F(TextTest, ClearScreenUsesAttributeSevenAndHomesTheCursor) {
  SetCursor(10, 10);
  PutChar('z');
  // The current attribute is 0x1F here, so 0x07 in the blanks shows that clearing does not use it.
  ClearScreen();
  EXPECT_EQ(CharAt(10, 10), ' ');
  EXPECT_EQ(AttrAt(10, 10), 0x07);
  EXPECT_EQ(AttrAt(24, 79), 0x07);
  EXPECT_EQ(CursorRow(), 0);
  EXPECT_EQ(CursorColumn(), 0);
}

TEST_F(TextTest, CursorShapeHidesAndComesBack) {
  // RestoreCursorShape puts back what this variable holds, so it must be filled before the cursor
  // is hidden.
  savedCursorShape = PeekWord(pc::kBiosDataSegment, pc::kBdaCursorShape);
  HideCursor();
  EXPECT_EQ(PeekWord(pc::kBiosDataSegment, pc::kBdaCursorShape), 0x1000);
  RestoreCursorShape();
  EXPECT_EQ(PeekWord(pc::kBiosDataSegment, pc::kBdaCursorShape), savedCursorShape);
}

TEST_F(TextTest, PeekAndPokeReachRealModeMemory) {
  PokeWord(0x1234, 0x0010, 0xBEEF);
  // A segment counts 16 bytes: 0x12340 + 0x10 and 0x12350 + 0 are the same address. The low byte,
  // 0xEF, comes first.
  EXPECT_EQ(PeekWord(0x1235, 0x0000), 0xBEEF);
  EXPECT_EQ(pc::ReadMemoryByte(0x1235, 0x0000), 0xEF);
}

TEST(KeyboardTest, KeystrokesBecomeKeyCodes) {
  struct Case {
    const char* script;
    KeyCode key;
  };
  // A raw entry gives the character byte, then the scan code, both in hex. Alt-A has scan code 1Eh
  // and returns 1Eh + 80h = 158; 84h has the top bit set already and returns 132. The pair 00,03
  // is a case apart and returns 0.
  const Case cases[] = {
      {"<Enter>", KeyEnter},
      {"<Esc>", KeyEscape},
      {"a", 97},
      {"<F1>", KeyF1},
      {"<Up>", KeyUp},
      {"<Down>", KeyDown},
      {"<Left>", KeyLeft},
      {"<Right>", KeyRight},
      {"<Home>", KeyHome},
      {"<End>", KeyEnd},
      {"<PgUp>", KeyPgUp},
      {"<PgDn>", KeyPgDn},
      {"<Alt-A>", 158},
      {"<raw:00,03>", 0},
      {"<raw:00,84>", 132},
      {"<raw:E0,00>", 224},
      {"<raw:00,00>", KeyNone},
      {"<raw:41,1E>", 'A'},
      // The BIOS's standard read passes over scan codes above 84h: the next key comes.
      {"<raw:00,F0><raw:00,84>", 132},
  };
  // One machine serves the whole table, so each row must use up its script: a key left over would
  // be read by the next row.
  screen_test::StartMachine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string error;
    ASSERT_TRUE(pc::host::QueueKeyScript(c.script, error)) << error;
    EXPECT_EQ(ReadKey(), c.key);
  }
}

TEST(KeyboardTest, KeysTypedAheadComeBackInOrder) {
  screen_test::StartMachine();
  std::string error;
  ASSERT_TRUE(pc::host::QueueKeyScript("x<F1>y", error)) << error;
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(ReadKey(), KeyF1);
  EXPECT_EQ(ReadKey(), 'y');
}

}  // namespace
