// Where to cut a parse into blocks. A cut is placed by the statistics of the
// two sides (a coarse scan over the range, then halving steps around the
// best) and kept where the two blocks, priced from their histograms with
// their headers, cost less than one: no parse is needed to try a cut.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/deflate/symbols.h"

namespace flate {

/// The bits of s[begin, end) as one block, as the split search prices it.
std::uint64_t BlockBits(const Symbol* s, std::size_t begin, std::size_t end);

/// Symbol indexes where blocks start (after the first), ascending: the
/// largest block is cut while a cut pays, up to `max_blocks` blocks. Cuts
/// are placed by their price as blocks, headers included, when `exact`
/// (two code-length searches a probe); else by the statistics of the two
/// sides, for next to nothing a probe.
std::vector<std::size_t> SplitPoints(const Symbols& s, std::size_t max_blocks, bool exact);

}  // namespace flate
