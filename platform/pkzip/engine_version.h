// The version of what the engine writes, as the rerun cache knows it: a
// stream recorded as the engine's best is only taken as such by the same
// version. Any change to the streams the engine produces must bump
// kEngineVersion; a test compresses fixed data and compares the digest of
// the output with kEngineOutputDigest, so a change fails until both move.
#pragma once

#include <cstdint>

namespace archive {

inline constexpr std::uint32_t kEngineVersion = 5;
inline constexpr const char* kEngineOutputDigest = "c6098fa42ea8f0fbfa4a44090b853e4a";

}  // namespace archive
