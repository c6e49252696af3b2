// pkunzip's command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace archive {

/// pkunzip [options] ARCHIVE [DIR]: host paths of both (DIR defaults to the
/// current directory). False with a message when they cannot be resolved.
bool ParsePkunzipArgs(const std::vector<std::string>& args, std::string* archive, std::string* dir,
                      std::ostream& messages);

}  // namespace archive
