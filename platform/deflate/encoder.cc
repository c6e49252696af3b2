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
// Blocks of fewer bytes are also priced as literals alone.
constexpr std::size_t kLiteralsOnlyBelow = 1024;
// Passes under the block's own code after those under its statistics.
constexpr int kCodePasses = 3;
// At most a block per this many bytes. Tables of 16-bit codes change their
// statistics every kilobyte or two (each row its own high byte and its own
// run of low bytes), and blocks that small pay their header there: a cap of
// one per 4 KiB lost 4% on such tables. Elsewhere cuts stop paying long
// before the cap; it bounds the passes on data where tiny cuts win a few bits.
constexpr std::size_t kBytesPerBlock = 512;
// Small parts may still have this many blocks: a few kilobytes can hold a
// header, a table and text.
constexpr std::size_t kMinBlockCap = 15;
// Parses shorter than this, and those of compressed data, are cut where
// the two blocks cost least with their headers. Longer ones are cut by
// their statistics: priced as blocks, the split search took half the time
// on tables of a block a kilobyte, and cuts by the statistics come out as
// good within 0.03% either way there; parts of few blocks (class files, a
// PNG image) lose up to 0.2% by them.
constexpr std::size_t kExactSplitBelow = 1 << 16;
// Parts this small get the passes from both first parses, the better kept.
constexpr std::size_t kBothStartsBelow = 64 * 1024;
// A cut moved after the passes moves by less than the smaller of its two
// blocks times 2 to this: see MoveCutWherePays.
constexpr int kFarMoveShift = 1;

// How far from a seam the two blocks joined there are parsed again: one
// code over the parses as they are rarely beats two blocks; parsed again
// under it, it does on text and code where the statistics go on. The
// farther, the more it wins and costs: on text whole blocks won three times
// what this does at six times the time; 128 KiB won 25 bytes more on 10 MB
// of text at 3% more time than the parts.
constexpr std::size_t kSeamReach = 80 * 1024;
// Joining is tried where one code over the two parses as they are costs at
// most this fraction (a power of two) more than the two blocks.
constexpr int kSeamSlackShift = 8;
// Passes over a seam's joined block: one under its statistics, one under its code.
constexpr int kSeamPasses = 2;

struct Workspace {
  MatchFinder finder;
  MatchCache matches;
  ParseScratch scratch;
};

Workspace& ThreadWorkspace() {
  thread_local Workspace w;
  return w;
}

