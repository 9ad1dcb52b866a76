// Saved regions, boxes, the status line and the key-help line, in-process.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "screen/format.h"
#include "screen/region.h"
#include "screen/screen_machine.h"

namespace {

using screen_test::AttrAt;
using screen_test::Cell;
using screen_test::CharAt;
using screen_test::TextAt;

// Tests fill the screen with a known pattern, draw or restore, and compare with Pattern, so a cell
// that should have been left alone is told from one that was rewritten. FillScreen and Pattern
// must therefore keep the same formula.
class RegionTest : public ::testing::Test {
 protected:
  void SetUp() override { screen_test::StartMachine(); }

  // Fills the whole screen with a pattern that differs from cell to cell.
  static void FillScreen() {
    // Values run from 0x2000 to 0x27CF, one for each of the 2000 cells. They are stored as words
    // in video memory, which leaves the cursor and TextAttribute out of it.
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col)
        PokeWord(ColorScheme.videoSegment, static_cast<uint16_t>(row * 160 + col * 2),
                 static_cast<uint16_t>(0x2000 + row * 80 + col));
  }
  static uint16_t Pattern(int row, int col) {
    return static_cast<uint16_t>(0x2000 + row * 80 + col);
  }
};

TEST_F(RegionTest, MainFrameWithTitle) {
  FillScreen();
  // Height and width are those of the inside: 22 by 78 puts the far corner at row 0 + 22 + 1 = 23
  // and column 0 + 78 + 1 = 79.
  DrawBox(0, 0, 22, 78, 1, "Disktwin/Backup, Version 1.03", 0);
  EXPECT_EQ(CharAt(0, 0), 0xC9);
  EXPECT_EQ(CharAt(0, 79), 0xBB);
  EXPECT_EQ(CharAt(23, 0), 0xC8);
  EXPECT_EQ(CharAt(23, 79), 0xBC);
  // The decorated title, 33 characters, at 78 / 2 - 33 / 2 + 1 = 24.
  EXPECT_EQ(TextAt(0, 24, 33), "\xB5 Disktwin/Backup, Version 1.03 \xC6");
  // The title covers columns 24 to 24 + 33 - 1 = 56 of the top edge; the bottom edge has no gap.
  for (int col = 1; col <= 78; ++col) {
    if (col < 24 || col > 56) {
      EXPECT_EQ(CharAt(0, col), 0xCD) << col;
    }
    EXPECT_EQ(CharAt(23, col), 0xCD) << col;
  }
  for (int row = 1; row <= 22; ++row) {
    EXPECT_EQ(CharAt(row, 0), 0xBA) << row;
    EXPECT_EQ(CharAt(row, 79), 0xBA) << row;
    // The box blanks its inside, so none of the pattern may show through. ASSERT stops at the
    // first wrong cell instead of reporting up to 1716 of them.
    for (int col = 1; col <= 78; ++col) ASSERT_EQ(Cell(row, col), 0x1F20) << row << "," << col;
  }
  for (int row = 0; row <= 23; ++row)
    for (int col : {0, 79}) EXPECT_EQ(AttrAt(row, col), 0x1F);
  for (int col = 0; col < 80; ++col) EXPECT_EQ(Cell(24, col), Pattern(24, col)) << col;
}

TEST_F(RegionTest, ShadowedBoxAndTheRegionThatHoldsIt) {
  FillScreen();
  // One row and one column more than the 1 by 12 box below, to take in its shadow. With the
  // borders that is 4 rows of 15 cells, 60 in all.
  ScreenCell save[ScreenSaveCells(2, 13)];
  SaveRegion(save, 4, 58, 2, 13);
  // The save area holds rows 4-7, columns 58-72, row after row.
  int k = 0;
  for (int row = 4; row <= 7; ++row)
    for (int col = 58; col <= 72; ++col) EXPECT_EQ(save[k++], Pattern(row, col));

  DrawBox(4, 58, 1, 12, 1, nullptr, 1);
  EXPECT_EQ(CharAt(4, 58), 0xC9);
  EXPECT_EQ(CharAt(4, 71), 0xBB);
  EXPECT_EQ(CharAt(5, 58), 0xBA);
  EXPECT_EQ(CharAt(5, 71), 0xBA);
  EXPECT_EQ(CharAt(6, 58), 0xC8);
  EXPECT_EQ(CharAt(6, 71), 0xBC);
  for (int col = 59; col <= 70; ++col) {
    EXPECT_EQ(CharAt(4, col), 0xCD);
    EXPECT_EQ(Cell(5, col), 0x1F20);
    EXPECT_EQ(CharAt(6, col), 0xCD);
  }
  // The shadow starts one row below the top edge, so the cell beside the upper right corner keeps
  // its pattern.
  EXPECT_EQ(Cell(4, 72), Pattern(4, 72));
  EXPECT_EQ(Cell(5, 72), 0x10DB);
  EXPECT_EQ(Cell(6, 72), 0x10DB);
  // Under the box the shadow starts two columns in from the left edge, at column 60, as upper half
  // blocks (DFh); at the side it is full blocks (DBh).
  EXPECT_EQ(Cell(7, 58), Pattern(7, 58));
  EXPECT_EQ(Cell(7, 59), Pattern(7, 59));
  for (int col = 60; col <= 72; ++col) EXPECT_EQ(Cell(7, col), 0x10DF) << col;
  EXPECT_EQ(Cell(7, 73), Pattern(7, 73));
  EXPECT_EQ(Cell(8, 60), Pattern(8, 60));
  // The shadow is drawn in 0x10, yet the caller's attribute must be in force again afterwards.
  EXPECT_EQ(TextAttribute, 0x1F);

  PrintAt(5, 60, "inside");
  // The save area carries no position in the cells checked above, so the restore is given the same
  // rectangle as the save. Box, shadow and the text printed inside must vanish together.
  RestoreRegion(save, 4, 58, 2, 13);
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      ASSERT_EQ(Cell(row, col), Pattern(row, col)) << row << "," << col;
}

