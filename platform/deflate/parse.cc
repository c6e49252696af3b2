#include "platform/deflate/parse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

namespace flate {
namespace {

// What an unseen symbol costs beyond log2 of the total: a little more than
// one seen once, so a parse does not rush to new symbols.
constexpr double kUnseenExtraBits = 1.0;
// What a symbol without a code costs under a code: a little more than the longest.
constexpr float kUncodedBits = kMaxCodeLength + 1;

// Bits of a symbol seen `count` times in `total`.
float SymbolCost(std::uint32_t count, double log_total) {
  return static_cast<float>(count == 0 ? log_total + kUnseenExtraBits
                                       : log_total - std::log2(static_cast<double>(count)));
}

void FillLengths(const float* ll_sym, CostModel* m) {
  for (int len = 0; len < kMinMatch; ++len) m->len[len] = 0;
  for (int len = kMaxMatch + 1; len < kMaxMatch + kRelaxLanes; ++len) m->len[len] = 0;
  for (int len = kMinMatch; len <= kMaxMatch; ++len)
    m->len[len] = ll_sym[LenSymbol(len)] + static_cast<float>(LenExtra(len));
}

// Lowers cost[len] to base + len_cost[len] for len in [lo, hi], noting the
// arc in step[len]. The lengths are independent, so eight go at a time (the
// same sums and comparisons as one by one, hence the same parse), the last
// eight masked to [lo, hi]: cost, step and len_cost have room for seven
// lengths past the longest. Long matches on text make this the encoder's
// innermost loop.
using Floats = float __attribute__((vector_size(4 * kRelaxLanes)));
using Words = std::uint32_t __attribute__((vector_size(4 * kRelaxLanes)));
using Ints = std::int32_t __attribute__((vector_size(4 * kRelaxLanes)));

inline void Relax(float base, std::uint32_t dist, int lo, int hi, const float* len_cost,
                  float* __restrict cost, std::uint32_t* __restrict step) {
  const Floats bases = base - Floats{};
  const Ints last = hi - Ints{};
  Ints lens = lo + Ints{0, 1, 2, 3, 4, 5, 6, 7};
  Words arc =
      (Words{0, 1, 2, 3, 4, 5, 6, 7} + static_cast<std::uint32_t>(lo)) << kStepLenShift | dist;
  int len = lo;
  do {  // lo <= hi: a match is longer than the one before
    Floats add, old;
    Words was;
    std::memcpy(&add, len_cost + len, sizeof add);
    std::memcpy(&old, cost + len, sizeof old);
    std::memcpy(&was, step + len, sizeof was);
    Floats c = bases + add;
    Ints better = (c < old) & (lens <= last);
    Floats now = better ? c : old;
    Words then = better ? arc : was;
    std::memcpy(cost + len, &now, sizeof now);
    std::memcpy(step + len, &then, sizeof then);
    lens += kRelaxLanes;
    arc += static_cast<std::uint32_t>(kRelaxLanes) << kStepLenShift;
    len += kRelaxLanes;
  } while (len <= hi);
}

// Positions whose costs the shortest path keeps at a time.
constexpr std::size_t kCostWindow = 4096;

// A stretch is priced under statistics of its own where they save at least
// this many bits a symbol over the part's; else under the part's, counted
// over more symbols. Where the data goes on alike (generated text) its own
// statistics, a few thousand symbols, made 200 KB of it 0.17% larger.
constexpr double kOwnStatisticsBits = 0.1;

// Bits the symbols counted in `h` save under their own statistics over
// those of `whole`, which counts them too: their number times the
// divergence of the two, in each alphabet.
double OwnStatisticsGain(const Histogram& h, const Histogram& whole) {
  auto gain = [](const std::uint32_t* own, const std::uint32_t* all, int n) {
    double own_total = 0, all_total = 0, bits = 0;
    for (int i = 0; i < n; ++i) own_total += own[i], all_total += all[i];
    ForEachUsed(own, n, [&](int i) {
      bits += own[i] * (std::log2(own[i] / own_total) - std::log2(all[i] / all_total));
    });
    return bits;
  };
  return gain(h.ll, whole.ll, kNumLitLen) + gain(h.d, whole.d, kNumDist);
}

// A lazy parse: the longest match unless the next position has a longer one.
void LazyParse(const Range& r, const MatchCache& m, Symbols* out) {
  const unsigned char* p = r.data + r.part;
  // The longest match at i as a symbol (length, distance), cut at the range's end.
  auto longest = [&](std::size_t i) {
    if (m.begin(i) == m.end(i)) return Symbol{0, 0};
    const Match& best = m.end(i)[-1];
    auto len = std::min<std::size_t>(static_cast<std::size_t>(best.len()), r.end - i);
    return Symbol{static_cast<std::uint16_t>(len), best.dist};
  };
  for (std::size_t i = r.begin; i < r.end;) {
    Symbol here = longest(i);
    if (here.litlen >= kMinMatch && (i + 1 >= r.end || longest(i + 1).litlen <= here.litlen)) {
      out->push_back(here);
      i += here.litlen;
    } else {
      out->push_back({p[i], 0});
      ++i;
    }
  }
}

}  // namespace

CostModel CostModel::FromHistogram(const Histogram& h) {
  CostModel m;
  // The totals summed as integers: the same doubles as summed one by one
  // (exact below 2^53), a vector add instead of a conversion a count.
  std::uint64_t ll_sum = 1, d_sum = 0;  // one end of block
  for (std::uint32_t c : h.ll) ll_sum += c;
  for (std::uint32_t c : h.d) d_sum += c;
  double log_ll = std::log2(static_cast<double>(ll_sum));
  double log_d = d_sum > 0 ? std::log2(static_cast<double>(d_sum)) : 0;
  // Unseen symbols all cost the same: filled in, then the seen ones priced.
  float ll_sym[kNumLitLen];
  std::fill(std::begin(ll_sym), std::end(ll_sym), SymbolCost(0, log_ll));
  ForEachUsed(h.ll, kNumLitLen, [&](int i) { ll_sym[i] = SymbolCost(h.ll[i], log_ll); });
  std::copy(ll_sym, ll_sym + 256, m.lit);
  FillLengths(ll_sym, &m);
  for (int i = 0; i < kNumDist; ++i)
    m.dist[i] = SymbolCost(h.d[i], log_d) + static_cast<float>(DistExtra(i));
  return m;
}

CostModel CostModel::FromCode(const DynamicCode& code) {
  CostModel m;
  float ll_sym[kNumLitLen];
  for (int i = 0; i < kNumLitLen; ++i) ll_sym[i] = code.ll_len[i] ? code.ll_len[i] : kUncodedBits;
  for (int i = 0; i < 256; ++i) m.lit[i] = ll_sym[i];
  FillLengths(ll_sym, &m);
  for (int i = 0; i < kNumDist; ++i)
    m.dist[i] = (code.d_len[i] ? static_cast<float>(code.d_len[i]) : kUncodedBits) +
                static_cast<float>(DistExtra(i));
  return m;
}

CostModel CostModel::Fixed() {
  CostModel m;
  const std::uint8_t* ll = FixedLitLenLengths();
  float ll_sym[kNumLitLen];
  for (int i = 0; i < kNumLitLen; ++i) ll_sym[i] = ll[i];
  for (int i = 0; i < 256; ++i) m.lit[i] = ll_sym[i];
  FillLengths(ll_sym, &m);
  for (int i = 0; i < kNumDist; ++i)
    m.dist[i] = static_cast<float>(kFixedDistLength + DistExtra(i));
  return m;
}

// Twice as many lengths a step where the processor has the vectors for them.
__attribute__((target_clones("avx2", "default"))) void OptimalParse(const Range& r,
                                                                    const MatchCache& m,
                                                                    const CostModel& model,
                                                                    ParseScratch* s, Symbols* out) {
  const unsigned char* p = r.data + r.part;
  std::size_t n = r.end - r.begin;
  // Costs are kept for a window of positions and the targets their arcs
  // reach, moved down a window at a time: a few kilobytes the cache keeps,
  // not four bytes a position written through once a pass.
  constexpr std::size_t kReach = kMaxMatch + kRelaxLanes;
  constexpr float kUnreached = std::numeric_limits<float>::infinity();
  s->cost.assign(std::min(n, kCostWindow) + kReach, kUnreached);
  s->step.resize(n + kRelaxLanes);
  float* window = s->cost.data();
  std::uint32_t* step = s->step.data();
  window[0] = 0;
  const MatchCache::Reader matches = m.reader();
  const std::uint32_t* start = matches.start + r.begin;  // of each position in the range
  const unsigned char* bytes = p + r.begin;
  // The arcs from position k, whose cost is at `cost`: its literal, then
  // each match's lengths past the one before, cut at the range's end where
  // `cut`.
  auto arcs_from = [&](std::size_t k, float* cost, auto cut) __attribute__((always_inline)) {
    float here = cost[0];
    float lit = here + model.lit[bytes[k]];
    // Whether the literal wins is a coin toss on text: selected, not branched on.
    float was = cost[1];
    std::uint32_t wins = 0u - static_cast<std::uint32_t>(lit < was);
    step[k + 1] ^= (step[k + 1] ^ (1u << kStepLenShift)) & wins;
    cost[1] = std::min(was, lit);
    int prev = kMinMatch - 1;
    const Match *a = matches.pairs + start[k], *e = matches.pairs + start[k + 1];
    if constexpr (cut) {
      int room = static_cast<int>(n - k);
      for (; a != e && prev < room; ++a) {
        int top = std::min(a->len(), room);
        Relax(here + model.dist[a->dist_sym()], a->dist, prev + 1, top, model.len, cost, step + k);
        prev = top;
      }
    } else {
      for (; a != e; ++a) {
        int top = a->len();
        Relax(here + model.dist[a->dist_sym()], a->dist, prev + 1, top, model.len, cost, step + k);
        prev = top;
      }
    }
  };
  // Up to `uncut` every match ends within the range.
  std::size_t uncut = n > kMaxMatch ? n - kMaxMatch : 0;
  for (std::size_t from = 0; from < n; from += kCostWindow) {
    if (from > 0) {
      std::copy(window + kCostWindow, window + kCostWindow + kReach, window);
      std::fill(window + kReach, window + kCostWindow + kReach, kUnreached);
    }
    std::size_t to = std::min(n, from + kCostWindow), cut = std::clamp(uncut, from, to);
    for (std::size_t k = from; k < cut; ++k) arcs_from(k, window + (k - from), std::false_type{});
    for (std::size_t k = cut; k < to; ++k) arcs_from(k, window + (k - from), std::true_type{});
  }
  // Walk back from the end, each symbol written over the steps already
  // read (the j-th from the end at n - j, never below the step being read,
  // as each symbol covers a byte at least): the path comes out forwards.
  static_assert(sizeof(Symbol) == sizeof(std::uint32_t));
  std::size_t at = n;
  for (std::size_t k = n; k > 0; --at) {
    std::uint32_t len = step[k] >> kStepLenShift, dist = step[k] & ((1u << kStepLenShift) - 1);
    Symbol sym{static_cast<std::uint16_t>(dist == 0 ? p[r.begin + k - 1] : len),
               static_cast<std::uint16_t>(dist)};
    std::memcpy(&step[at], &sym, sizeof sym);
    k -= len;
  }
  std::size_t first = out->size(), count = n - at;
  if (count == 0) return;
  out->resize(first + count);
  std::memcpy(out->data() + first, step + at + 1, count * sizeof(Symbol));
}

void LocalStatisticsParse(const Range& r, const MatchCache& m, std::size_t stretch,
                          ParseScratch* scratch, Symbols* out) {
  // Statistics of a whole part mix its kinds of data (a header, then text,
  // then a table): a parse under them follows none well, and the blocks are
  // cut from this parse.
  Symbols lazy;
  LazyParse(r, m, &lazy);
  Histogram whole;
  whole.Add(lazy.data(), lazy.size());
  // One stretch: its own statistics are the whole's.
  if (r.end - r.begin <= stretch) {
    OptimalParse(r, m, CostModel::FromHistogram(whole), scratch, out);
    return;
  }
  std::size_t sym = 0, byte = r.begin;
  for (std::size_t at = r.begin, end; at < r.end; at = end) {
    end = std::min(r.end, at + stretch);
    // The lazy symbols starting in the stretch.
    std::size_t first = sym;
    for (; sym < lazy.size() && byte < end; ++sym)
      byte += lazy[sym].dist == 0 ? 1u : lazy[sym].litlen;
    Histogram h;
    h.Add(lazy.data() + first, sym - first);
    bool own = OwnStatisticsGain(h, whole) >= kOwnStatisticsBits * static_cast<double>(sym - first);
    OptimalParse({r.data, r.part, at, end}, m, CostModel::FromHistogram(own ? h : whole), scratch,
                 out);
  }
}

}  // namespace flate