// The fixed code's prices, the same for every part.
const CostModel& FixedModel() {
  static const CostModel model = CostModel::Fixed();
  return model;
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

struct PlannedBlock {
  std::size_t begin, end;  // bytes within the part
  Symbols symbols;
  // Of the symbols, kept as they change: a block is priced and written
  // with the code its passes, a merge or a moved cut last built.
  Histogram histogram;
  DynamicCode code;

  std::uint64_t bits() const {
    return std::min({code.bits(), FixedBits(histogram), StoredBits(histogram.bytes)});
  }
};

// Passes of the shortest path over one block, each under the statistics of
// the one before, keeping the smallest: a pass that does not pay (see
// kPaysShift) may still lead to one that does, two in a row rarely do. A
// pass depends on the statistics alone: once they come back, every pass
// after would repeat one made already, so none can win (nor can the one
// that brought them back: its code was built already). The smallest parse
// is left in *b, with its histogram and code.
void Optimise(const Range& r, const MatchCache& m, const EncodeOptions& options,
              ParseScratch* scratch, PlannedBlock* b) {
  std::vector<Histogram> seen{HistogramOf(b->symbols)};
  DynamicCode code;
  BuildDynamic(seen.back(), &b->code);
  b->histogram = seen.back();
  Symbols next;
  for (int pass = 0, idle = 0; pass < options.max_passes && idle < options.idle_passes; ++pass) {
    next.clear();
    OptimalParse(r, m, CostModel::FromHistogram(seen.back()), scratch, &next);
    Histogram h = HistogramOf(next);
    if (std::find(seen.begin(), seen.end(), h) != seen.end()) break;
    BuildDynamic(h, &code);
    bool pays = code.bits() + (b->code.bits() >> kPaysShift) < b->code.bits();
    if (code.bits() < b->code.bits()) {
      b->code = code;
      b->histogram = h;
      std::swap(b->symbols, next);
    }
    idle = pays ? 0 : idle + 1;
    seen.push_back(std::move(h));
  }
  // Then under the code the block would really get: its evened-out lengths
  // give unused symbols a price the statistics cannot. A pass prices by the
  // code's lengths alone: where one won under lengths the same as those it
  // was parsed under, the next would repeat it.
  DynamicCode under{};
  for (int pass = 0; pass < (options.thorough ? kCodePasses : 0); ++pass) {
    if (pass > 0 && SameLengths(under, b->code)) break;
    under = b->code;
    next.clear();
    OptimalParse(r, m, CostModel::FromCode(under), scratch, &next);
    Histogram h = HistogramOf(next);
    BuildDynamic(h, &code);
    if (code.bits() >= b->code.bits()) break;
    b->code = code;
    b->histogram = h;
    std::swap(b->symbols, next);
  }
}

// The cut between two neighbours (`both` the histogram of the two) moved
// to where the statistics of their symbols as the passes left them place
// it, where that pays: the cut was placed on the first parse, and a few
// symbols either way often win some bytes on tables whose statistics
// change every kilobyte. A cut the statistics move by more than
// kFarMoveShift times the smaller block is not tried: they see no headers,
// and such a cut mostly leaves a sliver whose header costs more than it
// wins (on class files one in 400 paid).
void MoveCutWherePays(const Histogram& both, PlannedBlock* a, PlannedBlock* b) {
  Symbols s = a->symbols;
  s.insert(s.end(), b->symbols.begin(), b->symbols.end());
  std::size_t was = a->symbols.size(), at = CutByStatistics(s.data(), s.size(), both);
  std::size_t moved = at > was ? at - was : was - at;
  if (at == was || moved >= std::min(was, s.size() - was) << kFarMoveShift) return;
  PlannedBlock left{a->begin, 0, {}, a->histogram, {}}, right{0, b->end, {}, b->histogram, {}};
  for (std::size_t k = std::min(at, was); k < std::max(at, was); ++k) {
    left.histogram.Add(s[k], at > was ? 1 : -1);
    right.histogram.Add(s[k], at > was ? -1 : 1);
  }
  BuildDynamic(left.histogram, &left.code);
  BuildDynamic(right.histogram, &right.code);
  if (left.bits() + right.bits() >= a->bits() + b->bits()) return;
  left.symbols.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at));
  right.symbols.assign(s.begin() + static_cast<std::ptrdiff_t>(at), s.end());
  left.end = right.begin = left.begin + left.histogram.bytes;
  *a = std::move(left);
  *b = std::move(right);
}

// Cuts chosen on the first parse that no longer pay once each side has
// passes of its own: neighbours join where one block costs less, or else
// their cut moves where that pays.
void MergeWherePays(std::vector<PlannedBlock>* blocks) {
  std::vector<PlannedBlock>& b = *blocks;
  for (std::size_t i = 0; i + 1 < b.size();) {
    PlannedBlock both{b[i].begin, b[i + 1].end, {}, b[i].histogram, {}};
    for (int k = 0; k < kNumLitLen; ++k) both.histogram.ll[k] += b[i + 1].histogram.ll[k];
    for (int k = 0; k < kNumDist; ++k) both.histogram.d[k] += b[i + 1].histogram.d[k];
    both.histogram.bytes += b[i + 1].histogram.bytes;
    BuildDynamic(both.histogram, &both.code);
    if (both.bits() < b[i].bits() + b[i + 1].bits()) {
      both.symbols = std::move(b[i].symbols);
      both.symbols.insert(both.symbols.end(), b[i + 1].symbols.begin(), b[i + 1].symbols.end());
      b[i] = std::move(both);
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      continue;
    }
    MoveCutWherePays(both.histogram, &b[i], &b[i + 1]);
    ++i;
  }
}

