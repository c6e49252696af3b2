/*
 * Writes characters and colours into the display's cells in two ways. Print and Tab keep to the
 * print window's rules and go through Write, which splits text by row; Teletype runs over the
 * whole screen, obeys control bytes and leaves each cell's colours alone. Both put their
 * characters down with PutRun, scroll with Scroll and share one print position. An attached
 * transcript hears of a clear or scroll before the cells change, but of a run after it is written.
 * Methods that move the print position finish with SyncCursor, which shows it on the display.
 */
#include "src/runtime/screen.h"

#include <algorithm>
#include <cstring>

#include "src/runtime/fatal.h"
#include "src/runtime/number.h"
#include "src/runtime/plain_text.h"
#include "src/runtime/step.h"

namespace klampakt {
namespace {

constexpr int kRows = console::kRows;
constexpr int kCols = console::kCols;
// One past the last column: the position rests here after a row is filled, so a text of exactly 80
// characters does not advance the line by itself.
constexpr int kPendingWrap = kCols + 1;
constexpr std::uint8_t kBlank = ' ';
constexpr std::string_view kBlanks =
    "                                                                                ";
static_assert(kBlanks.size() == kCols);

// `count` (0..80) blanks.
std::string_view Blanks(int count) { return kBlanks.substr(0, static_cast<std::size_t>(count)); }

// What the teletype moves by; every other byte is a glyph.
bool IsTeletypeControl(char c) { return c == '\r' || c == '\n' || c == '\b' || c == '\a'; }

}  // namespace

void Screen::SetColors(std::optional<int> foreground, std::optional<int> background,
                       std::source_location site) {
  StepBoundary();
  const int fg = foreground.value_or(fg_);
  const int bg = background.value_or(bg_);
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) RaiseFatal(ErrorCode::kIllegalFunctionCall, site);
  fg_ = fg;
  bg_ = bg;
  // Foreground 17 on background 9 gives 1 | 0x10 | 0x80 = 0x91: foregrounds from 16 up set the top
  // bit, and only the low three bits of the background are kept.
  attr_ = static_cast<std::uint8_t>((fg & 15) | ((bg & 7) << 4) | (fg >= 16 ? 0x80 : 0));
}

void Screen::SetWindow(int top, int bottom, std::source_location site) {
  StepBoundary();
  if (top < 1 || bottom > kRows || top > bottom) {
    RaiseFatal(ErrorCode::kIllegalFunctionCall, site);
  }
  top_ = top;
  bottom_ = bottom;
  row_ = top;
  col_ = 1;
  SyncCursor();
}

void Screen::Locate(int row, int col, std::source_location site) {
  StepBoundary();
  // The bottom row can be reached even when it lies outside the window.
  const bool row_ok = (row >= top_ && row <= bottom_) || row == kRows;
  if (!row_ok || col < 1 || col > kCols) RaiseFatal(ErrorCode::kIllegalFunctionCall, site);
  row_ = row;
  col_ = col;
  SyncCursor();
}

void Screen::Clear() {
  StepBoundary();
  if (transcript_) {
    transcript_->Clearing(top_, bottom_);
    transcript_->Clearing(kRows, kRows);
  }
  const console::Cell blank{kBlank, attr_};
  auto row_begin = [&](int row) { return display_.cells.begin() + (row - 1) * kCols; };
  std::fill(row_begin(top_), row_begin(bottom_ + 1), blank);
  std::fill(row_begin(kRows), row_begin(kRows + 1), blank);
  row_ = top_;
  col_ = 1;
  SyncCursor();
}

void Screen::Print(std::string_view text, After after) {
  StepBoundary();
  const int left = kPendingWrap - col_;
  // A text that does not fit moves whole to the next row: from column 71 ten characters stay and
  // eleven move. At column 1 a new row would gain nothing, so a longer text is left for Write to
  // wrap.
  if (static_cast<int>(text.size()) > left && col_ != 1) NewLine();
  Write(text);
  switch (after) {
    case After::kNothing: break;
    case After::kEndOfLine: NewLine(); break;
    case After::kNextZone: {
      const int k = col_ - 1;
      const int blanks = 14 - k % 14;
      // The next zone is used only if all its 14 columns fit. With k = 50, 6 blanks lead to 56 and
      // 30 >= 20 holds; with k = 56 the test is 24 >= 28, so the line ends instead.
      if (kCols - k >= blanks + 14) {
        Write(Blanks(blanks));
      } else {
        NewLine();
      }
      break;
    }
  }
  SyncCursor();
}

void Screen::PrintNumber(float value, After after) { Print(NumberItem(value), after); }

void Screen::Tab(int n) {
  StepBoundary();
  // Columns past the row's end wrap round: n = 85 gives 84 % 80 = 4, which is column 5.
  const int target = (std::max(n, 1) - 1) % kCols;
  int k = col_ - 1;
  if (k > target) {
    NewLine();
    k = 0;
  }
  Write(Blanks(target - k));
  SyncCursor();
}

