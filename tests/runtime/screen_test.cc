/*
 * Drives Screen operations and reads back the cells, the print position and the display cursor.
 * The print position may reach column 81, a pending wrap after a full row, while the display
 * cursor stays at 80. Text that does not fit starts a new row, and a line advance on the window's
 * bottom row scrolls the window alone. A quit request met at a step boundary, or a bad argument,
 * stops an operation before it changes anything. FillRow plants marker rows directly in the cells,
 * so later checks can see which rows moved.
 */
#include "src/runtime/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/console/events.h"
#include "src/runtime/fatal.h"
#include "tests/runtime/allocation_count.h"
#include "tests/support/screen_text.h"

namespace klampakt {
namespace {

using klampakt_test::FillRow;
using klampakt_test::RowText;
using klampakt_test::State;

// Exactly one row wide, so printing it from column 1 ends in the pending wrap.
const std::string kBar(80, '\xDB');

// `n` must not be negative: the cast would turn it into a huge length. Zero gives an empty text.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

TEST(ScreenTest, FullRowThenEndOfLineAdvancesExactlyOneRow) {
  Screen screen;
  screen.SetWindow(1, 12);
  // The 80th character leaves a pending wrap and does not move to row 2 by itself. If it did, the
  // end of line would add a second advance and the position would be row 3.
  screen.Print(kBar, After::kEndOfLine);
  EXPECT_EQ(RowText(screen, 1), kBar);
  EXPECT_EQ(RowText(screen, 2), Repeat(' ', 80));
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.col(), 1);
}

TEST(ScreenTest, FullRowOnBottomRowScrollsWindowOnce) {
  Screen screen;
  for (int row = 9; row <= 13; ++row) FillRow(screen, row, "row " + std::to_string(row));
  screen.SetForeground(2);
  screen.SetWindow(10, 12);
  screen.Locate(12, 1);
  // One scroll of rows 10 to 12 drops row 10, moves row 11 into its place and the bar to row 11. A
  // second scroll would leave the bar on row 10. The freed row takes the current attribute, here
  // 0x02.
  screen.Print(kBar, After::kEndOfLine);
  EXPECT_EQ(RowText(screen, 9).substr(0, 6), "row 9 ");
  EXPECT_EQ(RowText(screen, 10).substr(0, 6), "row 11");
  EXPECT_EQ(RowText(screen, 11), kBar);
  EXPECT_EQ(RowText(screen, 12), Repeat(' ', 80));
  EXPECT_EQ(screen.display().at(12, 1).attr, 0x02);
  EXPECT_EQ(RowText(screen, 13).substr(0, 6), "row 13");
  EXPECT_EQ(screen.row(), 12);
  EXPECT_EQ(screen.col(), 1);
}

TEST(ScreenTest, PrintOverwritesOnlyItsOwnCells) {
  Screen screen;
  FillRow(screen, 18, Repeat(' ', 19) + Repeat('o', 40));
  screen.Locate(18, 20);
  screen.Print("NEWNEWNEWNE", After::kEndOfLine);
  // The 11 new characters replace columns 20 to 30 of the o's in columns 20 to 59, so 29 remain.
  // Ending the line does not blank the rest of the row.
  EXPECT_EQ(RowText(screen, 18),
            Repeat(' ', 19) + "NEWNEWNEWNE" + Repeat('o', 29) + Repeat(' ', 21));
  EXPECT_EQ(screen.row(), 19);
  EXPECT_EQ(screen.col(), 1);
}

TEST(ScreenTest, SpinnerUpdate) {
  Screen screen;
  screen.Locate(13, 65);
  screen.SetForeground(14);
  screen.Print("Reading ...", After::kNothing);
  screen.SetForeground(15);
  // The eleven characters before it fill columns 65 to 75, so the mark lands in column 76. The end
  // of line leaves the row, which is why a further update has to start with Locate.
  screen.Print("/", After::kEndOfLine);
  EXPECT_EQ(RowText(screen, 13).substr(64, 12), "Reading .../");
  EXPECT_EQ(screen.display().at(13, 75).attr, 14);
  EXPECT_EQ(screen.display().at(13, 76).attr, 15);
  EXPECT_EQ(screen.row(), 14);
  EXPECT_EQ(screen.col(), 1);
}

TEST(ScreenTest, SpinnerUpdateAllocatesNothing) {
  Screen screen;
  // Taken after the screen is built, so that only the printing in the loop is measured.
  const long before = klampakt_test::AllocationCount();
  for (int i = 0; i < 100; ++i) {
    screen.Locate(13, 65);
    screen.SetForeground(14);
    screen.Print("Reading ...", After::kNothing);
    screen.SetForeground(15);
    screen.Print("/", After::kEndOfLine);
    screen.PrintNumber(12345678.0f, After::kNextZone);
  }
  EXPECT_EQ(klampakt_test::AllocationCount(), before);
}

TEST(ScreenTest, NumberItemThatDoesNotFitMovesToNextRow) {
  Screen screen;
  screen.Locate(20, 75);
  // With its sign column and closing blank the item is 7 characters long, and columns 75 to 80
  // offer 6. It moves as a whole, so row 20 stays blank.
  screen.PrintNumber(12345, After::kEndOfLine);
  EXPECT_EQ(RowText(screen, 20), Repeat(' ', 80));
  EXPECT_EQ(RowText(screen, 21).substr(0, 8), " 12345  ");
  EXPECT_EQ(screen.row(), 22);

  Screen bottom;
  FillRow(bottom, 20, "old row 20");
  bottom.SetWindow(12, 20);
  bottom.Locate(20, 75);
  // Row 20 is the window's bottom, so the same move has to scroll: the old text goes to row 19 and
  // the item takes row 20.
  bottom.PrintNumber(12345, After::kNothing);
  EXPECT_EQ(RowText(bottom, 19).substr(0, 10), "old row 20");
  EXPECT_EQ(RowText(bottom, 20).substr(0, 8), " 12345  ");
  EXPECT_EQ(bottom.row(), 20);
  EXPECT_EQ(bottom.col(), 8);
}

TEST(ScreenTest, FitRule) {
  struct Case {
    int col;
    int length;
    int want_row, want_col_after;
  };
  // A text of 85 from column 5 first advances to row 6, fills it, and puts the last 5 characters
  // on row 7, ending at column 6.
  const Case cases[] = {
      {75, 10, 6, 11},                 // 6 columns left: starts the next row
      {71, 10, 5, 81},                 // exactly fits, leaves the pending wrap
      {1, 80, 5, 81},  {1, 85, 6, 6},  // longer than a row: from column 1, wrapping
      {5, 85, 7, 6},                   // the same, after a line advance first
      {81, 1, 6, 2},                   // pending wrap: no column left
      {81, 0, 5, 81},                  // an empty text always fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "col " << c.col << " length " << c.length);
    Screen screen;
    // Locate refuses column 81, so the pending wrap is reached by printing in column 80.
    if (c.col == 81) {
      screen.Locate(5, 80);
      screen.Print("x", After::kNothing);
    } else {
      screen.Locate(5, c.col);
    }
    screen.Print(Repeat('a', c.length), After::kNothing);
    EXPECT_EQ(screen.row(), c.want_row);
    EXPECT_EQ(screen.col(), c.want_col_after);
    // The display has no column 81; during a pending wrap its cursor rests on column 80.
    EXPECT_EQ(screen.display().cursor_col, std::min(c.want_col_after, 80));
  }
}

TEST(ScreenTest, EmptyTextWithEndOfLineOnlyAdvances) {
  Screen screen;
  FillRow(screen, 3, "keep");
  screen.Locate(3, 10);
  screen.Print("", After::kEndOfLine);
  EXPECT_EQ(RowText(screen, 3).substr(0, 4), "keep");
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.col(), 1);
}