// The parse under the fixed code of a block that starts the part and ends
// where a symbol of the part's own such parse (`whole_fixed`, where not
// null) ends: that parse's symbols up to there, left in *out. Up to any
// position, a shortest path over the part relaxes the same arcs in the same
// order as one over a range ending there (the ones reaching past it aside),
// so both have the same costs and steps there and walk back from it alike.
bool FixedPrefix(const Symbols* whole_fixed, const PlannedBlock& b, Symbols* out) {
  if (whole_fixed == nullptr || b.begin != 0) return false;
  std::size_t bytes = 0, k = 0;
  while (k < whole_fixed->size() && bytes < b.end) bytes += Bytes(&(*whole_fixed)[k++], 1);
  if (bytes != b.end) return false;
  out->assign(whole_fixed->begin(), whole_fixed->begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

// Whether block b, of fewer than kLiteralsOnlyBelow bytes, costs less as
// a dynamic block of literals alone: its few matches may cost more in the
// header (a distance code, length symbols) than they win in the data, which
// the parse cannot see. Tried as the block is written: tried while
// planning, such blocks were merged with neighbours where matches pay, and
// icons and man pages came out 7 KB larger. Sets *literals and *code where
// it does.
bool CheaperAsLiterals(const Range& r, const PlannedBlock& b, Symbols* literals,
                       DynamicCode* code) {
  if (b.end - b.begin >= kLiteralsOnlyBelow || b.symbols.size() == b.end - b.begin) return false;
  literals->clear();
  for (std::size_t i = b.begin; i < b.end; ++i) literals->push_back({r.data[r.part + i], 0});
  Histogram h = HistogramOf(*literals);
  // Most such blocks lose by more than a header: no code need be built.
  if (DynamicBitsFloor(h) >= b.code.bits()) return false;
  BuildDynamic(h, code);
  return code->bits() < b.code.bits();
}

// Writes the block in its cheapest kind; returns the symbols written (the
// block's, *literals (see CheaperAsLiterals), or *fixed_parse: a small
// block's parse under the fixed code, taken from `whole_fixed` where
// FixedPrefix can), null when stored.
const Symbols* WriteBlock(const Range& r, const MatchCache& m, const PlannedBlock& b,
                          const Symbols* whole_fixed, bool final, ParseScratch* scratch,
                          Symbols* fixed_parse, Symbols* literals, BitWriter* w, Stream* out) {
  std::uint64_t dynamic = b.code.bits(), fixed = FixedBits(b.histogram);
  const Symbols* fixed_symbols = &b.symbols;
  const Symbols* dynamic_symbols = &b.symbols;
  const DynamicCode* dynamic_code = &b.code;
  DynamicCode literal_code;
  if (CheaperAsLiterals(r, b, literals, &literal_code)) {
    dynamic = literal_code.bits();
    dynamic_symbols = literals;
    dynamic_code = &literal_code;
  }
  if (b.end - b.begin < kFixedParseBelow) {
    if (!FixedPrefix(whole_fixed, b, fixed_parse)) {
      fixed_parse->clear();
      OptimalParse({r.data, r.part, b.begin, b.end}, m, FixedModel(), scratch, fixed_parse);
    }
    std::uint64_t bits = FixedBits(HistogramOf(*fixed_parse));
    if (bits < fixed) {
      fixed = bits;
      fixed_symbols = fixed_parse;
    }
  }
  std::uint64_t stored = StoredBits(b.end - b.begin);
  if (stored < dynamic && stored < fixed) {
    std::uint64_t at = WriteStored(r.data + r.part + b.begin, b.end - b.begin, final, w);
    if (out->first_stored == Stream::kNoStored) out->first_stored = at;
    return nullptr;
  }
  if (fixed < dynamic) {
    WriteFixed(fixed_symbols->data(), fixed_symbols->size(), final, w);
    return fixed_symbols;
  }
  WriteDynamic(*dynamic_code, dynamic_symbols->data(), dynamic_symbols->size(), final, w);
  return dynamic_symbols;
}

// Blocks cut from a first parse of the part, each then given passes under
// statistics of its own; neighbours joined where that pays.
std::vector<PlannedBlock> PlanBlocks(const Range& whole, const MatchCache& m, const Symbols& first,
                                     const EncodeOptions& options, ParseScratch* scratch) {
  std::size_t max_blocks =
      std::max<std::size_t>((whole.end - whole.begin) / kBytesPerBlock, kMinBlockCap);
  bool exact = !options.thorough || first.size() < kExactSplitBelow;
  std::vector<std::size_t> cuts = SplitPoints(first, max_blocks, exact);
  cuts.push_back(first.size());
  std::vector<PlannedBlock> blocks;
  std::size_t sym = 0, byte = 0;
  for (std::size_t cut : cuts) {
    PlannedBlock b;
    b.begin = byte;
    b.symbols.assign(first.begin() + static_cast<std::ptrdiff_t>(sym),
                     first.begin() + static_cast<std::ptrdiff_t>(cut));
    byte += Bytes(b.symbols.data(), b.symbols.size());
    b.end = byte;
    sym = cut;
    Optimise({whole.data, whole.part, b.begin, b.end}, m, options, scratch, &b);
    blocks.push_back(std::move(b));
  }
  MergeWherePays(&blocks);
  return blocks;
}

// What the blocks cost, each of the cheapest kind.
std::uint64_t PlanBits(const std::vector<PlannedBlock>& blocks) {
  std::uint64_t bits = 0;
  for (const PlannedBlock& b : blocks) bits += b.bits();
  return bits;
}

// The blocks written out, the last one final when `last`, with the edges a
// seam may re-decide: the first block after a part before, the last one
// before a part after. `whole_fixed` as for FixedPrefix.
Stream Written(const std::vector<PlannedBlock>& blocks, const Range& whole,
               const Symbols* whole_fixed, bool last) {
  Workspace& ws = ThreadWorkspace();
  Stream out;
  BitWriter w(&out.bytes);
  Symbols fixed_parse, literals;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::uint64_t from = w.bits();
    const Symbols* s =
        WriteBlock(whole, ws.matches, blocks[i], whole_fixed, last && i + 1 == blocks.size(),
                   &ws.scratch, &fixed_parse, &literals, &w, &out);
    bool edge = (i == 0 && whole.part > 0) || (i + 1 == blocks.size() && !last);
    if (!edge || s == nullptr || s->empty() || s->size() > kMaxEdgeSymbols) continue;
    // The bytes a seam's parse may reach, a tail's with the window before them.
    const unsigned char* begin = whole.data + whole.part + blocks[i].begin;
    const unsigned char* end = whole.data + whole.part + blocks[i].end;
    std::size_t reach =
        std::min<std::size_t>(kSeamReach + kMaxMatch, static_cast<std::size_t>(end - begin));
    out.head_in_tail = i == 0 && whole.part > 0 && i + 1 == blocks.size() && !last;
    if (i == 0 && whole.part > 0)
      out.head = {out.head_in_tail ? Symbols() : *s, from, w.bits(), {begin, begin + reach}, 0};
    if (i + 1 == blocks.size() && !last) {
      std::size_t window =
          std::min<std::size_t>(kWindow, static_cast<std::size_t>(end - reach - whole.data));
      out.tail = {*s, from, w.bits(), {end - reach - window, end}, window};
    }
  }
  out.bits = w.bits();
  w.Flush();
  return out;
}

}  // namespace

