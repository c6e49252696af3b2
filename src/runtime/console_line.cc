#include "src/runtime/console_line.h"

#include "src/runtime/console.h"
#include "src/runtime/fatal.h"
#include "src/runtime/fatal_report.h"
#include "src/runtime/line_editor.h"
#include "src/runtime/number.h"
#include "src/runtime/quit_request.h"
#include "src/runtime/screen.h"

namespace klampakt {
namespace {

constexpr std::string_view kBlanksAndTabs = " \t";

// The prompt's step completes whatever was pressed while it waited.
void PlaceCursor(Screen& s, int row, int col) {
  FinishStepBeforeQuit([&] {
    s.Locate(row, col);
    s.Print("", After::kEndOfLine);
  });
}

[[noreturn]] void EndWithBreak(Screen& s, int row, int col) {
  TakeQuitRequest();  // the program ends here, with *Break*
  FlushKeyboard();
  s.display().cursor = console::CursorShape::kHidden;
  if (row != s.row() || col != s.col()) s.Locate(row, col);
  s.Teletype("*Break*");
  FinishReport(TheReportConsole());
  throw ProgramEnd{};
}

// Feeds keys to the editor until the line is entered or broken off: one
// wait for the user from the first key to the last.
LineEditor::Outcome TypeLine(LineEditor& editor) {
  UserWait wait;
  for (;;) {
    const LineEditor::Outcome outcome = editor.Feed(ReadKey());
    if (outcome == LineEditor::Outcome::kBell) {
      Bell();
    } else if (outcome != LineEditor::Outcome::kEditing) {
      return outcome;
    }
  }
}

std::string EditLine(Screen& s) {
  LineEditor editor(s);
  const LineEditor::Outcome outcome = TypeLine(editor);
  if (outcome == LineEditor::Outcome::kEnter) {
    s.display().cursor = console::CursorShape::kHidden;
    PlaceCursor(s, editor.RowOf(editor.cursor()), editor.ColOf(editor.cursor()));
    return editor.text();
  }
  // Ctrl+C ends the line at its end, Ctrl+Break where the cursor is.
  const auto at = outcome == LineEditor::Outcome::kCtrlC ? editor.text().size() : editor.cursor();
  EndWithBreak(s, editor.RowOf(at), editor.ColOf(at));
}

// The terminal, if any, echoes the line: nothing of it goes on the screen.
std::string ReadStandardInputLine(Screen& s) {
  std::string line;
  if (ReadInputLine(&line) != InputLine::kLine) EndWithBreak(s, s.row(), s.col());
  if (line.ends_with('\r')) line.pop_back();
  if (line.size() > LineEditor::kMaxLength) line.resize(LineEditor::kMaxLength);
  s.Print("", After::kEndOfLine);
  return line;
}

}  // namespace

std::optional<std::string> SplitTextField(std::string_view line) {
  std::size_t i = line.find_first_not_of(kBlanksAndTabs);
  if (i == std::string_view::npos) return std::string();
  std::string field;
  if (line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    field = line.substr(i + 1, close == std::string_view::npos ? close : close - i - 1);
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    std::size_t comma = line.find(',', i);
    field = TrimRight(line.substr(i, comma == std::string_view::npos ? comma : comma - i));
    i = comma == std::string_view::npos ? line.size() : comma;
  }
  if (line.find_first_not_of(kBlanksAndTabs, i) != std::string_view::npos) return std::nullopt;
  return field;
}

std::string ReadConsoleLine(std::string_view prompt) {
  Screen& s = TheScreen();
  for (;;) {
    s.Print(prompt, After::kNothing);
    s.Print("? ", After::kNothing);
    std::string line = Headless() ? ReadStandardInputLine(s) : EditLine(s);
    if (std::optional<std::string> field = SplitTextField(line)) return std::move(*field);
    s.Print("", After::kEndOfLine);
    s.Print("Redo from start", After::kEndOfLine);
  }
}

}  // namespace klampakt
