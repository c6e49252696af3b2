// A lower bound on what a dynamic block costs, for a small share of what
// pricing it does: where the bound is no cheaper than the block in the
// fixed code or stored, the dynamic code need not be built at all. Two of
// five sides the split search prices on small entries are cheapest fixed,
// and half of those are settled by the bound alone (a fifth of the codes).
//
// The bound holds for every code the estimate can choose, however the
// counts are evened out for runs: the data cost at least their entropy
// (and a bit a symbol), and the header sends every long run of unused
// symbols, a length for every used one, and the code-length code's
// lengths up to the least code-length symbols a complete code needs.
#pragma once

#include <cstdint>

#include "platform/deflate/block.h"

namespace flate {

/// c log2 c of the counts up to kSize: most symbols' counts. Looked up
/// inline: the statistics' split search takes eight a symbol it moves.
struct XLogXTable {
  static constexpr std::uint32_t kSize = 1 << 14;
  double of[kSize];
  XLogXTable();
};
extern const XLogXTable kXLogX;

/// c log2 c of a count past the table.
double FarXLogX(std::uint32_t c);

/// c log2 c, from the table for the counts most symbols have.
inline double XLogX(std::uint32_t c) { return c < XLogXTable::kSize ? kXLogX.of[c] : FarXLogX(c); }

/// At most EstimateDynamicBits(h), for any histogram (tested on parses of
/// every kind of data and on drawn counts).
std::uint64_t EstimateBitsFloor(const Histogram& h);

}  // namespace flate
