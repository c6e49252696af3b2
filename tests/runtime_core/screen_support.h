// Helpers for reading a screen model back in tests.
#pragma once

#include <string>
#include <tuple>

#include "src/runtime/screen.h"

namespace klampakt::testing {

/// The 80 characters of a row.
inline std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int col = 1; col <= console::kCols; ++col) {
    text += static_cast<char>(screen.display().at(row, col).ch);
  }
  return text;
}

/// Writes `text` into a row from column 1 (padded with blanks), attribute
/// `attr`, without touching the cursor: a marker to see rows move.
inline void FillRow(Screen& screen, int row, const std::string& text, std::uint8_t attr = 0x07) {
  for (int col = 1; col <= console::kCols; ++col) {
    const std::size_t i = static_cast<std::size_t>(col - 1);
    screen.display().at(row, col) =
        console::Cell{static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '), attr};
  }
}

/// Everything an operation may change, to check that a failed one changed nothing.
inline auto State(const Screen& s) {
  return std::make_tuple(s.display().cells, s.display().cursor_row, s.display().cursor_col,
                         s.row(), s.col(), s.foreground(), s.background(), s.attribute(),
                         s.window_top(), s.window_bottom());
}

}  // namespace klampakt::testing
