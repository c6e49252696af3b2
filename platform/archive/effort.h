// How hard pkzip works (-ex, -en, -ef, -es, -e0): what its engines are asked
// for and what the rerun cache remembers a stream by.
#pragma once

namespace archive {

enum class Effort { kMaximum, kNormal, kFast, kSuperFast, kStore };

}  // namespace archive
