// The command tail and the mode it chooses. DOS hands the program the text
// typed after its name; on Linux that is the arguments joined by blanks.
#pragma once

#include <string>
#include <string_view>

namespace klampakt {

/// The raw tail DOS would pass: the arguments after the program's name,
/// joined by single blanks.
std::string JoinArguments(int argc, const char* const* argv);

/// The tail as typed: leading blanks (only 32) skipped, cut at the first CR
/// or NUL, letter case kept.
std::string_view TypedTail(std::string_view raw);

/// The tail rule: leading blanks (only 32) skipped, reading stops at CR or
/// NUL, a-z upper-cased, everything else (trailing blanks too) kept.
std::string ReadCommandTail(std::string_view raw);

/// What the command tail asks for.
struct Mode {
  enum Kind { kPathPrompt, kDirectory, kSingleArchive };
  Kind kind;
  /// kDirectory: the directory path (the tail before "*.*");
  /// kSingleArchive: the archive name (the tail as read).
  std::string text;
};

/// The mode choice: a tail ending in "*.*" (trailing blanks aside) is a
/// directory run without the prompt, an empty tail one with it, anything
/// else a single-archive run.
Mode ChooseMode(std::string_view tail);

}  // namespace klampakt
