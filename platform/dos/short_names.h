// DOS short (8.3) names for host entries: an entry keeps its own name, upper
// case, when that is a valid 8.3 name no earlier entry has; every other entry
// gets a numbered alias (MYARCH~1.ZIP). Pure functions of the directory's
// host names, so the names are stable while the directory does not change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

/// True for the characters a short name may hold besides its dot.
bool IsShortNameChar(unsigned char c);

/// The host name in upper case when it is a valid 8.3 name, else "".
std::string OwnShortName(std::string_view host_name);

/// Short names for `host_names`, which must be sorted in byte order and
/// distinct; the result is parallel to the input and free of duplicates.
std::vector<std::string> AssignShortNames(const std::vector<std::string>& host_names);

}  // namespace dos
