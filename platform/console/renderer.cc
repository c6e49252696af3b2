#include "platform/console/renderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/console/cp437.h"

namespace console {
namespace {

// PC colour number to ANSI colour number: red and blue, cyan and brown swap.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr Rgb kVga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void AppendRgb(const char* lead, const Rgb& c, std::string* out) {
  *out += lead;
  *out +=
      std::to_string(int{c.r}) + ";" + std::to_string(int{c.g}) + ";" + std::to_string(int{c.b});
}

std::string MoveTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// DECSCUSR: 3 is a blinking underline, 1 a blinking block (the nearest a
// terminal has to the PC's half block).
const char* ShapeSequence(CursorShape shape) {
  return shape == CursorShape::kHalfBlock ? "\x1b[1 q" : "\x1b[3 q";
}

}  // namespace

Rgb VgaRgb(int pc_color) { return kVga[pc_color & 15]; }

int AnsiColor(int pc_color) { return kAnsi[pc_color & 7]; }

ColorMode ColorModeFor(const char* colorterm, const char* no_color) {
  if (no_color != nullptr && *no_color != '\0') return ColorMode::kMonochrome;
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColorMode::kTrueColor;
  }
  return ColorMode::kAnsi16;
}

std::string Renderer::Pen(std::uint8_t attr, ColorMode mode) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  std::string out = "\x1b[0";
  if (mode == ColorMode::kMonochrome) {
    // The bars and the prompt line still stand out; every glyph stays as it
    // is, so a full block is still a full block (dark in a light bar).
    if (bg != 0) out += ";7";
  } else if (mode == ColorMode::kTrueColor) {
    AppendRgb(";38;2;", kVga[fg], &out);
    AppendRgb(";48;2;", kVga[bg], &out);
  } else {
    // Bright foregrounds as 90-97, never bold: bold changes the font on
    // many terminals.
    out += ";" + std::to_string((fg < 8 ? 30 : 90) + kAnsi[fg & 7]);
    out += ";" + std::to_string(40 + kAnsi[bg]);
  }
  if (attr & 0x80) out += ";5";
  out += "m";
  return out;
}

std::string Renderer::Begin() { return "\x1b[?1036s\x1b[?1036h\x1b[?7l\x1b[?25l"; }

std::string Renderer::End(int row, int col) {
  return MoveTo(row, col > kCols ? kCols : col) + EmergencyEnd();
}

std::string Renderer::EmergencyEnd() { return "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1036r"; }

void Renderer::Invalidate() {
  top_ = 1;
  shown_valid_ = false;
  notice_.clear();
  pen_.reset();
  at_row_.reset();
  at_col_.reset();
  cursor_.reset();
}

void Renderer::Resize(int rows, int cols) {
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  Invalidate();
}

bool Renderer::Fits() const {
  return rows_ <= 0 || cols_ <= 0 || (rows_ >= kRows && cols_ >= kCols);
}

namespace {

// Blanks, and the shades, blocks and line-drawing characters 176-223: a row
// of them (a frame's border, a bar) says nothing that reading would miss.
bool IsText(std::uint8_t ch) { return ch != ' ' && ch != 0 && ch != 255 && (ch < 176 || ch > 223); }

}  // namespace

int Renderer::RowLeftOut(const TextDisplay& display) const {
  if (Fits() || rows_ != kRows - 1 || cols_ < kCols) return 0;
  auto free = [&display](int row) {
    if (row == display.cursor_row) return false;
    for (int col = 1; col <= kCols; ++col) {
      if (IsText(display.at(row, col).ch)) return false;
    }
    return true;
  };
  if (left_out_ != 0 && free(left_out_)) return left_out_;
  for (int row = kRows; row >= 1; --row) {
    if (free(row)) return row;
  }
  return 0;
}

int Renderer::TerminalRow(int row) const {
  row -= top_ - 1;
  return left_out_ != 0 && row > left_out_ ? row - 1 : row;
}

bool Renderer::Lays(const TextDisplay& display) {
  const int row = Fits() ? 0 : RowLeftOut(display);
  if (!Fits() && row == 0) return false;
  if (row != left_out_) {
    // Every row below the one left out moves: draw them all again.
    left_out_ = row;
    shown_valid_ = false;
  }
  return true;
}

std::string Renderer::Frame(const TextDisplay& display, bool waiting) {
  if (!Lays(display)) return Notice(display, waiting);
  std::string out = Cells(display, kRows, kCols);
  return out + Cursor(display);  // after the cells: both move the terminal's cursor
}

std::string Renderer::FinalFrame(const TextDisplay& display) {
  if (Lays(display)) return Frame(display);
  // Cells past the terminal's last column would all land on that column.
  Invalidate();
  left_out_ = 0;
  // The rows that end at the cursor's, so that what was said last (a fatal
  // report, the key prompt) shows and the cursor, where the shell goes on,
  // stays below it on the terminal.
  const int rows = std::min(rows_, kRows);
  top_ = std::max(1, std::min(display.cursor_row, kRows) - rows + 1);
  return Cells(display, rows, std::min(cols_, kCols));
}