TEST_F(RegionTest, SingleLineBoxCentresItsTitle) {
  DrawBox(8, 12, 6, 56, 0, "Selection Menu", 0);
  // The decorated title has 14 + 4 = 18 characters and starts at 12 + 56 / 2 - 18 / 2 + 1 = 32, so
  // columns 31 and 50 are border again.
  EXPECT_EQ(TextAt(8, 32, 18), "\xB4 Selection Menu \xC3");
  EXPECT_EQ(CharAt(8, 31), 0xC4);
  EXPECT_EQ(CharAt(8, 50), 0xC4);
  EXPECT_EQ(CharAt(8, 12), 0xDA);
  EXPECT_EQ(CharAt(8, 69), 0xBF);
  EXPECT_EQ(CharAt(15, 12), 0xC0);
  EXPECT_EQ(CharAt(15, 69), 0xD9);
  EXPECT_EQ(CharAt(9, 12), 0xB3);
  EXPECT_EQ(CharAt(14, 69), 0xB3);
}

TEST_F(RegionTest, RestoreRegionPutsBackOnlyItsRectangle) {
  FillScreen();
  ScreenCell save[ScreenSaveCells(3, 5)];
  SaveRegion(save, 10, 20, 3, 5);
  // Eleven characters from column 18 reach column 28, two cells beyond the saved rectangle on both
  // sides; rows 8 to 16 do the same above and below.
  for (int row = 8; row <= 16; ++row) PrintAt(row, 18, "%s", "XXXXXXXXXXX");
  RestoreRegion(save, 10, 20, 3, 5);
  for (int row = 8; row <= 16; ++row) {
    for (int col = 18; col <= 28; ++col) {
      bool inside = row >= 10 && row <= 14 && col >= 20 && col <= 26;
      uint16_t expected = inside ? Pattern(row, col) : static_cast<uint16_t>(0x1F00 | 'X');
      EXPECT_EQ(Cell(row, col), expected) << row << "," << col;
    }
  }
}

TEST_F(RegionTest, WorkAreaComesBackAndRowTwentyFourStays) {
  FillScreen();
  SaveWorkArea();
  ClearScreen();
  // Written between save and restore: a restore that covered row 24 would wipe it out with the old
  // pattern.
  PrintAt(24, 0, "%s", "new key help");
  RestoreWorkArea();
  for (int row = 0; row < 24; ++row)
    for (int col = 0; col < 80; ++col)
      ASSERT_EQ(Cell(row, col), Pattern(row, col)) << row << "," << col;
  EXPECT_EQ(TextAt(24, 0, 12), "new key help");
}

TEST_F(RegionTest, StatusLineFillsItsFieldAndKeepsTheAttribute) {
  FillScreen();
  // 0x12 differs from the status attribute 0x1E, so the last check can tell a restored attribute
  // from one left behind.
  SetTextAttribute(1, 2, 0, 0);
  const char text[] = "Choose the drive that holds the source";  // 38 characters
  ASSERT_EQ(strlen(text), 38u);
  ShowStatusLine(text);
  EXPECT_EQ(TextAt(2, 4, 38), text);
  // The field is columns 4 to 77, 74 cells: 38 of text and 36 blanks from column 42 on.
  EXPECT_EQ(TextAt(2, 42, 36), std::string(36, ' '));
  for (int col = 4; col <= 77; ++col) EXPECT_EQ(AttrAt(2, col), 0x1E) << col;
  EXPECT_EQ(Cell(2, 3), Pattern(2, 3));
  EXPECT_EQ(Cell(2, 78), Pattern(2, 78));
  EXPECT_EQ(TextAttribute, 0x12);
}

TEST_F(RegionTest, KeyHelpIsCentredOnRowTwentyFour) {
  struct Case {
    std::string text;
    int column;
  };
  // The column is (80 - length) / 2 rounded down: 33 characters give 47 / 2 = 23. With 79
  // characters the text stops one short of the last cell, where writing a character would scroll
  // the screen.
  const Case cases[] = {
      {"F1 Help  Esc Cancel  Enter Select", 23},
      {std::string(79, 'k'), 0},
      {"ab", 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FillScreen();
    SetTextAttribute(1, 3, 1, 0);
    // The machine is not restarted between cases, so the count is compared with its value before
    // the call.
    int bells = pc::host::BellCount();
    ShowKeyHelp(c.text.c_str());
    for (int col = 0; col < 80; ++col) {
      bool inText = col >= c.column && col < c.column + static_cast<int>(c.text.size());
      EXPECT_EQ(CharAt(24, col), inText ? c.text[col - c.column] : ' ') << col;
      EXPECT_EQ(AttrAt(24, col), 0x4F) << col;
    }
    EXPECT_EQ(Cell(23, 0), Pattern(23, 0));  // nothing scrolled
    EXPECT_EQ(pc::host::BellCount(), bells);
    EXPECT_EQ(TextAttribute, 0x1B);
  }
}

TEST_F(RegionTest, ClearKeyHelpLineUsesTheCurrentAttribute) {
  FillScreen();
  // Background 7 on foreground 0 gives 0x70, so a cleared cell reads 0x7020. ShowKeyHelp, by
  // contrast, fills the row in 0x4F whatever the current attribute is.
  SetTextAttribute(7, 0, 0, 0);
  ClearKeyHelpLine();
  for (int col = 0; col < 80; ++col) EXPECT_EQ(Cell(24, col), 0x7020) << col;
  EXPECT_EQ(Cell(23, 79), Pattern(23, 79));
}

}  // namespace
