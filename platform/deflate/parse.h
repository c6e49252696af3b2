// Parses of a byte range into symbols over a part's cached matches: a lazy
// one for the first statistics, and the shortest path under a cost model.
// Deflate's optimal parse is a shortest path through the positions of the
// data, each symbol an edge priced in bits by a model; the model comes from
// the statistics of an earlier parse (zopfli's squeeze, libdeflate's
// near-optimal parser) or from a code. Positions are relaxed forwards, as
// in zopfli; each match tries every length up to its own, eight lengths at
// a time.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/deflate/block.h"
#include "platform/deflate/match_finder.h"
#include "platform/deflate/symbols.h"

namespace flate {

/// Match lengths the shortest path tries at a time: eight floats, one AVX2
/// vector (two SSE ones).
inline constexpr int kRelaxLanes = 8;

/// Bits each symbol is expected to cost, extra bits included.
struct CostModel {
  float lit[256];
  float len[kMaxMatch + kRelaxLanes];  // by match length; room for a vector past the longest
  float dist[kNumDist];                // by distance symbol

  /// Costs as the statistics `h` would make them (their entropy).
  static CostModel FromHistogram(const Histogram& h);
  /// Costs under the code lengths of `code`; unused symbols cost a little more than the longest.
  static CostModel FromCode(const DynamicCode& code);
  /// Costs of the fixed code.
  static CostModel Fixed();
};

/// Where the parsed range lies: data is the whole buffer, the part starting
/// at `part`; [begin, end) are offsets within the part.
struct Range {
  const unsigned char* data;
  std::size_t part;
  std::size_t begin, end;
};

inline constexpr int kStepLenShift = 16;

/// Scratch space an optimal parse reuses between calls.
struct ParseScratch {
  std::vector<float> cost;  ///< of a window of positions and the targets they reach
  /// len << kStepLenShift | dist of the arc that reached each position (a
  /// literal: length 1, distance 0).
  std::vector<std::uint32_t> step;
};

/// The cheapest parse of the range under `model`, appended to `out`.
void OptimalParse(const Range& r, const MatchCache& m, const CostModel& model,
                  ParseScratch* scratch, Symbols* out);

/// A first parse: the range lazily parsed (the longest match unless the
/// next position has a longer one), then each `stretch` bytes of it parsed
/// as the shortest path under the statistics of its own stretch of that
/// lazy parse, or of the whole of it where the stretch's own save little.
/// Appended to `out`.
void LocalStatisticsParse(const Range& r, const MatchCache& m, std::size_t stretch,
                          ParseScratch* scratch, Symbols* out);

}  // namespace flate