std::string Renderer::Cells(const TextDisplay& display, int rows, int cols) {
  std::string out;
  if (!shown_valid_) {
    HideCursor(&out);
    // A terminal larger than the display shows nothing old beside it.
    out += "\x1b[0m\x1b[2J";
    pen_.reset();
  }
  for (int row = top_; row < top_ + rows; ++row) {
    if (row == left_out_) continue;
    for (int col = 1; col <= cols; ++col) {
      const Cell& cell = display.at(row, col);
      Cell& shown = shown_[CellIndex(row, col)];
      if (shown_valid_ && shown == cell) continue;
      DrawCell(TerminalRow(row), col, cell, &out);
      shown = cell;
    }
  }
  shown_valid_ = true;
  return out;
}

void Renderer::DrawCell(int row, int col, const Cell& cell, std::string* out) {
  // Keep the cursor mark from flickering across the cells being drawn.
  HideCursor(out);
  if (at_row_ != row || at_col_ != col) *out += MoveTo(row, col);
  if (pen_ != cell.attr) {
    *out += Pen(cell.attr, mode_);
    pen_ = cell.attr;
  }
  AppendUtf8(Cp437ToUnicode(cell.ch), out);
  at_row_ = row;
  // With autowrap off a terminal keeps the cursor on column 80, but not
  // every one agrees: believe nothing there.
  if (col < kCols) {
    at_col_ = col + 1;
  } else {
    at_col_.reset();
  }
}

void Renderer::HideCursor(std::string* out) {
  if (cursor_ != CursorShape::kHidden) *out += "\x1b[?25l";
  cursor_ = CursorShape::kHidden;
}

std::string Renderer::Cursor(const TextDisplay& display) {
  std::string out;
  if (display.cursor == CursorShape::kHidden) {
    if (cursor_ != CursorShape::kHidden) out += "\x1b[?25l";
  } else {
    const int row = TerminalRow(display.cursor_row),
              col = display.cursor_col > kCols ? kCols : display.cursor_col;
    if (at_row_ != row || at_col_ != col) out += MoveTo(row, col);
    at_row_ = row;
    at_col_ = col;
    if (cursor_ != display.cursor) {
      out += ShapeSequence(display.cursor);
      out += "\x1b[?25h";
    }
  }
  cursor_ = display.cursor;
  return out;
}

std::string Renderer::Notice(const TextDisplay& display, bool waiting) {
  std::vector<std::string> lines = {
      "This program needs a terminal of 80 x 25;",
      "this one is " + std::to_string(cols_) + " x " + std::to_string(rows_) + ".",
      "Please enlarge it: the run goes on meanwhile.",
  };
  if (waiting && display.cursor == CursorShape::kHidden) {
    lines.insert(lines.end(), {"", "It is waiting for a key."});
  } else if (waiting) {
    // What is asked and what has been typed so far: the cursor's row up to
    // the cursor or the text's end, its end kept when it is too long.
    std::string asked;
    for (int col = 1; col <= kCols; ++col)
      asked += static_cast<char>(display.at(display.cursor_row, col).ch);
    const std::size_t used = asked.find_last_not_of(' ') + 1;
    asked.resize(std::max<std::size_t>(used, static_cast<std::size_t>(display.cursor_col - 1)));
    const std::size_t room = static_cast<std::size_t>(std::max(cols_ - 2, 1));
    asked.erase(0, std::min(asked.find_first_not_of(' '), asked.size()));
    if (asked.size() > room) asked.erase(0, asked.size() - room);
    lines.insert(lines.end(), {"", "It is waiting for a line to be typed:", asked});
  }
  // Centred as the longest notice would be, so that the lines every notice
  // has stay in place; cut to the terminal's width.
  std::vector<std::string> rows(static_cast<std::size_t>(rows_));
  const int top = std::max(0, (rows_ - 6) / 2);
  for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < rows_; ++i) {
    std::string line = lines[i].substr(0, static_cast<std::size_t>(cols_));
    if (!line.empty())
      line.insert(0, static_cast<std::size_t>((cols_ - static_cast<int>(line.size())) / 2), ' ');
    rows[static_cast<std::size_t>(top) + i] = line;
  }

  std::string out;
  HideCursor(&out);
  // Only the rows that change, so that typing at a prompt does not flicker.
  const bool fresh = notice_.size() != rows.size();
  if (fresh) out += "\x1b[0m\x1b[2J";
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (!fresh && rows[row] == notice_[row]) continue;
    if (fresh && rows[row].empty()) continue;
    out += MoveTo(static_cast<int>(row) + 1, 1);
    if (!fresh) out += "\x1b[2K";
    for (char c : rows[row]) AppendUtf8(Cp437ToUnicode(static_cast<std::uint8_t>(c)), &out);
  }
  notice_ = std::move(rows);
  // Whatever the terminal showed of the display is gone.
  shown_valid_ = false;
  pen_ = std::nullopt;
  at_row_.reset();
  at_col_.reset();
  return out;
}

}  // namespace console
