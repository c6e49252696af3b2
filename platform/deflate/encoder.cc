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
// the one before, until a pass no longer makes the block smaller.
Symbols Optimise(const Range& r, const MatchCache& m, Symbols start, int passes, ParseScratch* scratch) {
  std::uint64_t best_bits = DynamicBits(HistogramOf(start));
  Symbols best = std::move(start);
  Symbols next;
  for (int pass = 0; pass < passes; ++pass) {
    next.clear();
    OptimalParse(r, m, CostModel::FromHistogram(HistogramOf(best)), scratch, &next);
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

void WriteBlock(const Range& r, const MatchCache& m, const Block& b, bool final, ParseScratch* scratch,
                BitWriter* w, Stream* out) {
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

}  // namespace

std::size_t WorkingBytes(std::size_t length) {
  // Match cache, its index, the parse's cost and step arrays, the symbols.
  return kMaxPairs * sizeof(Match) + length * (4 + 8 + 2 * sizeof(Symbol)) + (1u << 20);
}

Stream Encode(const unsigned char* data, std::size_t history, std::size_t size, bool last,
              const EncodeOptions& options) {
  Workspace& ws = ThreadWorkspace();
  ws.finder.Find(data, history, size, kMaxPairs, &ws.matches);
  std::size_t n = size - history;
  Range whole{data, history, 0, n};

  // One pass under the lazy parse's statistics gives a parse worth cutting;
  // each block then gets passes under statistics of its own.
  Symbols lazy;
  LazyParse(whole, ws.matches, &lazy);
  Symbols first;
  OptimalParse(whole, ws.matches, CostModel::FromHistogram(HistogramOf(lazy)), &ws.scratch, &first);
  lazy = Symbols();
  std::size_t max_blocks = std::clamp<std::size_t>(n / 4096, 1, 64);
  std::vector<std::size_t> cuts = SplitPoints(first, max_blocks);
  cuts.push_back(first.size());

  std::vector<Block> blocks;
  std::size_t sym = 0, byte = 0;
  for (std::size_t cut : cuts) {
    Block b;
    b.begin = byte;
    b.symbols.assign(first.begin() + static_cast<std::ptrdiff_t>(sym), first.begin() + static_cast<std::ptrdiff_t>(cut));
    byte += Bytes(b.symbols.data(), b.symbols.size());
    b.end = byte;
    sym = cut;
    blocks.push_back(std::move(b));
  }
  first = Symbols();
  for (Block& b : blocks)
    b.symbols = Optimise({data, history, b.begin, b.end}, ws.matches, std::move(b.symbols), options.max_passes - 1,
                         &ws.scratch);

  Stream out;
  {
    BitWriter w(&out.bytes);
    for (std::size_t i = 0; i < blocks.size(); ++i)
      WriteBlock(whole, ws.matches, blocks[i], last && i + 1 == blocks.size(), &ws.scratch, &w, &out);
    out.bits = w.bits();
  }
  return out;
}

}  // namespace flate
