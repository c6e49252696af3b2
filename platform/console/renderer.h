// Draws a TextDisplay on a terminal: code page 437 glyphs as UTF-8, PC
// colours as SGR, only the cells that differ from what the terminal is
// believed to show. Pure: it produces bytes, the caller writes them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/text_display.h"

namespace console {

/// kMonochrome: no colour at all (NO_COLOR), a background other than black
/// in reverse video.
enum class ColorMode { kAnsi16, kTrueColor, kMonochrome };

struct Rgb {
  std::uint8_t r, g, b;
};
/// The VGA palette's colour for PC colour 0-15 (brown is AA5500).
Rgb VgaRgb(int pc_color);
/// The ANSI colour number (0-7) of PC colour 0-7; the map is its own inverse.
int AnsiColor(int pc_color);

/// kMonochrome when NO_COLOR is set and not empty, else kTrueColor when
/// COLORTERM is "truecolor" or "24bit"; either may be null (unset).
ColorMode ColorModeFor(const char* colorterm, const char* no_color = nullptr);

class Renderer {
 public:
  explicit Renderer(ColorMode mode) : mode_(mode) {}

  /// Bytes that set the terminal up: autowrap off, cursor hidden, Alt as ESC.
  static std::string Begin();
  /// Bytes that bring the terminal from what it shows to `display` (nothing
  /// known at first, the cursor hidden by Begin()). On a terminal of 24
  /// rows one row of the display is left out (RowLeftOut); on a smaller one,
  /// or when no row can be left out, a centred notice asking for 80 x 25
  /// stands in for it;
  /// with `waiting` the notice says that the program waits for a key, or for
  /// a line when the cursor mark is shown, and shows the cursor's row.
  std::string Frame(const TextDisplay& display, bool waiting = false);
  /// The last frame, for program end: the display as far as the terminal
  /// holds it; on one of fewer rows, the rows that end at the cursor's.
  std::string FinalFrame(const TextDisplay& display);
  /// The terminal's size in rows and columns (0 when unknown, taken to hold
  /// the display); a change repaints all.
  void Resize(int rows, int cols);
  /// True when the terminal holds the whole display.
  bool Fits() const;
  /// The display's row that a terminal of 24 rows leaves out: one that
  /// holds no text (only blanks and block or line-drawing characters) and
  /// not the cursor; the one left out so far while that holds, else the
  /// lowest such row. 0 when there is none, or the terminal holds all.
  int RowLeftOut(const TextDisplay& display) const;
  /// The terminal's row that shows the display's `row` as last drawn.
  int TerminalRow(int row) const;
  /// Forgets all it believes (after a resize): the next frame repaints all.
  void Invalidate();
  /// Bytes that hand the terminal back: SGR reset, cursor at (row, col)
  /// shown in its default shape, autowrap on, Alt mode restored. Column 81
  /// (pending wrap) shows as 80.
  static std::string End(int row, int col);
  /// The same without a position, for an emergency restore.
  static std::string EmergencyEnd();
  /// The SGR sequence for an attribute byte, e.g. "\x1b[0;34;46m".
  static std::string Pen(std::uint8_t attr, ColorMode mode);

 private:
  bool Lays(const TextDisplay& display);  // false: the notice must stand in
  std::string Cells(const TextDisplay& display, int rows, int cols);
  // One cell at the terminal's `row` and `col`, with what moves there first.
  void DrawCell(int row, int col, const Cell& cell, std::string* out);
  void HideCursor(std::string* out);
  std::string Cursor(const TextDisplay& display);
  std::string Notice(const TextDisplay& display, bool waiting);

  ColorMode mode_;
  int rows_ = 0, cols_ = 0;          // the terminal's; 0: unknown
  int left_out_ = 0;                 // the display's row not drawn; 0: none
  int top_ = 1;                      // the display's row on the terminal's first
  std::vector<std::string> notice_;  // the notice's rows as shown; empty: none
  std::array<Cell, kRows * kCols> shown_{};
  bool shown_valid_ = false;
  std::optional<std::uint8_t> pen_;
  std::optional<int> at_row_, at_col_;                        // believed terminal cursor, 1-based
  std::optional<CursorShape> cursor_ = CursorShape::kHidden;  // as Begin() left it
};

}  // namespace console