TEST(ScreenTest, NextPrintZone) {
  struct Case {
    int col;  // after the item; 81 is the pending wrap
    int want_row, want_col;
  };
  // Zones start at columns 1, 15, 29, 43 and 57. A position already on a zone start still moves
  // on, as from 15 to 29, and from column 57 onwards the next zone is column 1 of the next row.
  const Case cases[] = {
      {1, 5, 15},  {4, 5, 15},  {14, 5, 15}, {15, 5, 29}, {43, 5, 57},
      {50, 5, 57}, {56, 5, 57}, {57, 6, 1},  {70, 6, 1},  {81, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "col " << c.col);
    Screen screen;
    FillRow(screen, 5, Repeat('x', 80));
    screen.Locate(5, std::min(c.col, 80));
    screen.Print(c.col == 81 ? "y" : "", After::kNextZone);
    EXPECT_EQ(screen.row(), c.want_row);
    EXPECT_EQ(screen.col(), c.want_col);
    // Only on the same row are the column differences positive; for 57 to 1 the casts would give
    // huge counts. The skipped columns are blanked, and the target cell keeps its x.
    if (c.want_row == 5) {
      EXPECT_EQ(RowText(screen, 5).substr(static_cast<std::size_t>(c.col - 1),
                                          static_cast<std::size_t>(c.want_col - c.col)),
                Repeat(' ', c.want_col - c.col));
      EXPECT_EQ(RowText(screen, 5)[static_cast<std::size_t>(c.want_col - 1)], 'x');
    }
  }
}

