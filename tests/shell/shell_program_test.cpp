// The whole program, run headless: start-up, the title page, the main screen and the way out.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/program.h"

namespace {

// The keys that end the program from the main screen: Escape chooses Quit, Enter Exit to OS.
const std::string kLeaveMainScreen = "<Esc><Enter>";

// Attribute bytes for the parts of the title page. `notice` is also the attribute of the main
// screen, which the tests pass to ExpectMainScreen.
struct Attributes {
  uint8_t prompt, alert, rule, art, highlight, shadow, notice;
};
// The prompt is the alert attribute with the blink bit: 0x4F + 0x80 = 0xCF, and in monochrome 0x70
// + 0x80 = 0xF0.
constexpr Attributes kColour = {0xCF, 0x4F, 0x14, 0x1E, 0x0E, 0x10, 0x1B};
// Art and highlight are both 0x0E here, so the two cannot be told apart on a monochrome page;
// ExpectTitlePage allows for that.
constexpr Attributes kMonochrome = {0xF0, 0x70, 0x04, 0x0E, 0x0E, 0x00, 0x0B};

// COPY/BACKUP as it stands on rows 11-15 from column 3, and its drop shadow.
const char* const kTitleRows[] = {
    "#####  #####  #####  #   #     #  #####   ###   #####  #   #  #   #  #####",
    "#      #   #  #   #  #   #    #   #   #  #   #  #      #  #   #   #  #   #",
    "#      #   #  #####  #####   #    #####  #####  #      ###    #   #  #####",
    "#      #   #  #        #    #     #   #  #   #  #      #  #   #   #  #",
    "#####  #####  #        #   #      #####  #   #  #####  #   #  #####  #",
};
// Per row 11-16: "column:cells" with # DBh, ^ DFh, _ DCh.
const char* const kTitleShadow[] = {
    "8:_ 15:_ 22:_ 25:_ 29:_ 35:_ 42:_ 48:_ 56:_ 59:_ 63:_ 66:_ 70:_ 77:_",
    "4:#^^^^ 11:#^^ 15:# 18:#^^ 22:# 25:# 29:# 34:_^ 38:#^^ 42:# 45:_^^ 49:_ 52:#^^^^ 59:# "
    "62:_^ 66:# 70:# 73:#^^ 77:#",
    "4:# 11:# 15:# 22:# 29:# 33:_^ 42:# 49:# 52:# 61:_^ 66:# 70:# 77:#",
    "4:# 11:# 15:# 18:#^^^^ 25:^ 27:#^^ 32:_^ 38:#^^ 42:# 45:#^^ 49:# 52:# 59:#^ 62:_ 66:# "
    "70:# 73:#^^^^",
    "8:_ 15:# 18:# 27:# 31:_^ 42:# 45:# 49:# 56:_ 59:# 63:_ 70:# 73:#",
    "4:^^^^^ 11:^^^^^ 18:^ 27:^ 31:^ 38:^^^^^ 45:^ 49:^ 52:^^^^^ 59:^ 63:^ 66:^^^^^ 73:^",
};

// Turns the ASCII pictures above into code page 437 blocks. Other characters, here the blanks,
// pass through as they are.
uint8_t BlockCode(char c) {
  switch (c) {
    case '#':
      return 0xDB;
    case '^':
      return 0xDF;
    case '_':
      return 0xDC;
    default:
      return static_cast<uint8_t>(c);
  }
}

struct ExpectedCell {
  uint8_t character, attribute;
};

// Rows 11-16, columns 0-79 of the title page as the title block and its shadow leave them.
std::vector<std::vector<ExpectedCell>> ExpectedTitleBlock(const Attributes& a) {
  // Starts from blanks in the rule attribute, so cells that neither letters nor shadow touch are
  // checked too.
  std::vector<std::vector<ExpectedCell>> rows(6, std::vector<ExpectedCell>(80, {' ', a.rule}));
  // The letters fill five rows; the sixth, screen row 16, gets shadow alone.
  for (int r = 0; r < 5; ++r) {
    std::string text = kTitleRows[r];
    for (size_t i = 0; i < text.size(); ++i) rows[r][3 + i] = {BlockCode(text[i]), a.art};
  }
  for (int r = 0; r < 6; ++r) {
    std::istringstream entries(kTitleShadow[r]);
    std::string entry;
    // Entries are split at blanks. A row written as two joined literals needs the blank at the end
    // of the first, or its last entry would run into the next.
    while (entries >> entry) {
      size_t colon = entry.find(':');
      int column = std::stoi(entry.substr(0, colon));
      std::string cells = entry.substr(colon + 1);
      // "4:#^^^^" sets columns 4 to 8: one DBh, then four DFh, all in the shadow attribute.
      for (size_t i = 0; i < cells.size(); ++i)
        rows[r][column + i] = {BlockCode(cells[i]), a.shadow};
    }
  }
  return rows;
}

// Checks the sides, the bottom edge and the corners of the full-screen frame, single (0) or double
// (1); `style` indexes the corner table, so no other value will do. The top edge between the
// corners is left to the callers, because the main screen has a title in it.
void ExpectFrame(const ScreenEvent& s, int style, uint8_t attribute) {
  const uint8_t corner[2][4] = {{0xDA, 0xBF, 0xC0, 0xD9}, {0xC9, 0xBB, 0xC8, 0xBC}};
  const uint8_t horizontal = style == 0 ? 0xC4 : 0xCD;
  const uint8_t vertical = style == 0 ? 0xB3 : 0xBA;
  EXPECT_EQ(s.Char(0, 0), corner[style][0]);
  EXPECT_EQ(s.Char(0, 79), corner[style][1]);
  EXPECT_EQ(s.Char(23, 0), corner[style][2]);
  EXPECT_EQ(s.Char(23, 79), corner[style][3]);
  for (int col = 1; col <= 78; ++col) EXPECT_EQ(s.Char(23, col), horizontal) << col;
  for (int row = 1; row <= 22; ++row) {
    if (style == 1 && row == 3) continue;  // the separator joins the edges there
    EXPECT_EQ(s.Char(row, 0), vertical) << row;
    EXPECT_EQ(s.Char(row, 79), vertical) << row;
  }
  for (int row = 0; row <= 23; ++row)
    for (int col : {0, 79}) EXPECT_EQ(s.Attr(row, col), attribute) << row << "," << col;
  for (int col = 0; col < 80; ++col) EXPECT_EQ(s.Attr(23, col), attribute) << col;
}

// A rule runs from column 5 to 74 with a blank at either end. On row 21 the notice covers columns
// 12 to 68, so just the ends of the rule are compared there.
void ExpectRule(const ScreenEvent& s, int row, const Attributes& a) {
  for (int col = 5; col <= 74; ++col) {
    if (row == 21 && col >= 12 && col <= 68) continue;  // the notice line
    EXPECT_EQ(s.Char(row, col), 0xC4) << row << "," << col;
    EXPECT_EQ(s.Attr(row, col), a.rule) << row << "," << col;
  }
  EXPECT_EQ(s.Char(row, 4), ' ');
  EXPECT_EQ(s.Char(row, 75), ' ');
}

// Goes down the page band by band. The title block is compared cell by cell with
// ExpectedTitleBlock, while the art band and the notice are held to general conditions, so their
// exact content may change without breaking the test.
void ExpectTitlePage(const ScreenEvent& s, const Attributes& a) {
  ExpectFrame(s, 0, a.rule);
  for (int col = 1; col <= 78; ++col) EXPECT_EQ(s.Char(0, col), 0xC4) << col;
  for (int row : {1, 2, 3, 20, 21, 22}) ExpectRule(s, row, a);

  // The art band: block characters and blanks within columns 11-66, the tail at (8, 58).
  int lit = 0;
  for (int row = 5; row <= 8; ++row) {
    for (int col = 1; col <= 78; ++col) {
      uint8_t ch = s.Char(row, col), attr = s.Attr(row, col);
      bool block = ch == 0xDB || ch == 0xDF || ch == 0xDC;
      EXPECT_TRUE(block || ch == ' ') << row << "," << col;
      if (block) {
        EXPECT_TRUE(col >= 11 && col <= 66) << row << "," << col;
      }
      if (block && attr == a.art) ++lit;
      // On row 8 a block in the art attribute may stand at column 58 alone; blocks there in
      // another attribute are accepted.
      if (row == 8 && block && attr == a.art) {
        EXPECT_EQ(col, 58);
      }
      if (row == 8) continue;
      // Highlights must be upper half blocks. The test is skipped where art and highlight share an
      // attribute, since ordinary art cells would then fail it.
      if (block && attr == a.highlight && a.highlight != a.art) {
        EXPECT_EQ(ch, 0xDF);
      }
    }
  }
  // The loop allows the tail at this cell but does not demand it; these two checks do.
  EXPECT_EQ(s.Char(8, 58), 0xDF);
  EXPECT_EQ(s.Attr(8, 58), a.art);
  // Blanks satisfy the conditions of the loop, so a lower limit keeps an empty band from passing.
  EXPECT_GE(lit, 40);

  EXPECT_EQ(s.Cp437Text(9, 24, 9), "Halvorine");
  EXPECT_EQ(s.Attr(9, 24), a.art);

  auto expected = ExpectedTitleBlock(a);
  for (int r = 0; r < 6; ++r) {
    // Columns 0 and 79 belong to the frame, which ExpectFrame has checked.
    for (int col = 1; col <= 78; ++col) {
      EXPECT_EQ(s.Char(11 + r, col), expected[r][col].character) << 11 + r << "," << col;
      EXPECT_EQ(s.Attr(11 + r, col), expected[r][col].attribute) << 11 + r << "," << col;
    }
  }

  EXPECT_EQ(s.Cp437Text(17, 32, 14), " Version 1.03 ");
  // The 12 characters of the text take the art attribute; the blanks around them, columns 32 and
  // 45, keep that of the rule.
  for (int col = 33; col <= 44; ++col) EXPECT_EQ(s.Attr(17, col), a.art) << col;
  EXPECT_EQ(s.Attr(17, 32), a.rule);
  EXPECT_EQ(s.Attr(17, 45), a.rule);

  // The notice line: 57 characters over the middle rule, a blank at each end.
  std::string notice = s.Cp437Text(21, 12, 57);
  EXPECT_EQ(notice.front(), ' ');
  EXPECT_EQ(notice.back(), ' ');
  // The wording is left open; the line just has to hold something besides blanks.
  EXPECT_NE(notice.find_first_not_of(' '), std::string::npos);
  for (int col = 12; col <= 68; ++col) EXPECT_EQ(s.Attr(21, col), a.notice) << col;

  const std::string prompt = "PRESS (ANY KEY) TO CONTINUE";
  // 27 characters centred on 80 columns: (80 - 27) / 2 = 26, so the prompt ends at column 52. The
  // rest of the row is blank in the alert attribute.
  EXPECT_EQ(s.Cp437Text(24, 26, 27), prompt);
  for (int col = 0; col < 80; ++col) {
    bool inPrompt = col >= 26 && col < 53;
    if (!inPrompt) {
      EXPECT_EQ(s.Char(24, col), ' ') << col;
    }
    EXPECT_EQ(s.Attr(24, col), inPrompt ? a.prompt : a.alert) << col;
  }
  EXPECT_EQ(s.bells, 1);
  EXPECT_TRUE(s.cursorHidden);
  // The page is captured before the first key is taken, with its one bell already rung.
  EXPECT_EQ(s.keysRead, 0);
}

void ExpectMainScreen(const ScreenEvent& s, uint8_t attribute) {
  ExpectFrame(s, 1, attribute);
  const std::string title = "\xB5 Disktwin/Backup, Version 1.03 \xC6";
  EXPECT_EQ(s.Cp437Text(0, 24, 33), title);
  // The title takes columns 24 to 56; the double line must be whole on both sides of it.
  for (int col = 1; col <= 78; ++col) {
    if (col < 24 || col > 56) {
      EXPECT_EQ(s.Char(0, col), 0xCD) << col;
    }
    EXPECT_EQ(s.Attr(0, col), attribute) << col;
  }
  // The separator meets the double edges in the joints CCh and B9h, which is why ExpectFrame
  // passes over row 3 in this style.
  EXPECT_EQ(s.Char(3, 0), 0xCC);
  EXPECT_EQ(s.Char(3, 79), 0xB9);
  for (int col = 1; col <= 78; ++col) EXPECT_EQ(s.Char(3, col), 0xCD) << col;
  for (int col = 0; col < 80; ++col) EXPECT_EQ(s.Attr(3, col), attribute) << col;
  // Rows 1 and 2 are compared at their edges alone; from row 4 down the inside must be empty.
  for (int row = 4; row <= 22; ++row)
    for (int col = 1; col <= 78; ++col) {
      ASSERT_EQ(s.Char(row, col), ' ') << row << "," << col;
      ASSERT_EQ(s.Attr(row, col), attribute) << row << "," << col;
    }
  EXPECT_TRUE(s.cursorHidden);
}

void ExpectBlankScreen(const ScreenEvent& s) {
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(s.Char(row, col), ' ') << row << "," << col;
      ASSERT_EQ(s.Attr(row, col), 0x07) << row << "," << col;
    }
}

