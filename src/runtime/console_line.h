// The console line rule: a prompt and "? ", one line typed with the line
// editor, split into the one text field the program asks for, with "Redo
// from start" until the line splits. Ctrl+C and Ctrl+Break at the editor end
// the program with "*Break*".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klampakt {

/// Prints `prompt` and "? " at the cursor and reads one text field.
/// Headless: the line comes from standard input; its end counts as
/// Ctrl+Break.
std::string ReadConsoleLine(std::string_view prompt);

/// The field split for one text field: blanks and tabs skipped, a quoted
/// text taken whole, an unquoted one up to a comma without its trailing
/// blanks; nullopt (Redo from start) when anything but blanks and tabs
/// follows the field.
std::optional<std::string> SplitTextField(std::string_view line);

}  // namespace klampakt
