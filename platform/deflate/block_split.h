// Where to cut a parse into blocks. Statistics change along a file (a
// header, then text, then a table), and one code for all of it wastes bits;
// every cut costs a header. As in zopfli, the largest block is cut while a
// cut pays, and a cut is priced from the histograms of the two sides (no
// new parse is needed to try one), so the search runs on a first parse and
// the blocks are parsed again afterwards. Unlike zopfli's, a cut is priced
// with the blocks' real headers (or, on long parses, by the entropy of the
// two sides, for next to nothing a probe), and placed by a coarse scan
// over the range, then halving steps around the best.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/deflate/block.h"
#include "platform/deflate/symbols.h"

namespace flate {

/// Symbol indexes where blocks start (after the first), ascending: the
/// largest block is cut while a cut pays, up to `max_blocks` blocks. Cuts
/// are placed by their price as blocks, headers included, when `exact`
/// (two code-length searches a probe); else by the statistics of the two
/// sides, for next to nothing a probe.
std::vector<std::size_t> SplitPoints(const Symbols& s, std::size_t max_blocks, bool exact);

/// Where s[0, n), of histogram `whole`, is best cut in two by the
/// statistics of the two sides.
std::size_t CutByStatistics(const Symbol* s, std::size_t n, const Histogram& whole);

}  // namespace flate