bool JoinEdges(const Edge& a, const Edge& b, bool final, std::vector<unsigned char>* bytes,
               Edge* joined) {
  // Under one code without a new parse first: where that costs much more
  // than the two blocks, a new parse has not made up for it.
  std::uint64_t apart = (a.to - a.from) + (b.to - b.from);
  Histogram both = HistogramOf(a.symbols);
  both.Add(b.symbols.data(), b.symbols.size());
  if (CheapestBits(both) > apart + (apart >> kSeamSlackShift)) return false;
  // The symbols within the bytes each edge keeps are parsed again; those
  // before and after stay, counted in the statistics.
  std::size_t a_bytes = Bytes(a.symbols.data(), a.symbols.size());
  std::size_t ia = a.symbols.size(), lo = a_bytes, a_has = a.data.size() - a.window;
  while (ia > 0 && a_bytes - lo + Bytes(&a.symbols[ia - 1], 1) <= a_has)
    lo -= Bytes(&a.symbols[--ia], 1);
  std::size_t ib = 0, hi = 0;
  while (ib < b.symbols.size() && hi + Bytes(&b.symbols[ib], 1) <= b.data.size())
    hi += Bytes(&b.symbols[ib++], 1);
  std::size_t from = a.data.size() - (a_bytes - lo);
  std::size_t window = std::min<std::size_t>(kWindow, from);
  std::vector<unsigned char> data(a.data.begin() + static_cast<std::ptrdiff_t>(from - window),
                                  a.data.end());
  data.insert(data.end(), b.data.begin(), b.data.begin() + static_cast<std::ptrdiff_t>(hi));
  Workspace& ws = ThreadWorkspace();
  ws.finder.Find(data.data(), window, data.size(), kMaxPairs, &ws.matches);
  Range r{data.data(), window, 0, data.size() - window};
  Histogram kept;
  kept.Add(a.symbols.data(), ia);
  kept.Add(b.symbols.data() + ib, b.symbols.size() - ib);
  auto with_kept = [&](const Symbols& s) {
    Histogram h = kept;
    h.Add(s.data(), s.size());
    return h;
  };
  // A pass under the joined statistics, then one under the joined code.
  Symbols best(a.symbols.begin() + static_cast<std::ptrdiff_t>(ia), a.symbols.end()), next;
  best.insert(best.end(), b.symbols.begin(), b.symbols.begin() + static_cast<std::ptrdiff_t>(ib));
  std::uint64_t best_bits = DynamicBits(with_kept(best));
  for (int pass = 0; pass < kSeamPasses; ++pass) {
    next.clear();
    if (pass == 0) {
      OptimalParse(r, ws.matches, CostModel::FromHistogram(with_kept(best)), &ws.scratch, &next);
    } else {
      DynamicCode code;
      BuildDynamic(with_kept(best), &code);
      OptimalParse(r, ws.matches, CostModel::FromCode(code), &ws.scratch, &next);
    }
    std::uint64_t bits = DynamicBits(with_kept(next));
    if (bits >= best_bits) break;
    best_bits = bits;
    std::swap(best, next);
  }
  Symbols one(a.symbols.begin(), a.symbols.begin() + static_cast<std::ptrdiff_t>(ia));
  one.insert(one.end(), best.begin(), best.end());
  one.insert(one.end(), b.symbols.begin() + static_cast<std::ptrdiff_t>(ib), b.symbols.end());
  Histogram h = HistogramOf(one);
  DynamicCode code;
  BuildDynamic(h, &code);
  std::uint64_t dynamic = code.bits(), fixed = FixedBits(h);
  if (std::min(dynamic, fixed) >= apart) return false;
  BitWriter w(bytes);
  if (fixed < dynamic) WriteFixed(one.data(), one.size(), final, &w);
  else WriteDynamic(code, one.data(), one.size(), final, &w);
  joined->symbols = std::move(one);
  joined->from = 0;
  joined->to = w.bits();
  return true;
}

