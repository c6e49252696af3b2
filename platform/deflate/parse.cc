#include "platform/deflate/parse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
  for (int len = lo; len <= hi; len += kRelaxLanes) {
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
  }
}

}  // namespace

CostModel CostModel::FromHistogram(const Histogram& h) {
  CostModel m;
  double ll_total = 1, d_total = 0;  // one end of block
  for (std::uint32_t c : h.ll) ll_total += c;
  for (std::uint32_t c : h.d) d_total += c;
  double log_ll = std::log2(ll_total), log_d = d_total > 0 ? std::log2(d_total) : 0;
  float ll_sym[kNumLitLen];
  for (int i = 0; i < kNumLitLen; ++i) ll_sym[i] = SymbolCost(h.ll[i], log_ll);
  for (int i = 0; i < 256; ++i) m.lit[i] = ll_sym[i];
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

// Twice as many lengths a step where the processor has the vectors for them.
__attribute__((target_clones("avx2", "default"))) void OptimalParse(const Range& r,
                                                                    const MatchCache& m,
                                                                    const CostModel& model,
                                                                    ParseScratch* s, Symbols* out) {
  const unsigned char* p = r.data + r.part;
  std::size_t n = r.end - r.begin;
  s->cost.assign(n + kRelaxLanes, std::numeric_limits<float>::infinity());
  s->step.resize(n + kRelaxLanes);
  float* cost = s->cost.data();
  std::uint32_t* step = s->step.data();
  cost[0] = 0;
  const MatchCache::Reader matches = m.reader();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t i = r.begin + k;
    float here = cost[k];
    float lit = here + model.lit[p[i]];
    // Whether the literal wins is a coin toss on text: selected, not branched on.
    float was = cost[k + 1];
    std::uint32_t wins = 0u - static_cast<std::uint32_t>(lit < was);
    step[k + 1] ^= (step[k + 1] ^ (1u << kStepLenShift)) & wins;
    cost[k + 1] = std::min(was, lit);
    int prev = kMinMatch - 1;
    int room = static_cast<int>(n - k);
    for (const Match *a = matches.begin(i), *e = matches.end(i); a != e && prev < room; ++a) {
      int top = std::min(a->len(), room);
      Relax(here + model.dist[a->dist_sym()], a->dist, prev + 1, top, model.len, cost + k,
            step + k);
      prev = top;
    }
  }
  // Walk back from the end, then emit forwards.
  std::size_t first = out->size();
  for (std::size_t k = n; k > 0;) {
    std::uint32_t len = step[k] >> kStepLenShift, dist = step[k] & ((1u << kStepLenShift) - 1);
    if (dist == 0) out->push_back({p[r.begin + k - 1], 0});
    else out->push_back({static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(dist)});
    k -= len;
  }
  std::reverse(out->begin() + static_cast<std::ptrdiff_t>(first), out->end());
}

}  // namespace flate