TEST(ScreenTest, Tab) {
  struct Case {
    int col;  // 81 is the pending wrap
    int n;
    int want_row, want_col;
  };
  // A target left of the position is reached on the next row, and one equal to it does not move. 0
  // and -3 count as column 1, and 85 becomes column 5, what is left past one full row.
  const Case cases[] = {
      {1, 10, 5, 10}, {10, 10, 5, 10}, {20, 10, 6, 10}, {1, 0, 5, 1},    {1, -3, 5, 1},
      {5, 1, 6, 1},   {1, 85, 5, 5},   {1, 80, 5, 80},  {81, 80, 6, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "col " << c.col << " tab " << c.n);
    Screen screen;
    FillRow(screen, 6, Repeat('x', 80));
    screen.SetColors(1, 2);
    if (c.col == 81) {
      screen.Locate(5, 80);
      screen.Print("x", After::kNothing);
    } else {
      screen.Locate(5, c.col);
    }
    screen.Tab(c.n);
    EXPECT_EQ(screen.row(), c.want_row);
    EXPECT_EQ(screen.col(), c.want_col);
    // When the tab goes on to row 6, the blanks start at its column 1. The x's planted there show
    // that the skipped cells were really written, in the current colours 0x21.
    const int from = c.want_row == 5 ? c.col : 1;
    for (int col = from; col < c.want_col; ++col) {
      EXPECT_EQ(screen.display().at(c.want_row, col), (console::Cell{' ', 0x21})) << col;
    }
  }
}

TEST(ScreenTest, ClearBlanksWindowAndRow25Only) {
  Screen screen;
  for (int row = 1; row <= 25; ++row) FillRow(screen, row, "row " + std::to_string(row));
  screen.SetColors(1, 11);
  screen.SetWindow(12, 20);
  screen.Locate(15, 7);
  screen.Clear();
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    const bool cleared = (row >= 12 && row <= 20) || row == 25;
    // The added blanks bring one-digit rows up to six characters, the length compared.
    EXPECT_EQ(RowText(screen, row).substr(0, 6),
              cleared ? "      " : ("row " + std::to_string(row) + "  ").substr(0, 6));
    // Background 11 keeps its low three bits, 3, which with foreground 1 gives 0x31. Rows left
    // alone still have the 0x07 of FillRow.
    EXPECT_EQ(screen.display().at(row, 80).attr, cleared ? 0x31 : 0x07);
  }
  EXPECT_EQ(screen.row(), 12);
  EXPECT_EQ(screen.col(), 1);
}

