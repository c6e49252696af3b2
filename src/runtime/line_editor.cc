#include "src/runtime/line_editor.h"

#include <algorithm>

namespace klampakt {
namespace {

using console::KeyCode;

constexpr int kCols = console::kCols;

bool IsWordChar(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

LineEditor::LineEditor(Screen& screen)
    : screen_(screen), origin_((screen.row() - 1) * kCols + (screen.col() - 1)) {
  Redraw();
}

int LineEditor::RowOf(std::size_t index) const {
  int cell = origin_ + static_cast<int>(index);
  // Scrolling can move the start of a long line above row 1.
  return cell >= 0 ? cell / kCols + 1 : -((-cell - 1) / kCols);
}

int LineEditor::ColOf(std::size_t index) const {
  int cell = origin_ + static_cast<int>(index);
  return ((cell % kCols) + kCols) % kCols + 1;
}

LineEditor::Outcome LineEditor::Feed(const console::Key& key) {
  Outcome outcome = Apply(key);
  Redraw();
  return outcome;
}

// The keys that end the line or can be refused; Edit takes the rest.
LineEditor::Outcome LineEditor::Apply(const console::Key& key) {
  switch (key.code) {
    case KeyCode::kChar:
      if (key.alt()) return IsLetter(key.ch) ? Outcome::kBell : Outcome::kEditing;
      return Write(key.ch);
    case KeyCode::kEnter: return Outcome::kEnter;
    case KeyCode::kCtrlC: return Outcome::kCtrlC;
    case KeyCode::kCtrlBreak: return Outcome::kCtrlBreak;
    case KeyCode::kTab: return Tab();
    case KeyCode::kRight:
      if (key.ctrl()) {
        MoveWord(true);
        return Outcome::kEditing;
      }
      if (pos_ == text_.size()) return Write(' ');
      ++pos_;
      return Outcome::kEditing;
    case KeyCode::kHome:
      if (key.ctrl()) return Outcome::kBell;
      pos_ = 0;
      insert_ = false;
      return Outcome::kEditing;
    case KeyCode::kUp:
    case KeyCode::kDown: return Outcome::kBell;
    default: Edit(key); return Outcome::kEditing;
  }
}

void LineEditor::Edit(const console::Key& key) {
  switch (key.code) {
    case KeyCode::kBackspace:
      if (pos_ > 0) text_.erase(--pos_, 1);
      break;
    case KeyCode::kDelete:
      if (pos_ < text_.size()) text_.erase(pos_, 1);
      break;
    case KeyCode::kLeft:
      if (key.ctrl()) {
        MoveWord(false);
      } else if (pos_ > 0) {
        --pos_;
      }
      break;
    case KeyCode::kEnd:
      if (key.ctrl()) {
        text_.erase(pos_);
      } else {
        pos_ = text_.size();
      }
      insert_ = false;
      break;
    case KeyCode::kEscape:
      text_.clear();
      pos_ = 0;
      insert_ = false;
      break;
    case KeyCode::kInsert: insert_ = !insert_; break;
    default:
      // Function keys (F10 too: one typed while a command ran waited in the
      // buffer as an ordinary key), page keys, Shift+Tab: nothing to do on
      // one line.
      break;
  }
}

LineEditor::Outcome LineEditor::Tab() {
  const std::size_t blanks = 8 - pos_ % 8;
  // A Tab is one key: when its blanks would not all fit, it changes
  // nothing. Overwritten characters do not lengthen the line.
  const std::size_t overwritten = insert_ ? 0 : std::min(blanks, text_.size() - pos_);
  if (text_.size() + blanks - overwritten > kMaxLength) return Outcome::kBell;
  for (std::size_t i = 0; i < blanks; ++i) Write(' ');
  return Outcome::kEditing;
}

LineEditor::Outcome LineEditor::Write(std::uint8_t ch) {
  if (pos_ < text_.size() && !insert_) {
    text_[pos_++] = static_cast<char>(ch);
    return Outcome::kEditing;
  }
  if (text_.size() == kMaxLength) return Outcome::kBell;
  text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(pos_++), static_cast<char>(ch));
  return Outcome::kEditing;
}

void LineEditor::MoveWord(bool forward) {
  auto word = [this](std::size_t i) { return IsWordChar(static_cast<std::uint8_t>(text_[i])); };
  std::size_t i = pos_;
  if (forward) {
    while (i < text_.size() && word(i)) ++i;
    while (i < text_.size() && !word(i)) ++i;
  } else {
    while (i > 0 && !word(i - 1)) --i;
    while (i > 0 && word(i - 1)) --i;
  }
  pos_ = i;
  insert_ = false;
}

void LineEditor::Redraw() {
  console::TextDisplay& d = screen_.display();
  // The cell after the text must be on screen too: the cursor can stand there.
  while (RowOf(text_.size()) > screen_.window_bottom()) ScrollWindowUp();
  const std::uint8_t attr = screen_.attribute();
  const std::size_t end = std::max(text_.size(), shown_);
  for (std::size_t i = 0; i < end; ++i) {
    int row = RowOf(i);
    if (row < screen_.window_top()) continue;
    std::uint8_t ch = i < text_.size() ? static_cast<std::uint8_t>(text_[i]) : ' ';
    d.at(row, ColOf(i)) = console::Cell{ch, attr};
  }
  shown_ = text_.size();
  d.cursor_row = RowOf(pos_);
  d.cursor_col = ColOf(pos_);
  d.cursor = insert_ ? console::CursorShape::kHalfBlock : console::CursorShape::kUnderline;
}

void LineEditor::ScrollWindowUp() {
  screen_.ScrollWindow();
  origin_ -= kCols;
}

}  // namespace klampakt
