// pkzip's command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/pkzip/rezip.h"

namespace archive {

/// pkzip [options] ARCHIVE DIR\*.*: the effort (-ex, -en, -ef, -es, -e0),
/// -k, -m and both names; other options are noted and ignored.
bool ParsePkzipArgs(const std::vector<std::string>& args, RezipOptions* options,
                    std::ostream& messages);

}  // namespace archive