TEST(ProgramTest, TitlePageThenMainScreenThenBackToDos) {
  // The first Enter ends the title page, the other keys leave from the main screen.
  ProgramRun run = RunProgram({"--keys", "<Enter>" + kLeaveMainScreen});
  ASSERT_EQ(run.status, 0) << run.err;
  // Title page, main screen and exit are the least a full run can show. Screens drawn on the way
  // out may come between, so the exit is taken from the end of the list.
  ASSERT_GE(run.screens.size(), 3u);
  EXPECT_EQ(run.screens[0].mode, 3);
  ExpectTitlePage(run.screens[0], kColour);
  ExpectMainScreen(run.screens[1], kColour.notice);
  // Still 1: the title page rang it and the main screen adds none.
  EXPECT_EQ(run.screens[1].bells, 1);

  const ScreenEvent& exit = run.Last();
  EXPECT_EQ(exit.event, "exit");
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(exit.mode, 2);  // the equipment word's display kind, used as the mode number
  EXPECT_FALSE(exit.cursorHidden);
  ExpectBlankScreen(exit);
}

TEST(ProgramTest, DisplayKindAndAdapterChooseSchemeAndExitMode) {
  struct Case {
    std::vector<std::string> options;
    int titleMode;
    bool colour;
    int exitMode;
  };
  // Bits 4 and 5 of the equipment word are the display kind: 0x0031 gives 3, 0x0011 gives 1 and
  // 0x0001 gives 0. The kind sets the scheme and is then used as the exit mode, apart from the
  // hercules and mda rows, where mode 7 stays.
  const Case cases[] = {
      {{"--adapter", "vga-mono"}, 7, false, 3},  // display kind 3 used as the mode number
      {{"--adapter", "ega"}, 3, true, 2},
      {{"--adapter", "cga"}, 3, true, 2},
      {{"--adapter", "hercules"}, 7, false, 7},  // mode 3 is refused: mode 7 stays
      {{"--adapter", "mda"}, 7, false, 7},
      {{"--equipment", "0x0031"}, 3, false, 3},  // monochrome kind on a colour adapter
      {{"--equipment", "0x0001"}, 3, true, 0},
      {{"--equipment", "0x0011"}, 3, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    // The title page, the main screen, the Selections pull-down opened and closed again.
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--keys", "<Enter><Enter><Esc>" + kLeaveMainScreen});
    ProgramRun run = RunProgram(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Title page, main screen, menu open, menu closed and exit: the indexes up to 3 used below
    // rely on this.
    ASSERT_GE(run.screens.size(), 5u);
    const Attributes& a = c.colour ? kColour : kMonochrome;
    EXPECT_EQ(run.screens[0].mode, c.titleMode);
    ExpectTitlePage(run.screens[0], a);
    EXPECT_EQ(run.screens[1].mode, c.titleMode);
    ExpectMainScreen(run.screens[1], a.notice);
    // The open menu must change the picture. Without this check a menu that did not appear would
    // pass the next two, which want text and attributes back exactly as they were.
    EXPECT_NE(run.screens[2].rows, run.screens[1].rows);
    EXPECT_EQ(run.screens[3].rows, run.screens[1].rows);
    EXPECT_EQ(run.screens[3].attrs, run.screens[1].attrs);
    EXPECT_EQ(run.Last().mode, c.exitMode);
    EXPECT_EQ(run.Last().status, 0);
  }
}

TEST(ProgramTest, AnyKeyEndsTheTitlePageAndDoesNothingElse) {
  // This run supplies the main screen that the others must reproduce.
  ProgramRun reference = RunProgram({"--keys", "<Enter>" + kLeaveMainScreen});
  ASSERT_GE(reference.screens.size(), 3u);
  // Among these are keys with a use elsewhere, such as Escape, which chooses Quit on the main
  // screen, and a keystroke whose two bytes are zero. If the title page passed its key on, the
  // second screen would differ or the rest of the script would fall out of step.
  for (const char* key : {"q", "M", "<Esc>", "<F1>", "<Alt-S>", "<Down>", "<raw:00,00>"}) {
    SCOPED_TRACE(key);
    ProgramRun run = RunProgram({"--keys", key + kLeaveMainScreen});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.screens.size(), 3u);
    EXPECT_EQ(run.screens[1].rows, reference.screens[1].rows);
    EXPECT_EQ(run.screens[1].attrs, reference.screens[1].attrs);
  }
}

TEST(ProgramTest, RefusesToRunUnderDosAnsweringAAAAh) {
  // Two of the runs carry options, one of them a request for the usage text: the refusal comes
  // first and nothing of it is printed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--dos-version", "0xAAAA"},
        std::vector<std::string>{"--dos-version", "0xAAAA", "/?"},
        std::vector<std::string>{"--dos-version", "0xAAAA", "/x"}}) {
    SCOPED_TRACE(args.back());
    ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.screens.size(), 1u);
    const ScreenEvent& s = run.Last();
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.mode, 3);
    EXPECT_EQ(s.bells, 0);
    EXPECT_FALSE(s.cursorHidden);
    EXPECT_EQ(s.cursorRow, 0);
    // Cursor at the origin and blanks in 0x07 are what ClearScreen leaves.
    EXPECT_EQ(s.cursorColumn, 0);
    ExpectBlankScreen(s);
    EXPECT_EQ(run.out.find("Usage"), std::string::npos);
  }
}

