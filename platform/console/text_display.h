// The PC colour text display as the program sees it: 25 x 80 cells of a code
// page 437 character and an attribute byte, and the hardware cursor. The
// runtime's screen model writes it; the terminal renderer shows it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

/// Where the cell of `row` and `col` (both 1-based, on the display) is in
/// row-major order.
inline constexpr std::size_t CellIndex(int row, int col) {
  return static_cast<std::size_t>((row - 1) * kCols + (col - 1));
}

/// Attribute: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { kHidden, kUnderline, kHalfBlock };

struct TextDisplay {
  std::array<Cell, kRows * kCols> cells{};
  int cursor_row = 1;  ///< 1-based; where the display's cursor mark stands
  int cursor_col = 1;  ///< 1-based, 1..80
  CursorShape cursor = CursorShape::kHidden;

  Cell& at(int row, int col) { return cells[CellIndex(row, col)]; }
  const Cell& at(int row, int col) const { return cells[CellIndex(row, col)]; }
};

}  // namespace console
