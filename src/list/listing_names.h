// Reading the captured directory listing: the whole-line reading rule, and
// the name each line of it gives.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "src/runtime/files.h"

namespace klampakt {

/// Reads one whole line: up to a carriage return (consumed, with a line feed
/// right after it), or up to the end of the data (a Ctrl-Z ends it). A line
/// feed not right after that carriage return, and a carriage return right
/// after such a line feed, belong to the line; NUL characters are dropped.
/// REQUIRES: !file.AtEnd().
std::string ReadWholeLine(File& file, std::source_location site = std::source_location::current());

/// The name a listing line gives, from its first 12 characters: the base
/// (first 8, trailing blanks trimmed), ".", and the last 3. Nothing for a
/// line that is empty or begins with a blank or a full stop.
std::optional<std::string> NameFromListingLine(std::string_view line);

}  // namespace klampakt