TEST(ScreenTest, SetWindowMovesCursorAndKeepsCells) {
  Screen screen;
  FillRow(screen, 12, "keep");
  screen.Locate(3, 40);
  screen.SetWindow(12, 24);
  EXPECT_EQ(RowText(screen, 12).substr(0, 4), "keep");
  EXPECT_EQ(screen.row(), 12);
  EXPECT_EQ(screen.col(), 1);
  EXPECT_EQ(screen.display().cursor_row, 12);
  EXPECT_EQ(screen.display().cursor_col, 1);
}

TEST(ScreenTest, AttributeFromColours) {
  struct Case {
    int fg, bg;
    std::uint8_t attr;
  };
  // The low four bits come from the foreground, bits 4 to 6 from the background without its 8, and
  // bit 7 from the foreground's 16. So 31 on 4 gives 0x0F, 0x40 and 0x80, together 0xCF.
  const Case cases[] = {
      {7, 0, 0x07},  {0, 7, 0x70},  {1, 11, 0x31},  {1, 3, 0x31},
      {31, 4, 0xCF}, {16, 0, 0x80}, {15, 15, 0x7F}, {14, 8, 0x0E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fg << "," << c.bg);
    Screen screen;
    screen.SetColors(c.fg, c.bg);
    EXPECT_EQ(screen.attribute(), c.attr);
    screen.Print("A", After::kEndOfLine);
    EXPECT_EQ(screen.display().at(1, 1), (console::Cell{'A', c.attr}));
  }
}

TEST(ScreenTest, OmittedColourKeepsItsValue) {
  Screen screen;
  screen.SetColors(4, 2);
  screen.SetForeground(9);
  // Background 2 stays in the high digit while 9 replaces the 4.
  EXPECT_EQ(screen.attribute(), 0x29);
  screen.SetBackground(1);
  EXPECT_EQ(screen.attribute(), 0x19);
}

TEST(ScreenTest, PrintingOnRow25BelowWindowScrollsWindow) {
  Screen screen;
  FillRow(screen, 11, "above");
  FillRow(screen, 12, "top");
  FillRow(screen, 24, "bottom");
  screen.SetWindow(12, 24);
  screen.Locate(25, 1);
  // The line advance from row 25 returns to the window: rows 12 to 24 scroll once and the position
  // lands on row 24. Row 25 itself does not move.
  screen.Print("status", After::kEndOfLine);
  EXPECT_EQ(RowText(screen, 25).substr(0, 6), "status");
  EXPECT_EQ(RowText(screen, 23).substr(0, 6), "bottom");
  EXPECT_EQ(RowText(screen, 24), Repeat(' ', 80));
  EXPECT_EQ(RowText(screen, 11).substr(0, 5), "above");
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.col(), 1);
}

TEST(ScreenTest, SingleRowWindowIsClearedByLineAdvance) {
  Screen screen;
  FillRow(screen, 9, "nine");
  FillRow(screen, 10, "ten");
  FillRow(screen, 11, "eleven");
  screen.SetWindow(10, 10);
  // With top and bottom on the same row nothing can move up, so the scroll comes down to blanking
  // that row.
  screen.LineAdvance();
  EXPECT_EQ(RowText(screen, 9).substr(0, 4), "nine");
  EXPECT_EQ(RowText(screen, 10), Repeat(' ', 80));
  EXPECT_EQ(RowText(screen, 11).substr(0, 6), "eleven");
  EXPECT_EQ(screen.row(), 10);
}

