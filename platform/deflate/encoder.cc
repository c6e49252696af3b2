#include "platform/deflate/encoder.h"

#include <algorithm>

#include "platform/deflate/bit_writer.h"
#include "platform/deflate/block.h"
#include "platform/deflate/block_split.h"
#include "platform/deflate/match_finder.h"
#include "platform/deflate/parse.h"

namespace flate {
namespace {

// Match cache bound: a few matches a position on text, fewer on most else.
constexpr std::size_t kMaxPairs = 3u << 20;
// Blocks this small may come out cheaper in the fixed code under its own parse.
constexpr std::size_t kFixedParseBelow = 2048;
// A pass pays when it wins more than this fraction (a power of two) of the
// block: the passes after that win a few bits at the cost of whole passes.
constexpr int kPaysShift = 12;
// Passes under the block's own code after those under its statistics.
constexpr int kCodePasses = 3;
// Parts this small get the passes from both first parses, the better kept.
constexpr std::size_t kBothStartsBelow = 64 * 1024;

struct Workspace {
  MatchFinder finder;
  MatchCache matches;
  ParseScratch scratch;
};

Workspace& ThreadWorkspace() {
  thread_local Workspace w;
  return w;
}

Histogram HistogramOf(const Symbols& s) {
  Histogram h;
  h.Add(s.data(), s.size());
  return h;
}

// Byte length of s.
std::size_t Bytes(const Symbol* s, std::size_t n) {
  std::size_t b = 0;
  for (std::size_t i = 0; i < n; ++i) b += s[i].dist == 0 ? 1 : s[i].litlen;
  return b;
}

// Passes of the shortest path over one block, each under the statistics of
// the one before, keeping the smallest: a pass that does not pay (see
// kPaysShift) may still lead to one that does, two in a row rarely do. A
// pass depends on the statistics alone: once they come back, every pass
// after would repeat one made already, so none can win.
Symbols Optimise(const Range& r, const MatchCache& m, Symbols start, const EncodeOptions& options,
                 ParseScratch* scratch) {
  std::vector<Histogram> seen{HistogramOf(start)};
  std::uint64_t best_bits = DynamicBits(seen.back());
  Symbols best = start, cur = std::move(start), next;
  for (int pass = 0, idle = 0; pass < options.max_passes && idle < 2; ++pass) {
    next.clear();
    OptimalParse(r, m, CostModel::FromHistogram(seen.back()), scratch, &next);
    Histogram h = HistogramOf(next);
    std::uint64_t bits = DynamicBits(h);
    std::swap(cur, next);
    bool pays = bits + (best_bits >> kPaysShift) < best_bits;
    if (bits < best_bits) {
      best_bits = bits;
      best = cur;
    }
    idle = pays ? 0 : idle + 1;
    if (std::find(seen.begin(), seen.end(), h) != seen.end()) break;
    seen.push_back(h);
  }
  // Then under the code the block would really get: its evened-out lengths
  // give unused symbols a price the statistics cannot.
  for (int pass = 0; pass < (options.thorough ? kCodePasses : 0); ++pass) {
    DynamicCode code;
    BuildDynamic(HistogramOf(best), &code);
    next.clear();
    OptimalParse(r, m, CostModel::FromCode(code), scratch, &next);
    std::uint64_t bits = DynamicBits(HistogramOf(next));
    if (bits >= best_bits) break;
    best_bits = bits;
    std::swap(best, next);
  }
  return best;
}

struct Block {
  std::size_t begin, end;  // bytes within the part
  Symbols symbols;
};

// Cuts chosen on the first parse that no longer pay once each side has
// passes of its own: neighbours join where one block costs less.
void MergeWherePays(std::vector<Block>* blocks) {
  auto bits = CheapestBits;
  std::vector<Block>& b = *blocks;
  for (std::size_t i = 0; i + 1 < b.size();) {
    Histogram left = HistogramOf(b[i].symbols), right = HistogramOf(b[i + 1].symbols), both = left;
    for (int k = 0; k < kNumLitLen; ++k) both.ll[k] += right.ll[k];
    for (int k = 0; k < kNumDist; ++k) both.d[k] += right.d[k];
    both.bytes += right.bytes;
    if (bits(both) < bits(left) + bits(right)) {
      b[i].symbols.insert(b[i].symbols.end(), b[i + 1].symbols.begin(), b[i + 1].symbols.end());
      b[i].end = b[i + 1].end;
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
}

void WriteBlock(const Range& r, const MatchCache& m, const Block& b, bool final,
                ParseScratch* scratch, BitWriter* w, Stream* out) {
  Histogram h = HistogramOf(b.symbols);
  DynamicCode code;
  BuildDynamic(h, &code);
  std::uint64_t dynamic = code.bits(), fixed = FixedBits(h);
  Symbols fixed_parse;
  if (b.end - b.begin < kFixedParseBelow) {
    OptimalParse({r.data, r.part, b.begin, b.end}, m, CostModel::Fixed(), scratch, &fixed_parse);
    std::uint64_t bits = FixedBits(HistogramOf(fixed_parse));
    if (bits < fixed) fixed = bits;
    else fixed_parse.clear();
  }
  std::uint64_t stored = StoredBits(b.end - b.begin);
  if (stored < dynamic && stored < fixed) {
    std::uint64_t at = WriteStored(r.data + r.part + b.begin, b.end - b.begin, final, w);
    if (out->first_stored == Stream::kNoStored) out->first_stored = at;
  } else if (fixed < dynamic) {
    const Symbols& s = fixed_parse.empty() ? b.symbols : fixed_parse;
    WriteFixed(s.data(), s.size(), final, w);
  } else {
    WriteDynamic(code, b.symbols.data(), b.symbols.size(), final, w);
  }
}

// Blocks cut from a first parse of the part, each then given passes under
// statistics of its own; neighbours joined where that pays.
std::vector<Block> PlanBlocks(const Range& whole, const MatchCache& m, const Symbols& first,
                              const EncodeOptions& options, ParseScratch* scratch) {
  std::size_t max_blocks = std::clamp<std::size_t>((whole.end - whole.begin) / 4096, 15, 128);
  std::vector<std::size_t> cuts = SplitPoints(first, max_blocks);
  cuts.push_back(first.size());
  std::vector<Block> blocks;
  std::size_t sym = 0, byte = 0;
  for (std::size_t cut : cuts) {
    Block b;
    b.begin = byte;
    b.symbols.assign(first.begin() + static_cast<std::ptrdiff_t>(sym),
                     first.begin() + static_cast<std::ptrdiff_t>(cut));
    byte += Bytes(b.symbols.data(), b.symbols.size());
    b.end = byte;
    sym = cut;
    b.symbols = Optimise({whole.data, whole.part, b.begin, b.end}, m, std::move(b.symbols), options,
                         scratch);
    blocks.push_back(std::move(b));
  }
  MergeWherePays(&blocks);
  return blocks;
}

// What the blocks cost, each of the cheapest kind.
std::uint64_t Bits(const std::vector<Block>& blocks) {
  std::uint64_t bits = 0;
  for (const Block& b : blocks) bits += CheapestBits(HistogramOf(b.symbols));
  return bits;
}

// The blocks written out, the last one final when `last`.
Stream Written(const std::vector<Block>& blocks, const Range& whole, bool last) {
  Workspace& ws = ThreadWorkspace();
  Stream out;
  BitWriter w(&out.bytes);
  for (std::size_t i = 0; i < blocks.size(); ++i)
    WriteBlock(whole, ws.matches, blocks[i], last && i + 1 == blocks.size(), &ws.scratch, &w, &out);
  out.bits = w.bits();
  w.Flush();
  return out;
}

}  // namespace

Stream Encode(const unsigned char* data, std::size_t history, std::size_t size, bool last,
              const EncodeOptions& options) {
  Workspace& ws = ThreadWorkspace();
  ws.finder.Find(data, history, size, kMaxPairs, &ws.matches);
  std::size_t n = size - history;
  Range whole{data, history, 0, n};

  // Two first parses: under the lazy parse's statistics and under the fixed
  // code's. The lazy one follows the data better, but its far matches can
  // lead the passes astray (lists of numbers: a fifth larger); the fixed
  // code prices distances as they are.
  Symbols lazy, from_lazy, from_fixed;
  LazyParse(whole, ws.matches, &lazy);
  OptimalParse(whole, ws.matches, CostModel::FromHistogram(HistogramOf(lazy)), &ws.scratch,
               &from_lazy);
  if (!options.thorough)
    return Written(PlanBlocks(whole, ws.matches, from_lazy, options, &ws.scratch), whole, last);
  OptimalParse(whole, ws.matches, CostModel::Fixed(), &ws.scratch, &from_fixed);
  std::vector<Block> blocks;
  if (n < kBothStartsBelow) {
    blocks = PlanBlocks(whole, ws.matches, from_lazy, options, &ws.scratch);
    std::vector<Block> other = PlanBlocks(whole, ws.matches, from_fixed, options, &ws.scratch);
    if (Bits(other) < Bits(blocks)) blocks = std::move(other);
  } else {
    bool fixed_first = DynamicBits(HistogramOf(from_fixed)) < DynamicBits(HistogramOf(from_lazy));
    blocks =
        PlanBlocks(whole, ws.matches, fixed_first ? from_fixed : from_lazy, options, &ws.scratch);
  }
  return Written(blocks, whole, last);
}

}  // namespace flate
