// How the system learns an archive's size: the only way, for the size before
// and the size after alike.
#pragma once

#include <source_location>
#include <string_view>

#include "src/runtime/number.h"

namespace klampakt {

/// Opens `name` for random access (a missing file is created empty), takes
/// its length in bytes as a number value, closes it.
Number MeasureSize(std::string_view name,
                   std::source_location site = std::source_location::current());

}  // namespace klampakt
