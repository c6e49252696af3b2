// What the screen shows, as plain text, for a console that cannot be drawn
// on (no terminal, or TERM unset, empty or "dumb"): every row that gains
// text is written out as one line, in the order the rows changed, as UTF-8
// without escape sequences. A row drawn again the same says nothing, nor
// does an activity mark (screen.h); a row that only grows at the open
// line's end adds just what it grew by,
// so a prompt and what follows it stay on one line. Rows are taken when
// the program waits or runs a command, and before a clear or a scroll
// takes them away.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/text_display.h"

namespace klampakt {

class PlainText {
 public:
  /// Reads `display` (which must outlive it) and writes through `out`.
  PlainText(const console::TextDisplay& display, std::function<void(std::string_view)> out);

  /// A run of characters on `row` replaced `before` with `after`.
  void Wrote(int row, std::string_view before, std::string_view after);
  /// Rows top to bottom are about to be blanked, or to move up by one.
  void Clearing(int top, int bottom);
  void Scrolling(int top, int bottom);

  /// Writes out every row changed since the last time.
  void Flush();
  /// Flush(), and the open line ends with the text written around the
  /// transcript (the terminal's echo of Enter, a report that begins with
  /// its own line end): no line end of ours follows it.
  void LineEnded();
  /// Flush(), and ends the open line (at program end).
  void Finish();

 private:
  // The row's text as it stands: up to its last character that is not a
  // blank, or up to the print position when that stands on it.
  std::string RowText(int row) const;

  const console::TextDisplay& display_;
  std::function<void(std::string_view)> out_;
  std::array<std::string, console::kRows + 1> said_;  // per row, what was written of it
  std::array<bool, console::kRows + 1> dirty_{};
  std::vector<int> order_;  // dirty rows in the order they changed
  bool open_ = false;       // the last line written has no line end yet
  int open_row_ = 0;        // the row it shows; 0: scrolled off
};

}  // namespace klampakt
