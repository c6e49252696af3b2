// The names pkunzip writes an entry under until it is complete: a file named
// so in a work folder holds no entry's content, whoever finds it.
#pragma once

#include <string>

namespace archive {

/// What every such name starts with; the pid and a serial follow, "-" between.
inline constexpr char kPartialPrefix[] = ".pkunzip-part-";

/// Whether `leaf` is the name of a file that pkunzip was still writing when
/// it was killed: an entry is written under such a name and renamed to its
/// own only once complete.
bool IsPartialExtraction(const std::string& leaf);

}  // namespace archive
