#include "src/driver/title_screen.h"

#include <string>

#include "src/runtime/screen.h"

namespace klampakt {
namespace {

const std::string kBar(80, '\xDB');
constexpr std::string_view kBlock = "\xDB";

void SideBars(Screen& s, int col, int first_row, int last_row) {
  for (int row = first_row; row <= last_row; ++row) {
    s.Locate(row, col);
    s.Print(kBlock, After::kEndOfLine);
  }
}

}  // namespace

void DrawTitleScreen() {
  Screen& s = TheScreen();
  s.SetWindow(1, 12);
  s.SetBackground(11);
  s.Clear();
  s.SetForeground(1);
  s.Locate(1, 1);
  s.Print(kBar, After::kEndOfLine);
  // The last block, row 11 column 80, leaves the cursor at row 12: nothing
  // scrolls because row 12 is still inside the window.
  for (int col : {1, 2, 79, 80}) SideBars(s, col, 2, 7);
  for (int col : {2, 79, 1, 80}) SideBars(s, col, 8, 11);
  s.Locate(3, 8);
  s.SetForeground(15);
  s.Print("VORANTIS SOFTWARE'S ", After::kNothing);
  s.SetForeground(5);
  s.Print("* KLAMPAKT * ", After::kNothing);
  s.SetForeground(15);
  s.Print("MAXIMUM COMPRESSION UTILITY 1.1", After::kEndOfLine);
  s.Locate(5, 20);
  s.SetForeground(8);
  s.Print(kCredits[0], After::kEndOfLine);
  s.Locate(7, 29);
  s.SetForeground(4);
  s.Print(kCredits[1], After::kEndOfLine);
  s.Locate(9, 12);
  s.SetForeground(1);
  s.Print(kCredits[2], After::kNothing);
  s.SetForeground(14);
  s.Print(kCredits[3], After::kEndOfLine);
  s.SetWindow(10, 12);
  // The bar on the window's bottom row scrolls rows 10 to 12 up by one:
  // row 11 becomes the frame's bottom and row 12 is left blank.
  s.Locate(12, 1);
  s.SetColors(1, 11);
  s.Print(kBar, After::kEndOfLine);
}

}  // namespace klampakt
