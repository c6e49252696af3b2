/*
 * Feeds bytes to Screen::Teletype and checks where the glyphs land and where the position ends. It
 * acts on control bytes and, unlike Print, leaves cell colours alone, wraps at once after column
 * 80 and ignores the window, scrolling all 25 rows from the last one. The final tests hand a
 * position to TakePrintPositionFromCommand, which brings row 25 back into a window that ends above
 * it.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/runtime/screen.h"
#include "tests/support/screen_text.h"

namespace klampakt {
namespace {

using klampakt_test::FillRow;
using klampakt_test::RowText;

TEST(TeletypeTest, ControlBytesAndGlyphs) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want_row3;  // columns 1 to 8
    int want_row, want_col;
  };
  // Output starts at column 5. In the backspace case AB ends at column 7, two steps back reach 5,
  // and X replaces A while B stays.
  const Case cases[] = {
      {"glyphs", "AB", "....AB..", 3, 7},
      {"carriage return", "AB\rC", "C...AB..", 3, 2},
      {"line feed keeps the column", "AB\nC", "....AB..", 4, 8},
      {"backspace moves without erasing", "AB\b\bX", "....XB..", 3, 6},
      {"backspace stops at column 1", "\r\b\bX", "X.......", 3, 2},
      {"bell is not a glyph", "A\aB", "....AB..", 3, 7},
      {"escape is a glyph", "\x1b", "....\x1b...", 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    FillRow(screen, 3, std::string(80, '.'));
    screen.Locate(3, 5);
    screen.Teletype(c.bytes);
    EXPECT_EQ(RowText(screen, 3).substr(0, 8), c.want_row3);
    EXPECT_EQ(screen.row(), c.want_row);
    EXPECT_EQ(screen.col(), c.want_col);
    EXPECT_EQ(screen.display().cursor_row, c.want_row);
    EXPECT_EQ(screen.display().cursor_col, c.want_col);
  }
}

TEST(TeletypeTest, GlyphKeepsItsCellsAttribute) {
  Screen screen;
  FillRow(screen, 2, "", 0x1E);
  screen.SetColors(4, 2);
  screen.Locate(2, 1);
  screen.Teletype("Hi");
  EXPECT_EQ(screen.display().at(2, 1), (console::Cell{'H', 0x1E}));
  EXPECT_EQ(screen.display().at(2, 2), (console::Cell{'i', 0x1E}));
}

TEST(TeletypeTest, WrapsAfterColumn80WithNoPendingState) {
  Screen screen;
  screen.Locate(2, 1);
  // Ends on row 3 at once, where Print would stay on row 2 in a pending wrap.
  screen.Teletype(std::string(80, 'a'));
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.col(), 1);
  screen.Teletype("b\r\n");
  EXPECT_EQ(RowText(screen, 3).substr(0, 2), "b ");
  EXPECT_EQ(screen.row(), 4);
}

TEST(TeletypeTest, PendingWrapCountsAsColumn80) {
  Screen screen;
  screen.Locate(2, 79);
  screen.Print("ab", After::kNothing);
  ASSERT_EQ(screen.col(), 81);
  // Position 81 counts as column 80, so X replaces the b there and then wraps.
  screen.Teletype("X");
  EXPECT_EQ(RowText(screen, 2).substr(78), "aX");
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.col(), 1);
}

TEST(TeletypeTest, IgnoresWindowAndScrollsWholeScreenFromRow25) {
  Screen screen;
  for (int row = 1; row <= 25; ++row) FillRow(screen, row, "row " + std::to_string(row));
  // Gives one cell its own colours, so the row freed by the later scroll shows which cell its
  // attribute came from.
  screen.display().at(25, 3).attr = 0x4F;
  screen.SetWindow(12, 20);
  screen.Locate(20, 1);
  screen.Teletype("\n");  // the window's bottom row does not scroll
  EXPECT_EQ(screen.row(), 21);
  EXPECT_EQ(RowText(screen, 12).substr(0, 6), "row 12");

  screen.Locate(25, 3);
  screen.Teletype("\n");
  EXPECT_EQ(RowText(screen, 1).substr(0, 6), "row 2 ");
  EXPECT_EQ(RowText(screen, 24).substr(0, 6), "row 25");
  EXPECT_EQ(RowText(screen, 25), std::string(80, ' '));
  EXPECT_EQ(screen.display().at(25, 80).attr, 0x4F);  // the attribute under the cursor
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.col(), 3);
}

TEST(TeletypeTest, PrintPositionTakenBackFromCommand) {
  struct Case {
    const char* name;
    int top, bottom;
    int row, col;
    int want_row, want_col;
    bool scrolled;
  };
  // Only row 25 below the window is changed: the window scrolls once, the text of row 24 moves to
  // 23, and the position becomes row 24, column 1. A row above the window is kept, though Locate
  // would refuse it.
  const Case cases[] = {
      {"inside the window", 12, 24, 18, 33, 18, 33, false},
      {"above the window", 12, 24, 5, 7, 5, 7, false},
      {"row 25 below the window", 12, 24, 25, 9, 24, 1, true},
      {"row 25 inside the window", 1, 25, 25, 9, 25, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    for (int row = 1; row <= 25; ++row) FillRow(screen, row, "row " + std::to_string(row));
    screen.SetWindow(c.top, c.bottom);
    screen.TakePrintPositionFromCommand(c.row, c.col);
    EXPECT_EQ(screen.row(), c.want_row);
    EXPECT_EQ(screen.col(), c.want_col);
    EXPECT_EQ(screen.display().cursor_row, c.want_row);
    EXPECT_EQ(screen.display().cursor_col, c.want_col);
    EXPECT_EQ(RowText(screen, c.bottom - 1).substr(0, 6),
              "row " + std::to_string(c.scrolled ? c.bottom : c.bottom - 1));
    EXPECT_EQ(RowText(screen, 25).substr(0, 6), "row 25");
  }
}

TEST(TeletypeTest, CommandOutputReachingLastRowLeavesBottomOfWindow) {
  Screen screen;
  screen.SetWindow(12, 24);
  screen.Locate(24, 1);
  // The line end goes from row 24 to row 25 without a scroll. The next call finds row 25 below the
  // window and scrolls the window, which takes the text to row 23.
  screen.Teletype("Volume in drive C has no label\r\n");
  screen.TakePrintPositionFromCommand(screen.row(), screen.col());
  EXPECT_EQ(RowText(screen, 23).substr(0, 6), "Volume");
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.col(), 1);
}

}  // namespace
}  // namespace klampakt
