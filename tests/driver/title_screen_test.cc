/*
 * Draws the title on the shared screen, checks the window, cursor and colours it leaves, and
 * compares the start-up picture cell by cell.
 */
#include "src/driver/title_screen.h"

#include <gtest/gtest.h>

#include "src/runtime/screen.h"
#include "tests/driver/title_picture.h"

namespace klampakt {
namespace {

TEST(TitleScreenTest, CreditsLeaveTheSideBarsWhole) {
  // The right bar begins at column 79. Text from column 20 may have at most 58 characters, ending
  // at 77 with column 78 free.
  EXPECT_LT(20 + kCredits[0].size(), 79u);
  EXPECT_LT(29 + kCredits[1].size(), 79u);
  EXPECT_LT(12 + kCredits[2].size() + kCredits[3].size(), 79u);
}

// Drawn, then the work area set up below it, as the start sequence does.
TEST(TitleScreenTest, ScreenAfterStartUp) {
  Screen& s = TheScreen();
  s.Clear();
  DrawTitleScreen();
  EXPECT_EQ(s.window_top(), 10);
  EXPECT_EQ(s.window_bottom(), 12);
  EXPECT_EQ(s.row(), 12);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.foreground(), 1);
  EXPECT_EQ(s.background(), 11);
  // Window and colours are set before the clear, which must fill the work area and leave title
  // rows 1 to 11 untouched.
  s.SetWindow(12, 24);
  s.SetColors(0, 7);
  s.Clear();

  const console::TextDisplay want = klampakt_test::TitleAfterStartUp();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(s.display().at(row, col), want.at(row, col)) << "row " << row << " col " << col;
    }
  }
}

}  // namespace
}  // namespace klampakt
