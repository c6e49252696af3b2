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
  for (const auto& [rows, cols] : {std::pair{24, 80}, std::pair{25, 79}, std::pair{20, 60}}) {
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
