#include "platform/console/renderer.h"

#include <gtest/gtest.h>

#include "platform/console/cp437.h"

namespace console {
namespace {

// The bytes of a first frame of a blank display in light grey on black.
std::string BlankScreen() {
  std::string out = "\x1b[0m\x1b[2J";
  for (int row = 1; row <= kRows; ++row) {
    out += "\x1b[" + std::to_string(row) + ";1H";
    if (row == 1) out += "\x1b[0;37;40m";
    out += std::string(kCols, ' ');
  }
  return out;
}

TEST(Renderer, FirstFrameDrawsEveryCellThenOnlyChanges) {
  Renderer r(ColorMode::kAnsi16);
  TextDisplay d;
  EXPECT_EQ(r.Frame(d), BlankScreen());
  EXPECT_EQ(r.Frame(d), "");

  d.at(3, 5) = {'A', 0x1E};  // yellow on blue: bright colours as 90-97
  EXPECT_EQ(r.Frame(d), "\x1b[3;5H\x1b[0;93;44mA");
  // The terminal's cursor stands right after the A: no move, same pen.
  d.at(3, 6) = {'B', 0x1E};
  d.at(3, 7) = {'C', 0x1E};
  EXPECT_EQ(r.Frame(d), "BC");
  // A gap means a move; a new pen is the whole pen from 0.
  d.at(3, 9) = {'D', 0x8C};   // blinking light red on black
  d.at(3, 10) = {'E', 0x63};  // cyan on brown
  EXPECT_EQ(r.Frame(d), "\x1b[3;9H\x1b[0;91;40;5mD\x1b[0;36;43mE");
}

TEST(Renderer, GlyphsAreCodePage437InUtf8) {
  Renderer r(ColorMode::kAnsi16);
  TextDisplay d;
  r.Frame(d);
  d.at(1, 1) = {0x01, 0x07};
  d.at(1, 2) = {0xDB, 0x07};
  d.at(1, 3) = {0x7F, 0x07};
  d.at(1, 4) = {0x00, 0x70};
  EXPECT_EQ(r.Frame(d), "\x1b[1;1H\u263a\u2588\u2302\x1b[0;30;47m ");
}

TEST(Renderer, LastColumnLeavesTheCursorPositionUnknown) {
  Renderer r(ColorMode::kAnsi16);
  TextDisplay d;
  r.Frame(d);
  d.at(4, 80) = {'x', 0x07};
  d.at(5, 1) = {'y', 0x07};
  EXPECT_EQ(r.Frame(d), "\x1b[4;80Hx\x1b[5;1Hy");
}

TEST(Renderer, CursorMarkShapesAndHidingWhileDrawing) {
  Renderer r(ColorMode::kAnsi16);
  TextDisplay d;
  r.Frame(d);
  d.cursor = CursorShape::kUnderline;
  d.cursor_row = 18;
  d.cursor_col = 10;
  EXPECT_EQ(r.Frame(d), "\x1b[18;10H\x1b[3 q\x1b[?25h");
  EXPECT_EQ(r.Frame(d), "");
  // Cells change under a shown mark: hide it, draw, put it back. Typing
  // at the mark needs no cursor moves at all.
  d.at(18, 10) = {'a', 0x07};
  d.cursor_col = 11;
  EXPECT_EQ(r.Frame(d), "\x1b[?25la\x1b[3 q\x1b[?25h");
  d.cursor = CursorShape::kHalfBlock;
  EXPECT_EQ(r.Frame(d), "\x1b[1 q\x1b[?25h");
  d.cursor = CursorShape::kHidden;
  EXPECT_EQ(r.Frame(d), "\x1b[?25l");
}

TEST(Renderer, InvalidateRepaintsAndForgetsPenAndCursor) {
  Renderer r(ColorMode::kAnsi16);
  TextDisplay d;
  d.cursor = CursorShape::kUnderline;
  r.Frame(d);
  r.Invalidate();
  EXPECT_EQ(r.Frame(d), "\x1b[?25l" + BlankScreen() + "\x1b[1;1H\x1b[3 q\x1b[?25h");
}

TEST(Renderer, TooSmallATerminalGetsTheNoticeAndTheEndAsFarAsItFits) {
  Renderer r(ColorMode::kAnsi16);
  TextDisplay d;
  d.at(3, 5) = {'y', 0x07};
  d.at(2, 70) = {'x', 0x07};
  d.at(22, 1) = {'x', 0x07};
  d.cursor = CursorShape::kUnderline;
  for (const auto& [rows, cols] : {std::pair{23, 80}, std::pair{25, 79}, std::pair{20, 60}}) {
    r.Resize(rows, cols);
    EXPECT_FALSE(r.Fits()) << rows << " x " << cols;
    const std::string notice = r.Frame(d);
    EXPECT_NE(notice.find("needs a terminal of 80 x 25"), std::string::npos);
    EXPECT_EQ(notice.find('y'), std::string::npos) << "nothing of the display";
    EXPECT_EQ(r.Frame(d), "") << "drawn once";
  }
  // A wait changes only its own rows; the cursor's row shows what is asked.
  d.at(3, 6) = {'?', 0x07};
  d.cursor_row = 3;
  d.cursor_col = 8;
  const std::string waiting = r.Frame(d, true);
  EXPECT_EQ(waiting.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(waiting.find("It is waiting for a line to be typed:"), std::string::npos);
  EXPECT_NE(waiting.find("y?"), std::string::npos);

  const std::string last = r.FinalFrame(d);
  EXPECT_NE(last.find('y'), std::string::npos);
  EXPECT_EQ(last.find('x'), std::string::npos) << "past the 60th column or the 20th row";
  EXPECT_EQ(last.find("\x1b[21;"), std::string::npos);

  r.Resize(25, 80);
  EXPECT_TRUE(r.Fits());
  EXPECT_NE(r.Frame(d).find(BlankScreen().substr(0, 8)), std::string::npos) << "repainted whole";
}

// On 24 rows one row that holds no text and not the cursor is left out: the
// one left out so far while it stays free, else the lowest free one.
TEST(Renderer, TwentyFourRowsLeaveOutARowWithoutText) {
  Renderer r(ColorMode::kAnsi16);
  r.Resize(24, 80);
  TextDisplay d;
  for (int row = 1; row <= kRows; ++row) d.at(row, 1) = {'a', 0x07};
  for (int col = 1; col <= kCols; ++col) {
    d.at(1, col) = {0xDB, 0x07};  // a bar of blocks holds no text
    d.at(12, col) = {' ', 0x70};  // nor does a grey row
  }
  d.at(12, 40) = {0xC4, 0x70};  // or a line-drawing character
  d.at(25, 1) = {' ', 0x07};
  d.cursor_row = 25;  // a row with the cursor is never left out
  d.cursor = CursorShape::kUnderline;
  const struct {
    int text_on;  // a row that gets text first (0: none)
    int cursor_row;
    int left_out;  // 0: the notice stands in
  } steps[] = {
      {0, 25, 12},  // the lowest free row
      {0, 5, 12},   // row 25 is free now, but row 12 is kept while it is
      {12, 5, 25},  // text on row 12: the lowest free row again
      {1, 25, 0},   // the bar gets text and the cursor takes row 25: none left
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.left_out);
    if (step.text_on != 0) d.at(step.text_on, 2) = {'b', 0x07};
    d.cursor_row = step.cursor_row;
    const std::string frame = r.Frame(d);
    EXPECT_EQ(r.RowLeftOut(d), step.left_out);
    if (step.left_out == 0) {
      EXPECT_NE(frame.find("needs a terminal of 80 x 25"), std::string::npos);
      continue;
    }
    EXPECT_EQ(frame.find("needs a terminal"), std::string::npos);
    for (int row = 1; row <= kRows; ++row) {
      const int expected = row < step.left_out ? row : row == step.left_out ? row : row - 1;
      EXPECT_EQ(r.TerminalRow(row), expected) << row;
    }
    // The cursor stands on the terminal's row of its display row.
    const std::string cursor_at = "\x1b[" + std::to_string(r.TerminalRow(d.cursor_row)) + ";1H";
    EXPECT_NE(frame.rfind(cursor_at), std::string::npos) << cursor_at;
    EXPECT_EQ(frame.find("\x1b[25;"), std::string::npos) << "no 25th terminal row";
  }
}

TEST(Renderer, NoColorDrawsBarsInReverseVideoAndKeepsEveryGlyph) {
  EXPECT_EQ(Renderer::Pen(0x07, ColorMode::kMonochrome), "\x1b[0m");
  EXPECT_EQ(Renderer::Pen(0x0F, ColorMode::kMonochrome), "\x1b[0m");
  EXPECT_EQ(Renderer::Pen(0x70, ColorMode::kMonochrome), "\x1b[0;7m");
  EXPECT_EQ(Renderer::Pen(0x31, ColorMode::kMonochrome), "\x1b[0;7m");
  EXPECT_EQ(Renderer::Pen(0x9E, ColorMode::kMonochrome), "\x1b[0;7;5m");
  EXPECT_EQ(ColorModeFor("truecolor", "1"), ColorMode::kMonochrome);
  EXPECT_EQ(ColorModeFor(nullptr, ""), ColorMode::kAnsi16) << "set but empty";
  Renderer r(ColorMode::kMonochrome);
  TextDisplay d;
  r.Frame(d);
  d.at(1, 1) = {0xDB, 0x31};
  d.at(1, 2) = {'A', 0x07};
  EXPECT_EQ(r.Frame(d), "\x1b[1;1H\x1b[0;7m\u2588\x1b[0mA");
}

TEST(Renderer, TrueColorUsesTheVgaPalette) {
  EXPECT_EQ(Renderer::Pen(0x06, ColorMode::kTrueColor), "\x1b[0;38;2;170;85;0;48;2;0;0;0m");
  EXPECT_EQ(Renderer::Pen(0xF9, ColorMode::kTrueColor),
            "\x1b[0;38;2;85;85;255;48;2;170;170;170;5m");
  EXPECT_EQ(ColorModeFor("truecolor"), ColorMode::kTrueColor);
  EXPECT_EQ(ColorModeFor("24bit"), ColorMode::kTrueColor);
  EXPECT_EQ(ColorModeFor("yes"), ColorMode::kAnsi16);
  EXPECT_EQ(ColorModeFor(nullptr), ColorMode::kAnsi16);
}

TEST(Renderer, EndResetsAndShowsTheCursorAtThePrintPosition) {
  EXPECT_EQ(Renderer::End(20, 81), "\x1b[20;80H\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1036r");
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(Cp437ToUnicode(0x03), U'\u2665');
}

}  // namespace
}  // namespace console