// Splits output for comparison, dropping blanks at line ends and empty lines at the end of the
// text. Empty lines in the middle stay, because the usage text has some.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // On a line of blanks, or an empty one, find_last_not_of gives npos; npos + 1 wraps to 0 and
    // the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(ProgramTest, CommandLineAsksForTheUsageText) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> listed;
  };
  // `listed` holds the arguments reported as unrecognized. Help is known as /help, /Help and /HELP
  // but not in other mixtures such as /hElP. At most five are reported: of seven, "f" and "g" are
  // dropped. "%d%s" must come out unchanged, which shows that an argument is not used as a format.
  const Case cases[] = {
      {{"/?"}, {}},
      {{"/Help"}, {}},
      {{"/HELP"}, {}},
      {{"/help"}, {}},
      {{"/help", "/?"}, {}},
      {{"/hElP"}, {"/hElP"}},
      {{"/?x"}, {"/?x"}},
      {{"/HELP", "/x"}, {"/x"}},
      {{"x", "/?", "y"}, {"x", "y"}},
      {{"%d%s"}, {"%d%s"}},
      {{"a", "b", "c", "d", "e", "f", "g"}, {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    ProgramRun run = RunProgram(c.args);
    // Status 0 holds for unrecognized options too, unlike the refusal above, which ends with 1.
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.screens.size(), 1u);  // no key wait: nothing else was shown
    const ScreenEvent& s = run.Last();
    EXPECT_EQ(s.mode, 3);  // the identification never ran
    EXPECT_EQ(s.bells, 0);
    EXPECT_FALSE(s.cursorHidden);
    EXPECT_EQ(s.Cp437Text(0, 0, 29), "Disktwin/Backup, Version 1.03");
    for (int col = 0; col < 29; ++col) EXPECT_EQ(s.Attr(0, col), 0x07) << col;

    std::vector<std::string> lines = Lines(run.out);
    // Two heading lines and five fixed ones. Stopping here when there are fewer keeps the indexes
    // and begin() + 2 below within the vector.
    ASSERT_GE(lines.size(), 7u) << run.out;
    EXPECT_EQ(lines[0], "Disktwin/Backup, Version 1.03");
    // The second heading line has to be there, but its wording is left open.
    EXPECT_FALSE(lines[1].empty());
    std::vector<std::string> expected = {"", " Usage:", "    DISKTWIN [options ...]", "",
                                         "        /? or /Help - Display this message"};
    // The heading for unrecognized options must be absent when there are none, so it is expected
    // just for a filled list.
    if (!c.listed.empty()) {
      expected.push_back("");
      expected.push_back("    Unrecognized options:");
      for (const std::string& arg : c.listed) expected.push_back("      - " + arg);
    }
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected) << run.out;
  }
}

}  // namespace
