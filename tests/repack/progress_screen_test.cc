/*
 * Draws the progress lines on the shared text screen and reads the cells back, checking text,
 * column and colour. The fixture clears the work area before each test; the tests then look at row
 * 13 for the count, 15 for the running total, 18 for the archive and 20 for the outcome.
 * ShowAnalysingLines returns the width of its row 18 line, and ShowRezippingMarker needs that
 * width to find the line again.
 */
#include "src/repack/progress_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/screen_text.h"
#include "tests/support/work_dir.h"

namespace klampakt {
namespace {

using klampakt_test::FatalNumber;
using klampakt_test::ForegroundAt;
using klampakt_test::RowText;

// Checks that `text` stands at `row` from `col` on, each character in the
// colour that `colours` gives it (one hex digit per character).
void ExpectText(int row, int col, std::string_view text, std::string_view colours) {
  // The loop indexes both strings with the same i, so unequal sizes must stop here; ASSERT leaves
  // this helper only, not the calling test.
  ASSERT_EQ(text.size(), colours.size());
  EXPECT_EQ(RowText(row, col, col + static_cast<int>(text.size()) - 1), text) << "row " << row;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Letters must be upper case: 'F' gives 70 - 65 + 10 = 15.
    int expected = colours[i] <= '9' ? colours[i] - '0' : colours[i] - 'A' + 10;
    EXPECT_EQ(ForegroundAt(row, col + static_cast<int>(i)), expected)
        << "row " << row << " column " << col + static_cast<int>(i);
  }
}

bool RowBlank(int row) { return RowText(row) == std::string(80, ' '); }

class ProgressScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    klampakt_test::SetUpWorkArea();
    ClearProgressScreen();
  }
};

// The expected columns fit 40 minus half the width, halves going to the even column: 17 characters
// give 31.5 and start at 32, 23 give 28.5 and start at 28, 37 give 21.5 and start at 22.
TEST_F(ProgressScreenTest, WorkedExample) {
  int measured = ShowAnalysingLines(2, 5, 3456, "C:\\DL\\FOO.ZIP", 123456);
  EXPECT_EQ(measured, 37);
  ExpectText(13, 32, "PROCESSING 2 OF 5", "00000000000400004");
  EXPECT_TRUE(RowText(13, 1, 31) == std::string(31, ' ') &&
              RowText(13, 49) == std::string(32, ' '));
  ExpectText(15, 28, "TOTAL BYTES SAVED: 3456", "88888888888888888884444");
  ExpectText(18, 22, "ANALYSING: C:\\DL\\FOO.ZIP 123456 BYTES",
             "1111111111100000000000008888888888888");

  // Only the first 11 cells change, text and colour; name and size keep theirs.
  ShowRezippingMarker(measured);
  ExpectText(18, 22, "REZIPPING: C:\\DL\\FOO.ZIP 123456 BYTES",
             "4444444444400000000000008888888888888");

  ShowOutcomeLine(3456, 6912);
  ExpectText(20, 30, "SAVINGS:  3456  Bytes", "FFFFFFFFFFFFFFFFFFFFF");
  EXPECT_EQ(TheScreen().background(), 7);
  EXPECT_EQ(TheScreen().display().at(20, 30).attr >> 4, 7);
}

TEST_F(ProgressScreenTest, RunningTotalLineOnlyAboveZero) {
  for (Number total : {0.f, -100.f}) {
    ClearProgressScreen();
    ShowAnalysingLines(1, 1, total, "A.ZIP", 0);
    EXPECT_TRUE(RowBlank(15)) << total;
    // A zero-byte archive shows its size as " 0".
    ExpectText(18, 28, "ANALYSING: A.ZIP 0 BYTES", "111111111110000088888888");
  }
  ExpectText(13, 32, "PROCESSING 1 OF 1", "00000000000400004");
}

TEST_F(ProgressScreenTest, OutcomeLine) {
  // With a saving of 5 and a total of 1234567 the line is placed as if it held the total: 24
  // characters, so column 40 - 12 = 28.
  const struct {
    Number saving, total;
    int col;
    const char* text;
    int colour;
  } cases[] = {
      {0, 100, 28, "ALREADY COMPRESSED TO MAX!", 1},
      {-100, -100, 28, "ALREADY COMPRESSED TO MAX!", 1},
      // Centred on the running total's text, sign included, not the saving's.
      {50, -100, 30, "SAVINGS:  50  Bytes", 15},
      {5, 1234567, 28, "SAVINGS:  5  Bytes", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClearProgressScreen();
    ShowOutcomeLine(c.saving, c.total);
    EXPECT_EQ(RowText(20, c.col, c.col + static_cast<int>(strlen(c.text)) - 1), c.text);
    EXPECT_EQ(RowText(20, 1, c.col - 1), std::string(static_cast<std::size_t>(c.col - 1), ' '));
    EXPECT_EQ(ForegroundAt(20, c.col), c.colour);
    EXPECT_EQ(TheScreen().row(), 21);
  }
}

// 11 + 54 + 13 = 78 characters start at 40 - 39 = 1, the leftmost column.
TEST_F(ProgressScreenTest, LongestNameThatCanBeCentred) {
  const std::string name = "C:\\" + std::string(45, 'D') + "\\A.ZIP";
  ASSERT_EQ(name.size(), 54u);
  EXPECT_EQ(ShowAnalysingLines(1, 1, 0, name, 123456), 78);
  EXPECT_EQ(RowText(18, 1, 78), "ANALYSING: " + name + " 123456 BYTES");
  EXPECT_EQ(RowText(18, 79, 80), "  ");
}

TEST_F(ProgressScreenTest, NameTooLongToCentreIsIllegalFunctionCall) {
  const std::string name = "C:\\" + std::string(46, 'D') + "\\A.ZIP";
  // One character more makes 79, and 40 - 39.5 = 0.5 goes to column 0, which does not exist. Rows
  // 13 and 15 are drawn before the error, row 18 is not.
  EXPECT_EQ(FatalNumber([&] { ShowAnalysingLines(2, 3, 10, name, 123456); }), 5);
  EXPECT_EQ(RowText(13, 32, 48), "PROCESSING 2 OF 3");
  EXPECT_EQ(RowText(15, 30, 50), "TOTAL BYTES SAVED: 10");
  EXPECT_TRUE(RowBlank(18));
}

}  // namespace
}  // namespace klampakt
