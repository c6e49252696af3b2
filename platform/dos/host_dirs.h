// Host directories as DOS sees them, shared by the name rules and the
// lookups: the working directory in short names, and the lookup of one
// canonical name part in one host directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace dos {

/// The working directory's parts below the root, as short names; false when
/// the host cannot say where it is (it was removed, or is unreachable).
bool CurrentDirectoryParts(std::vector<std::string>* parts);
/// The parts below the root of an absolute host path, as short names (a part
/// that is not there, upper-cased); false for a path not beginning with "/".
bool ShortPathParts(std::string_view host_path, std::vector<std::string>* parts);

/// `dir` + "/" + `name`, with no doubled slash at the root.
std::string JoinHostPath(const std::string& dir, const std::string& name);

/// Finds the host entry of `dir` that the canonical `part` names: the entry
/// named exactly so, else the one whose short name it is. Empty when none.
std::string LookUpPart(const std::string& dir, const std::string& part);

}  // namespace dos
