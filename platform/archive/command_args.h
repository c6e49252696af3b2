// What the two archivers' command lines have in common, as the command
// interpreter passes them: options first, then DOS names (any letter case,
// short aliases).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace archive {

/// Splits options from names; an option is anything that starts with "-".
void SplitArgs(const std::vector<std::string>& args, std::vector<std::string>* options,
               std::vector<std::string>* names);

/// The host path of DOS name `name`; false with a message from `program`
/// when it cannot be resolved.
bool HostPath(const char* program, const std::string& name, std::string* host,
              std::ostream& messages);

/// Writes `program`'s usage line; always false.
bool Usage(const char* program, const char* usage, std::ostream& messages);

}  // namespace archive