void Screen::LineAdvance() {
  StepBoundary();
  NewLine();
  SyncCursor();
}

void Screen::Write(std::string_view text) {
  // A row's worth at a time: the line advances only before a character
  // that finds the cursor in the pending-wrap column.
  while (!text.empty()) {
    if (col_ == kPendingWrap) NewLine();
    // The room left on the row: 1..80, since the cursor stands at most on column 80 now.
    const auto room = static_cast<std::size_t>(kPendingWrap - col_);
    const std::size_t run = std::min(text.size(), room);
    PutRun(row_, col_, text.substr(0, run), attr_, false);
    col_ += static_cast<int>(run);
    text.remove_prefix(run);
  }
}

// Characters into cells of one row, in `attr` or keeping each cell's own.
void Screen::PutRun(int row, int col, std::string_view text, std::uint8_t attr, bool keep_attr) {
  console::Cell* cell = &display_.at(row, col);
  // Activity marks reach the cells but not the transcript.
  const bool told = transcript_ != nullptr && !activity_mark_;
  // Holds one row at most, so a run must end by column 80; both callers cut theirs to the room
  // left. The old characters are saved here because the loops below overwrite them before the
  // transcript compares.
  char before[kCols];
  if (told) {
    for (std::size_t i = 0; i < text.size(); ++i) before[i] = static_cast<char>(cell[i].ch);
  }
  if (keep_attr) {
    for (std::size_t i = 0; i < text.size(); ++i) cell[i].ch = static_cast<std::uint8_t>(text[i]);
  } else {
    for (std::size_t i = 0; i < text.size(); ++i)
      cell[i] = console::Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
  if (told) transcript_->Wrote(row, std::string_view(before, text.size()), text);
}

void Screen::NewLine() {
  // Row 25 below the window scrolls the window too: printing there never
  // moves the bottom row itself.
  if (row_ == bottom_ || row_ == kRows) {
    Scroll(top_, bottom_, attr_);
    row_ = bottom_;
  } else {
    ++row_;
  }
  col_ = 1;
}

void Screen::Scroll(int top, int bottom, std::uint8_t fill_attr) {
  // Told before the move, since the transcript still has to read the changed rows where they
  // stand.
  if (transcript_) transcript_->Scrolling(top, bottom);
  console::Cell* first = &display_.at(top, 1);
  const std::size_t moved = static_cast<std::size_t>(bottom - top) * kCols;
  // Source and target overlap, hence memmove. A window of one row moves nothing and is just
  // blanked.
  std::memmove(first, first + kCols, moved * sizeof(console::Cell));
  std::fill(first + moved, first + moved + kCols, console::Cell{kBlank, fill_attr});
}

void Screen::Teletype(std::string_view bytes) {
  // There is no pending wrap in here, so a waiting position steps back to column 80, where the
  // cursor is shown.
  if (col_ == kPendingWrap) col_ = kCols;
  while (!bytes.empty()) {
    // The glyphs up to the next control byte or the row's end, as one run.
    std::size_t run = 0;
    const std::size_t room = static_cast<std::size_t>(kCols - col_ + 1);
    while (run < bytes.size() && run < room && !IsTeletypeControl(bytes[run])) ++run;
    if (run > 0) {
      PutRun(row_, col_, bytes.substr(0, run), 0, true);
      col_ += static_cast<int>(run);
      bytes.remove_prefix(run);
      // Unlike Write, this wraps as soon as column 80 is filled. The column is reset first because
      // the line feed may read the cell at the print position.
      if (col_ > kCols) {
        col_ = 1;
        TeletypeLineFeed();
      }
      continue;
    }
    switch (bytes.front()) {
      case '\r': col_ = 1; break;
      case '\n': TeletypeLineFeed(); break;
      case '\b':
        if (col_ > 1) --col_;
        break;
      default: break;  // the bell: no glyph
    }
    bytes.remove_prefix(1);
  }
  SyncCursor();
}

void Screen::TeletypeLineFeed() {
  // Only a line feed on the last row scrolls, and it moves the whole screen, not just the window.
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // The new bottom row takes the attribute under the cursor, as the PC does.
  Scroll(1, kRows, display_.at(row_, col_).attr);
}

void Screen::TakePrintPositionFromCommand(int row, int col) {
  row_ = row;
  col_ = col;
  // A command that ends on the bottom row below the window would leave printing outside it;
  // NewLine scrolls the window and goes on at its last row.
  if (row == kRows && bottom_ < kRows) NewLine();
  SyncCursor();
}

void Screen::SyncCursor() {
  display_.cursor_row = row_;
  // The pending-wrap column 81 is shown as 80, so the cursor stays on the screen.
  display_.cursor_col = std::min(col_, kCols);
}

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

}  // namespace klampakt
