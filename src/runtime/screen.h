// The 80 x 25 text screen model: cells and colours, the print window and how
// it scrolls, the cursor with its pending-wrap column 81, and the operations
// every screen of the program is drawn with. Pure and in memory; the console
// shows its display. Every operation is a step boundary, and an invalid
// argument is the fatal "Illegal function call" with the screen unchanged.
#pragma once

#include <optional>
#include <string_view>

#include "platform/console/text_display.h"

namespace klampakt {

/// What follows a printed item.
enum class After { kNothing, kEndOfLine, kNextZone };

class Screen {
 public:
  Screen();

  /// Foreground 0-31 (16 and up blink), background 0-15 (mod 8 shown).
  void SetColors(std::optional<int> foreground, std::optional<int> background);
  void SetForeground(int foreground) { SetColors(foreground, std::nullopt); }
  void SetBackground(int background) { SetColors(std::nullopt, background); }

  /// 1 <= top <= bottom <= 25; the cursor goes to (top, 1).
  void SetWindow(int top, int bottom);
  /// Row inside the window or 25; column 1-80.
  void Locate(int row, int col);
  /// Blanks the window and row 25 in the current attribute; cursor to (top, 1).
  void Clear();
  /// Prints a text item with the fit rule, then what follows.
  void Print(std::string_view text, After after);
  /// Prints a number as its number item (number text and one blank).
  void PrintNumber(float value, After after);
  /// Tab to column n.
  void Tab(int n);

  /// Teletype output (commands, console writes, the fatal report): CR, LF,
  /// BS, BEL and glyphs at the cursor, wrap after column 80, whole-screen
  /// scroll at row 25. Not a step boundary: it must never end the program.
  void Teletype(std::string_view bytes);

  /// Line advance within the print window (end of line).
  void LineAdvance();

  /// Moves the print position to where a command left the display's cursor,
  /// with the row-25 rule (a position on row 25 below the window becomes
  /// column 1 of the window's bottom row after a scroll).
  void TakePrintPositionFromCommand(int row, int col);

  int row() const { return row_; }
  int col() const { return col_; }  ///< 81 in the pending-wrap state
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  int window_top() const { return top_; }
  int window_bottom() const { return bottom_; }
  std::uint8_t attribute() const { return attr_; }

  /// The display memory, for the renderer and the tests.
  const console::TextDisplay& display() const { return display_; }
  console::TextDisplay& display() { return display_; }

 private:
  void PutChar(std::uint8_t ch);
  void Scroll(int top, int bottom);

  console::TextDisplay display_;
  int fg_ = 7, bg_ = 0;
  std::uint8_t attr_ = 0x07;
  int top_ = 1, bottom_ = 24;
  int row_ = 1, col_ = 1;
};

/// The one screen of the program.
Screen& TheScreen();

}  // namespace klampakt
