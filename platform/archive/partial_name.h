// The names pkunzip writes an entry under until it is complete: a file named
// so in a work folder holds no entry's content, whoever finds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace archive {

/// What every such name starts with; the pid and a serial follow, "-" between.
inline constexpr char kPartialPrefix[] = ".pkunzip-part-";

/// Whether `leaf` is the name of a file that pkunzip was still writing when
/// it was killed: an entry is written under such a name and renamed to its
/// own only once complete.
bool IsPartialExtraction(const std::string& leaf);

/// The name of the file pkunzip writes an entry to until it is complete: its
/// run's pid and the entry's number in the run, as one number. PartialId
/// gives the number back from the name, only from that very name.
std::string PartialName(std::uint64_t id);
std::optional<std::uint64_t> PartialId(std::string_view leaf);

}  // namespace archive
