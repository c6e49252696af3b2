// One command line as the interpreter sees it: its redirections cut out,
// the rest split into words at blanks and tabs. Nothing else is syntax, so
// no character of a name can start a second command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace command {

struct Redirection {
  enum class Kind { kOutput, kAppend, kInput };
  Kind kind = Kind::kOutput;
  std::string target;  ///< the DOS name as written
};

struct CommandLine {
  std::vector<std::string> words;         ///< the command name first
  std::vector<Redirection> redirections;  ///< in the order written
};

/// Splits `text` at blanks and tabs; empty words are dropped.
std::vector<std::string> SplitWords(std::string_view text);

/// Cuts ">", ">>" and "<" with their names out of `text` and splits the rest
/// into words. False with "Syntax error" in `err` for a redirection that
/// names nothing.
bool ParseCommandLine(std::string_view text, CommandLine* out, std::string* err);

/// The first word of `text`, ending at a blank, a tab or a redirection.
std::string_view FirstWord(std::string_view text);

/// True for DOS's null device: "NUL" in any letter case, with any folder in
/// front or extension after it.
bool IsNullDevice(std::string_view name);

/// True for the characters that separate words: blank and tab.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

/// True when `name` holds a DOS wildcard, "*" or "?".
inline bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace command
