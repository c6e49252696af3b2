// The two questions a user may ask before anything runs: what the program
// does and which version it is.
#pragma once

#include <optional>
#include <string>

namespace klampakt {

/// The text to print for a command line that is exactly one of --help, -h,
/// --version or -V, as given (before the tail is joined or upper-cased);
/// nullopt for every other command line, which keeps its meaning.
std::optional<std::string> InformationRequest(int argc, const char* const* argv);

/// For a command line of one argument that begins with "--" and names no
/// existing file: the complaint and the usage line for standard error.
/// nullopt otherwise (a file of that name is an archive to rezip).
std::optional<std::string> UnknownOption(int argc, const char* const* argv);

}  // namespace klampakt
