#include "src/list/spinner.h"

#include "src/runtime/screen.h"

namespace klampakt {

std::string_view Spinner::character() const {
  static constexpr std::string_view kMarks = "\\|-/";
  return step_ == 0 ? std::string_view() : kMarks.substr(static_cast<std::size_t>(step_ - 1), 1);
}

void Spinner::Update(std::string_view label) {
  Screen& screen = TheScreen();
  // Shown on a terminal; as plain text it would only repeat itself.
  ActivityMark mark(screen);
  screen.Locate(13, 65);
  screen.SetForeground(0);
  screen.Print(label, After::kNothing);
  screen.SetForeground(5);
  screen.Print(character(), After::kEndOfLine);
  step_ = step_ == 4 ? 1 : step_ + 1;
  screen.SetForeground(0);
}

void Spinner::Flush() {
  if (pending_ == 0) return;
  // Every update but the last is overwritten by the last one (row 13 lies
  // above the work area's bottom row, so an update never scrolls); only the
  // rotation they made counts.
  std::uint64_t skipped = pending_ - 1;
  pending_ = 0;
  if (skipped > 0) {
    std::uint64_t turns = step_ == 0 ? skipped - 1 : skipped;
    if (step_ == 0) step_ = 1;
    step_ = static_cast<int>((static_cast<std::uint64_t>(step_ - 1) + turns) % 4) + 1;
  }
  Update(label_);
}

}  // namespace klampakt