TEST(ScreenTest, InvalidArgumentIsIllegalFunctionCallAndChangesNothing) {
  const std::pair<const char*, std::function<void(Screen&)>> cases[] = {
      {"foreground 32", [](Screen& s) { s.SetColors(32, 0); }},
      {"foreground -1", [](Screen& s) { s.SetForeground(-1); }},
      {"background 16", [](Screen& s) { s.SetColors(3, 16); }},
      {"background -1", [](Screen& s) { s.SetBackground(-1); }},
      {"window top 0", [](Screen& s) { s.SetWindow(0, 5); }},
      {"window bottom 26", [](Screen& s) { s.SetWindow(5, 26); }},
      {"window top above bottom", [](Screen& s) { s.SetWindow(6, 5); }},
      {"row above window", [](Screen& s) { s.Locate(5, 1); }},
      {"row 11 just above window", [](Screen& s) { s.Locate(11, 1); }},
      {"row 0", [](Screen& s) { s.Locate(0, 1); }},
      {"row 26", [](Screen& s) { s.Locate(26, 1); }},
      {"column 0 (centred 79)", [](Screen& s) { s.Locate(18, 0); }},
      {"column 81", [](Screen& s) { s.Locate(18, 81); }},
  };
  for (const auto& [name, op] : cases) {
    SCOPED_TRACE(name);
    Screen screen;
    // These settings differ from the valid halves of the bad calls where it matters: if background
    // 0 were applied before foreground 32 is refused, State would show it against the background 1
    // set here.
    screen.SetColors(3, 1);
    screen.SetWindow(12, 24);
    screen.Print("something", After::kNothing);
    const auto before = State(screen);
    try {
      op(screen);
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.code, ErrorCode::kIllegalFunctionCall);
    }
    EXPECT_TRUE(State(screen) == before);
  }
}

TEST(ScreenTest, ValidPositions) {
  Screen screen;
  screen.SetWindow(12, 24);
  // Row 25 is accepted although the window ends at 24, whereas a row above the window is refused.
  for (auto [row, col] : {std::pair{18, 10}, {25, 1}, {12, 80}, {24, 1}}) {
    screen.Locate(row, col);
    EXPECT_EQ(screen.row(), row);
    EXPECT_EQ(screen.col(), col);
  }
  screen.SetWindow(1, 25);
  screen.Locate(25, 40);
  EXPECT_EQ(screen.row(), 25);
}

TEST(ScreenTest, FatalErrorNamesTheCallersPlace) {
  Screen screen;
  // The call to Locate has to stay exactly two lines below this one, because the last check counts
  // lines. Even a comment put between them would make the test fail.
  const auto here = std::source_location::current();
  try {
    screen.Locate(0, 0);
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.location.segment, LocationOf(here).segment);
    EXPECT_EQ(e.location.offset, here.line() + 2);
  }
}

TEST(ScreenTest, EveryOperationIsAStepBoundary) {
  const std::pair<const char*, std::function<void(Screen&)>> cases[] = {
      {"colours", [](Screen& s) { s.SetForeground(1); }},
      {"window", [](Screen& s) { s.SetWindow(2, 3); }},
      {"locate", [](Screen& s) { s.Locate(4, 4); }},
      {"clear", [](Screen& s) { s.Clear(); }},
      {"print", [](Screen& s) { s.Print("abc", After::kEndOfLine); }},
      {"number", [](Screen& s) { s.PrintNumber(5, After::kNextZone); }},
      {"tab", [](Screen& s) { s.Tab(30); }},
      {"line advance", [](Screen& s) { s.LineAdvance(); }},
  };
  for (const auto& [name, op] : cases) {
    SCOPED_TRACE(name);
    Screen screen;
    const auto before = State(screen);
    console::PostEvent(console::kQuitRequested);
    EXPECT_THROW(op(screen), ProgramEnd);
    EXPECT_TRUE(State(screen) == before);
    // The event outlives the screen of this case, so one left posted could end a later operation
    // at its boundary.
    console::ClearEvent(console::kQuitRequested);
  }
  Screen screen;
  console::PostEvent(console::kQuitRequested);
  // These two calls are no step boundaries: they must complete although a quit request is posted.
  EXPECT_NO_THROW(screen.Teletype("ab\r\n"));
  EXPECT_NO_THROW(screen.TakePrintPositionFromCommand(25, 1));
  console::ClearEvent(console::kQuitRequested);
}

TEST(ScreenTest, TheScreenIsOne) { EXPECT_EQ(&TheScreen(), &TheScreen()); }

}  // namespace
}  // namespace klampakt
