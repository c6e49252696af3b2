// The two runs the mode choice leads to. Both end the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klampakt {

/// Directory run: at the path prompt when `path` is nullopt, else at the path
/// normalisation with the directory path the command tail gave (empty for a
/// tail of "*.*" alone, which normalises to the root).
[[noreturn]] void RunDirectory(std::optional<std::string> path);

/// Single-archive run on the command tail as read, trailing blanks included.
[[noreturn]] void RunSingleArchive(std::string_view archive_name);

}  // namespace klampakt
