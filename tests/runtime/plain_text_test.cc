/*
 * Runs drawing scripts on a Screen with a PlainText transcript attached and compares the bytes the
 * transcript hands out. Screen calls change the cells, Flush says what is new since the last look,
 * and Finish closes the line still open. An end of line on the screen does not at once end the
 * transcript's line, so text drawn later on the same row can still join it.
 */
#include "src/runtime/plain_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "src/runtime/screen.h"

namespace klampakt {
namespace {

// Each case draws on a screen whose transcript is taken at every Flush().
struct Case {
  const char* name;
  std::function<void(Screen&, PlainText&)> draw;
  std::string want;  // after Finish()
};

TEST(PlainTextTest, WhatTheScreenShowsAsLines) {
  const Case cases[] = {
      {"texts in order, one line per row, placed at their columns",
       [](Screen& s, PlainText& t) {
         // Row 3 is drawn before row 2 and so comes out first; column 5 turns into four leading
         // blanks.
         s.Locate(3, 5);
         s.Print("AB", After::kNothing);
         s.Print("CD", After::kEndOfLine);
         s.Locate(2, 1);
         s.Print("E", After::kNothing);
         t.Flush();
       },
       "    ABCD\nE\n"},
      {"rows in the order they changed between two looks",
       [](Screen& s, PlainText& t) {
         s.Locate(17, 1);
         s.Print("first", After::kEndOfLine);
         s.Locate(13, 1);
         s.Print("second", After::kEndOfLine);
         t.Flush();
       },
       "first\nsecond\n"},
      {"the same row drawn again says nothing",
       [](Screen& s, PlainText& t) {
         for (int i = 0; i < 3; ++i) {
           s.Locate(4, 1);
           s.Print("SAME", After::kEndOfLine);
           t.Flush();
         }
       },
       "SAME\n"},
      {"an activity mark says nothing",
       [](Screen& s, PlainText& t) {
         s.Locate(17, 30);
         s.Print("PROCESSING", After::kEndOfLine);
         // The mark lives for one pass of the loop, and what is drawn and flushed within it stays
         // silent. Row 13 still shows the last reading after the loop, yet the next Flush does not
         // say it.
         for (const char* mark : {"", "\\", "|", "-", "/"}) {
           ActivityMark activity(s);
           s.Locate(13, 65);
           s.Print("  READING: ", After::kNothing);
           s.Print(mark, After::kEndOfLine);
           t.Flush();
         }
         // PROCESSING fills columns 30 to 39, so DONE at column 41 leaves one blank between them
         // on the joined line.
         s.Locate(17, 41);
         s.Print("DONE", After::kEndOfLine);  // and nothing else is marked
         t.Flush();
       },
       std::string(29, ' ') + "PROCESSING DONE\n"},
      {"a prompt keeps its blank, and what follows on its row joins it",
       [](Screen& s, PlainText& t) {
         s.Locate(18, 10);
         s.Print("Path? ", After::kNothing);
         t.Flush();
         s.Teletype("*Break*");
         t.Flush();
       },
       "         Path? *Break*\n"},
      {"a row cleared and drawn the same again is said again",
       [](Screen& s, PlainText& t) {
         for (int i = 0; i < 2; ++i) {
           // Without the Clear, the second DONE would be an unchanged row and say nothing, like
           // SAME above.
           s.Clear();
           s.Locate(20, 5);
           s.Print("DONE", After::kEndOfLine);
           t.Flush();
         }
       },
       "    DONE\n    DONE\n"},
      {"a scroll takes the rows it moves first",
       [](Screen& s, PlainText& t) {
         s.SetWindow(12, 24);
         s.Locate(24, 1);
         s.Print("A", After::kEndOfLine);  // scrolls: A moves to row 23
         s.Print("B", After::kNothing);
         // A was taken before the scroll moved it, so its new place on row 23 does not say it
         // twice.
         t.Flush();
       },
       "A\nB\n"},
      {"teletype output wraps onto the next line, glyphs in UTF-8",
       [](Screen& s, PlainText& t) {
         s.Locate(5, 79);
         // Columns 79 and 80 take the first two glyphs, so the third starts row 6.
         s.Teletype("\x1b\xDB\xB0!");
         t.Flush();
       },
       std::string(78, ' ') + "\u2190\u2588\n\u2591!\n"},
      {"a line ended by the terminal's echo gets no line end of ours",
       [](Screen& s, PlainText& t) {
         s.Locate(18, 1);
         s.Print("Q? ", After::kNothing);
         // The echo has already moved the terminal to a new line, so the step to row 19 must add
         // none and the expected bytes run on.
         t.LineEnded();
         s.Print("", After::kEndOfLine);
         s.Print("next", After::kNothing);
         t.Flush();
       },
       "Q? next\n"},
      {"blanks alone say nothing",
       [](Screen& s, PlainText& t) {
         s.Locate(6, 1);
         s.Tab(30);
         s.Print("   ", After::kEndOfLine);
         t.Flush();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    std::string out;
    PlainText transcript(screen.display(), [&out](std::string_view bytes) { out += bytes; });
    screen.SetTranscript(&transcript);
    c.draw(screen, transcript);
    // With nothing said, as in the blanks case, this adds no line end either.
    transcript.Finish();
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
}  // namespace klampakt
