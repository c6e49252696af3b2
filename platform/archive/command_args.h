// The two archivers' command lines, as the command interpreter passes them:
// options first, then DOS names (any letter case, short aliases).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/pkzip/rezip.h"

namespace archive {

/// pkunzip [options] ARCHIVE [DIR]: host paths of both (DIR defaults to the
/// current directory). False with a message when they cannot be resolved.
bool ParsePkunzipArgs(const std::vector<std::string>& args, std::string* archive, std::string* dir,
                      std::ostream& messages);

/// pkzip [options] ARCHIVE DIR\*.*: the effort (-ex, -en, -ef, -es, -e0),
/// -k, -m and both names; other options are noted and ignored.
bool ParsePkzipArgs(const std::vector<std::string>& args, RezipOptions* options,
                    std::ostream& messages);

}  // namespace archive
