// The 80 x 25 text screen model: cells and colours, the print window and how
// it scrolls, the cursor with its pending-wrap column 81, and the operations
// every screen of the program is drawn with. Pure and in memory; the console
// shows its display. Every operation is a step boundary, and an invalid
// argument is the fatal "Illegal function call" with the screen unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string_view>

#include "platform/console/text_display.h"

namespace klampakt {

class PlainText;

/// What follows a printed item.
enum class After { kNothing, kEndOfLine, kNextZone };

class Screen {
 public:
  Screen() = default;

  /// Foreground 0-31 (16 and up blink), background 0-15 (mod 8 shown); an
  /// omitted one keeps its value. Only what is written afterwards changes.
  void SetColors(std::optional<int> foreground, std::optional<int> background,
                 std::source_location site = std::source_location::current());
  void SetForeground(int foreground, std::source_location site = std::source_location::current()) {
    SetColors(foreground, std::nullopt, site);
  }
  void SetBackground(int background, std::source_location site = std::source_location::current()) {
    SetColors(std::nullopt, background, site);
  }

  /// 1 <= top <= bottom <= 25; the cursor goes to (top, 1), no cell changes.
  void SetWindow(int top, int bottom, std::source_location site = std::source_location::current());
  /// Row inside the window or 25; column 1-80. Nothing is written.
  void Locate(int row, int col, std::source_location site = std::source_location::current());
  /// Blanks the window and row 25 in the current attribute; cursor to (top, 1).
  void Clear();
  /// Prints a text item, then what follows. An item longer than what is left
  /// of the row starts on the next line unless the cursor is at column 1
  /// (an item wider than the screen then wraps where it must).
  void Print(std::string_view text, After after);
  /// Prints a number as its number item (number text and one blank).
  void PrintNumber(float value, After after);
  /// Tab to column n (n below 1 counts as 1, columns past 80 wrap round).
  void Tab(int n);
  /// Line advance within the print window (end of line).
  void LineAdvance();

  /// Teletype output (commands, console writes, the fatal report) from the
  /// print position, as the PC's own teletype does it: CR, LF, BS, BEL (no
  /// glyph), any other byte a glyph that keeps its cell's attribute, wrap
  /// after column 80, whole-screen scroll at row 25 (the print window plays
  /// no part). The pending-wrap column counts as column 80, where the
  /// display's cursor stands. Not a step boundary: it must never end the
  /// program.
  void Teletype(std::string_view bytes);

  /// Moves the print position to where a command left the display's cursor,
  /// with the row-25 rule (a position on row 25 below the window becomes
  /// column 1 of the window's bottom row after a scroll). Not a step
  /// boundary, so the position is always taken back.
  void TakePrintPositionFromCommand(int row, int col);

  /// Scrolls the print window up one row, the new bottom row blank in the
  /// current attribute; the print position stays. For the line editor, whose
  /// echo must not end the program: not a step boundary.
  void ScrollWindow() { Scroll(top_, bottom_, attr_); }

  int row() const { return row_; }
  int col() const { return col_; }  ///< 81 in the pending-wrap state
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  int window_top() const { return top_; }
  int window_bottom() const { return bottom_; }
  std::uint8_t attribute() const { return attr_; }

  /// Tells `transcript` (not owned; nullptr: none) of every change to the
  /// cells, for a console that shows the screen as plain text.
  void SetTranscript(PlainText* transcript) { transcript_ = transcript; }
  /// While `on`, what is written is an activity mark (the list builder's
  /// spinner): shown, but said by no transcript. See ActivityMark.
  void SetActivityMark(bool on) { activity_mark_ = on; }

  /// The display memory, for the renderer and the tests. Its cursor follows
  /// the print position (column 81 shows as 80).
  const console::TextDisplay& display() const { return display_; }
  console::TextDisplay& display() { return display_; }

 private:
  void Write(std::string_view text);
  void PutRun(int row, int col, std::string_view text, std::uint8_t attr, bool keep_attr);
  void NewLine();
  void Scroll(int top, int bottom, std::uint8_t fill_attr);
  void TeletypeLineFeed();
  void SyncCursor();

  console::TextDisplay display_;
  int fg_ = 7, bg_ = 0;
  std::uint8_t attr_ = 0x07;
  int top_ = 1, bottom_ = 24;
  int row_ = 1, col_ = 1;
  PlainText* transcript_ = nullptr;
  bool activity_mark_ = false;
};

/// Marks what is written while it lives as an activity mark.
class ActivityMark {
 public:
  explicit ActivityMark(Screen& screen) : screen_(screen) { screen_.SetActivityMark(true); }
  ~ActivityMark() { screen_.SetActivityMark(false); }
  ActivityMark(const ActivityMark&) = delete;
  ActivityMark& operator=(const ActivityMark&) = delete;

 private:
  Screen& screen_;
};

/// The one screen of the program.
Screen& TheScreen();

}  // namespace klampakt
