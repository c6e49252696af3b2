#include "platform/console/renderer.h"

#include <cstring>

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
  *out += std::to_string(int{c.r}) + ";" + std::to_string(int{c.g}) + ";" + std::to_string(int{c.b});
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

ColorMode ColorModeFor(const char* colorterm) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColorMode::kTrueColor;
  }
  return ColorMode::kAnsi16;
}

std::string Renderer::Pen(std::uint8_t attr, ColorMode mode) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  std::string out = "\x1b[0";
  if (mode == ColorMode::kTrueColor) {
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
  shown_valid_ = false;
  pen_.reset();
  at_row_.reset();
  at_col_.reset();
  cursor_.reset();
}

std::string Renderer::Frame(const TextDisplay& display) {
  std::string out;
  if (!shown_valid_) {
    if (cursor_ != CursorShape::kHidden) {
      out += "\x1b[?25l";
      cursor_ = CursorShape::kHidden;
    }
    // A terminal larger than the display shows nothing old beside it.
    out += "\x1b[0m\x1b[2J";
    pen_.reset();
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = display.at(row, col);
      Cell& shown = shown_[(row - 1) * kCols + (col - 1)];
      if (shown_valid_ && shown == cell) continue;
      // Keep the cursor mark from flickering across the cells being drawn.
      if (cursor_ != CursorShape::kHidden) {
        out += "\x1b[?25l";
        cursor_ = CursorShape::kHidden;
      }
      if (at_row_ != row || at_col_ != col) out += MoveTo(row, col);
      if (pen_ != cell.attr) {
        out += Pen(cell.attr, mode_);
        pen_ = cell.attr;
      }
      AppendUtf8(Cp437ToUnicode(cell.ch), &out);
      shown = cell;
      at_row_ = row;
      // With autowrap off a terminal keeps the cursor on column 80, but not
      // every one agrees: believe nothing there.
      if (col < kCols) {
        at_col_ = col + 1;
      } else {
        at_col_.reset();
      }
    }
  }
  shown_valid_ = true;

  if (display.cursor == CursorShape::kHidden) {
    if (cursor_ != CursorShape::kHidden) out += "\x1b[?25l";
  } else {
    const int row = display.cursor_row, col = display.cursor_col > kCols ? kCols : display.cursor_col;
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

}  // namespace console
