// FOR %v IN (set) DO command: the parts of the line and the expansion of
// its set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace command {

struct ForCommand {
  char variable = 0;             ///< the character after "%", case-sensitive
  std::vector<std::string> set;  ///< the items as written
  std::string command;           ///< the DO command, redirections included
};

/// Parses a line beginning with FOR. False with "Syntax error" in `err`
/// when the line does not have the form FOR %v IN (set) DO command.
bool ParseFor(std::string_view text, ForCommand* out, std::string* err);

/// Each item holding a wildcard becomes its folder part as written plus
/// the short name of each matching file (folders excluded); other items
/// stay as they are.
std::vector<std::string> ExpandSet(const std::vector<std::string>& set);

/// `command` with every "%v" replaced by `item`.
std::string Substitute(std::string_view command, char variable, std::string_view item);

}  // namespace command
