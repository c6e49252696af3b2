// The line editor of the console line: one line of at most 255 characters
// typed at the cursor, echoed in the current colours, wrapping onto the
// following rows and scrolling the print window when it reaches the bottom.
// Pure: it takes keys one at a time and writes the screen's display memory
// directly, so nothing it does is a step boundary (a quit request pressed
// while the prompt waits must not end the program before Enter).
#pragma once

#include <cstddef>
#include <string>

#include "platform/console/keys.h"
#include "src/runtime/screen.h"

namespace klampakt {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  /// What a key did.
  enum class Outcome {
    kEditing,    ///< the line goes on
    kBell,       ///< refused: the bell sounds, nothing changed
    kEnter,      ///< the line is finished
    kCtrlC,      ///< the program ends with *Break*, cursor at the text's end
    kCtrlBreak,  ///< the same, the cursor where it was
  };

  /// Starts an empty line in overwrite mode at the screen's print position,
  /// showing the cursor mark there.
  explicit LineEditor(Screen& screen);

  /// Applies one key and updates the echo and the cursor mark.
  Outcome Feed(const console::Key& key);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return pos_; }
  bool insert_mode() const { return insert_; }
  /// Screen row and column of the character position `index` of the line.
  int RowOf(std::size_t index) const;
  int ColOf(std::size_t index) const;

 private:
  Outcome Apply(const console::Key& key);
  void Edit(const console::Key& key);  // the keys that always edit or move
  Outcome Tab();
  Outcome Write(std::uint8_t ch);
  void MoveWord(bool forward);
  void Redraw();
  void ScrollWindowUp();

  Screen& screen_;
  std::string text_;
  std::size_t pos_ = 0;
  bool insert_ = false;
  int origin_;             // linear cell index (row * 80 + col, 0-based) of text_[0]
  std::size_t shown_ = 0;  // characters currently echoed on the screen
};

}  // namespace klampakt
