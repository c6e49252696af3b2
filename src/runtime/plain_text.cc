/*
 * Turns changes of the display's rows into lines of UTF-8 text. Wrote only queues a row; Flush
 * later reads the row from the display, compares it with what was last said of it and sends the
 * difference out in one call. Clearing and Scrolling flush first, so they must be called while the
 * old cells still stand.
 */
#include "src/runtime/plain_text.h"

#include "platform/console/cp437.h"

namespace klampakt {
namespace {

bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

// A row's place in the tables: rows are 1-based, place 0 goes unused.
std::size_t Slot(int row) { return static_cast<std::size_t>(row); }

}  // namespace

PlainText::PlainText(const console::TextDisplay& display, std::function<void(std::string_view)> out)
    : display_(display), out_(std::move(out)) {}

void PlainText::Wrote(int row, std::string_view before, std::string_view after) {
  if (before == after || dirty_[Slot(row)]) return;
  dirty_[Slot(row)] = true;
  order_.push_back(row);
}

void PlainText::Clearing(int top, int bottom) {
  Flush();
  for (int row = top; row <= bottom; ++row) said_[Slot(row)].clear();
  // What comes on the open line's row now is a line of its own.
  if (open_row_ >= top && open_row_ <= bottom) open_row_ = 0;
}

void PlainText::Scrolling(int top, int bottom) {
  Flush();
  // Top to bottom, so that each record is taken from the row below before that one is overwritten.
  for (int row = top; row < bottom; ++row) said_[Slot(row)] = std::move(said_[Slot(row + 1)]);
  said_[Slot(bottom)].clear();
  // The open line stays open; its row moves up, or off the screen.
  if (open_row_ == top) {
    open_row_ = 0;
  } else if (open_row_ > top && open_row_ <= bottom) {
    --open_row_;
  }
}

std::string PlainText::RowText(int row) const {
  int end = console::kCols;
  while (end > 0 && IsBlank(display_.at(row, end).ch)) --end;
  // Blanks before the cursor count as text: "Name? " with the cursor on column 7 keeps its sixth
  // character.
  if (row == display_.cursor_row && display_.cursor_col - 1 > end) end = display_.cursor_col - 1;
  std::string text;
  for (int col = 1; col <= end; ++col) text += static_cast<char>(display_.at(row, col).ch);
  return text;
}

void PlainText::Flush() {
  std::string out;
  for (int row : order_) {
    dirty_[Slot(row)] = false;
    std::string& said = said_[Slot(row)];
    const std::string text = RowText(row);
    // A row gone blank writes nothing and keeps its old record.
    if (text == said || text.empty()) continue;
    std::string_view add = text;
    // With "Name? " said and "Name? Bob" on the open row, only "Bob" is added; any other change
    // starts a new line.
    if (open_ && row == open_row_ && text.starts_with(said)) {
      add.remove_prefix(said.size());
    } else {
      if (open_) out += '\n';
      open_ = true;
      open_row_ = row;
    }
    for (char c : add)
      console::AppendUtf8(console::Cp437ToUnicode(static_cast<std::uint8_t>(c)), &out);
    said = text;
  }
  order_.clear();
  if (!out.empty()) out_(out);
}

void PlainText::LineEnded() {
  Flush();
  open_ = false;
}

void PlainText::Finish() {
  Flush();
  if (open_) out_("\n");
  open_ = false;
}

}  // namespace klampakt
