// The screen model read back (and marked) by tests, and the work area as the
// program sets it up.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "src/runtime/screen.h"

namespace klampakt_test {

/// The characters of `row` of `screen`, columns `from` to `to`.
inline std::string RowText(const klampakt::Screen& screen, int row, int from = 1,
                           int to = console::kCols) {
  std::string text;
  for (int col = from; col <= to; ++col) {
    text += static_cast<char>(screen.display().at(row, col).ch);
  }
  return text;
}

/// The characters of `row` of the program's screen, columns `from` to `to`.
inline std::string RowText(int row, int from = 1, int to = console::kCols) {
  return RowText(klampakt::TheScreen(), row, from, to);
}

inline int ForegroundAt(int row, int col) {
  return klampakt::TheScreen().display().at(row, col).attr & 0x0F;
}

/// Writes `text` into a row from column 1 (padded with blanks), attribute
/// `attr`, without touching the cursor: a marker to see rows move.
inline void FillRow(klampakt::Screen& screen, int row, const std::string& text,
                    std::uint8_t attr = 0x07) {
  for (int col = 1; col <= console::kCols; ++col) {
    const std::size_t i = static_cast<std::size_t>(col - 1);
    screen.display().at(row, col) =
        console::Cell{static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '), attr};
  }
}

/// Everything an operation may change, to check that a failed one changed nothing.
inline auto State(const klampakt::Screen& s) {
  return std::make_tuple(s.display().cells, s.display().cursor_row, s.display().cursor_col, s.row(),
                         s.col(), s.foreground(), s.background(), s.attribute(), s.window_top(),
                         s.window_bottom());
}

/// The work area as the program sets it up: rows 12 to 24, colour 0 on 7.
inline void SetUpWorkArea() {
  klampakt::Screen& screen = klampakt::TheScreen();
  screen.SetWindow(1, 24);
  screen.SetColors(7, 0);
  screen.Clear();
  screen.SetWindow(12, 24);
  screen.SetColors(0, 7);
  screen.Clear();
}

}  // namespace klampakt_test