Stream Encode(const unsigned char* data, std::size_t history, std::size_t size, bool last,
              const EncodeOptions& options) {
  Workspace& ws = ThreadWorkspace();
  ws.finder.Find(data, history, size, kMaxPairs, &ws.matches);
  std::size_t n = size - history;
  Range whole{data, history, 0, n};

  // Two first parses: under the lazy parse's statistics (stretch by
  // stretch where the caller asks) and under the fixed code's. The lazy one follows the data
  // better, but its far matches can lead the passes astray (lists of
  // numbers: a fifth larger); the fixed code prices distances as they are.
  Symbols from_lazy, from_fixed;
  LocalStatisticsParse(whole, ws.matches, options.stats_stretch ? options.stats_stretch : n,
                       &ws.scratch, &from_lazy);
  if (!options.thorough)
    return Written(PlanBlocks(whole, ws.matches, from_lazy, options, &ws.scratch), whole, nullptr,
                   last);
  OptimalParse(whole, ws.matches, FixedModel(), &ws.scratch, &from_fixed);
  std::vector<PlannedBlock> blocks;
  if (n < kBothStartsBelow) {
    blocks = PlanBlocks(whole, ws.matches, from_lazy, options, &ws.scratch);
    // Small parts often get the same first parse both ways: the same plan.
    if (from_fixed != from_lazy) {
      std::vector<PlannedBlock> other =
          PlanBlocks(whole, ws.matches, from_fixed, options, &ws.scratch);
      if (PlanBits(other) < PlanBits(blocks)) blocks = std::move(other);
    }
  } else {
    bool fixed_first = DynamicBits(HistogramOf(from_fixed)) < DynamicBits(HistogramOf(from_lazy));
    blocks =
        PlanBlocks(whole, ws.matches, fixed_first ? from_fixed : from_lazy, options, &ws.scratch);
  }
  return Written(blocks, whole, &from_fixed, last);
}

}  // namespace flate
