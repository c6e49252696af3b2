#include "platform/deflate/block_split.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/deflate/block.h"
#include "platform/deflate/price_floor.h"

namespace flate {
namespace {

// Cuts the coarse scan tries over a block, before the halving steps around
// the best. A probe priced as two blocks builds two codes, so few of them;
// one priced by the statistics costs what moving the cut there does, so
// four times as many, still for less than the exact ones cost.
constexpr std::size_t kExactProbes = 24;
constexpr std::size_t kProbes = 96;
// Blocks of fewer symbols are not made: a block's header alone (some
// dozens of bits at the least) is about what so few symbols could win
// under a code of their own.
constexpr std::size_t kMinBlockSymbols = 24;
// Prices kept by histogram on each thread, 1 << kPriceMemoBits of them
// (650 KB). On archives of small entries a third of the histograms the
// split search prices were priced before, within the part or in an entry
// before; a look-up costs a twentieth of a price. 512 keep most of what
// 2,048 do.
constexpr int kPriceMemoBits = 9;

// The split search prices many cuts: an estimate close to the exact size.
// Stored blocks count: compressed data beside a compressible header is
// cut where the header ends.
std::uint64_t PriceAnew(const Histogram& h) { return EstimateBits(h); }

// A hash of a histogram's counts that follows them as they change, for one
// addition a count: the sum over the symbols (the distances' after the
// litlen symbols) of each count times a random odd weight of its symbol.
constexpr struct SymbolWeights {
  std::uint64_t of[kNumLitLen + kNumDist] = {};
  constexpr SymbolWeights() {
    std::uint64_t x = 0;
    for (std::uint64_t& w : of) {  // splitmix64
      x += 0x9e3779b97f4a7c15ull;
      std::uint64_t z = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      w = (z ^ (z >> 31)) | 1;
    }
  }
} kSymbolWeights;

// Changes count *c of `symbol` by `sign`, and *key with it.
void Recount(std::uint32_t* c, int symbol, int sign, std::uint64_t* key) {
  *c += static_cast<std::uint32_t>(sign);
  *key += static_cast<std::uint64_t>(static_cast<std::int64_t>(sign)) *
          kSymbolWeights.of[static_cast<std::size_t>(symbol)];
}

// The key of h, from scratch.
std::uint64_t KeyOf(const Histogram& h) {
  std::uint64_t key = 0;
  ForEachUsed(h.ll, kNumLitLen, [&](int i) { key += h.ll[i] * kSymbolWeights.of[i]; });
  ForEachUsed(h.d, kNumDist, [&](int i) { key += h.d[i] * kSymbolWeights.of[kNumLitLen + i]; });
  return key;
}

// PriceAnew of h (whose KeyOf is `key`), from the histograms priced last
// on this thread where one is the same.
std::uint64_t SplitPrice(const Histogram& h, std::uint64_t key) {
  struct Entry {
    bool used = false;
    std::uint64_t key = 0, price = 0;
    Histogram counts;
  };
  thread_local std::vector<Entry> memo(std::size_t{1} << kPriceMemoBits);
  Entry& e = memo[key >> (64 - kPriceMemoBits)];
  // Filled in place: a whole new entry built and copied in cost two
  // copies of the counts a miss.
  if (!e.used || e.key != key || !(e.counts == h)) {
    e.used = true;
    e.key = key;
    e.price = PriceAnew(h);
    e.counts = h;
  }
  return e.price;
}

std::uint64_t SplitPrice(const Histogram& h) { return SplitPrice(h, KeyOf(h)); }

Histogram Minus(const Histogram& a, const Histogram& b) {
  Histogram r;
  for (int i = 0; i < kNumLitLen; ++i) r.ll[i] = a.ll[i] - b.ll[i];
  for (int i = 0; i < kNumDist; ++i) r.d[i] = a.d[i] - b.d[i];
  r.bytes = a.bytes - b.bytes;
  return r;
}

// A cut moving over s[begin, end): what the symbols of the two sides cost
// under each side's own statistics (their entropy; extra bits left out, as
// the two sides' sum is the same wherever the cut is). A symbol crossing
// the cut changes two counts, so a probe costs what moving to it does, and
// a block of a few hundred bytes is cut for about what it took to parse.
class EntropyCursor {
 public:
  EntropyCursor(const Symbol* s, std::size_t begin, const Histogram& whole)
      : s_(s), at_(begin), right_(whole) {
    for (std::uint32_t c : right_.ll) sums_.right += XLogX(c), sums_.right_ll += c;
    for (std::uint32_t c : right_.d) sums_.right += XLogX(c), sums_.right_d += c;
    in_table_ = sums_.right_ll < XLogXTable::kSize;
  }
  double PriceAt(std::size_t at) {
    // The state is carried in locals, kept in registers: as members, every
    // count stored (and every call for a count past the table) would have
    // it read back from memory. Each sum takes the same additions in the
    // same order as ever.
    if (in_table_) MoveTo<true>(at);
    else MoveTo<false>(at);
    const Sums& sums = sums_;
    return XLogX(sums.left_ll) + XLogX(sums.left_d) - sums.left + XLogX(sums.right_ll) +
           XLogX(sums.right_d) - sums.right;
  }

 private:
  // The two sides' sums of c log2 c over their counts, and their totals.
  struct Sums {
    double left = 0, right = 0;
    std::uint32_t left_ll = 0, left_d = 0, right_ll = 0, right_d = 0;
  };

  // c log2 c, from the table alone where every count is known to be in it.
  template <bool kInTable>
  static double Of(std::uint32_t c) {
    return kInTable ? kXLogX.of[c] : XLogX(c);
  }

  template <bool kInTable>
  void MoveTo(std::size_t at) {
    Sums sums = sums_;
    const Symbol* s = s_;
    std::size_t here = at_;
    for (; here < at; ++here) Move<kInTable>(s[here], 1, &sums);
    for (; here > at; --here) Move<kInTable>(s[here - 1], -1, &sums);
    at_ = here;
    sums_ = sums;
  }

  // Moves symbol x to the left (sign 1) or back to the right (-1).
  template <bool kInTable>
  __attribute__((always_inline)) void Move(Symbol x, int sign, Sums* sums) {
    auto u = static_cast<std::uint32_t>(sign);
    if (x.dist == 0) {
      Count<kInTable>(&left_.ll[x.litlen], &right_.ll[x.litlen], u, sums);
      sums->left_ll += u;
      sums->right_ll -= u;
      return;
    }
    int len = LenSymbol(x.litlen), dist = DistSymbol(x.dist);
    Count<kInTable>(&left_.ll[len], &right_.ll[len], u, sums);
    Count<kInTable>(&left_.d[dist], &right_.d[dist], u, sums);
    sums->left_ll += u;
    sums->right_ll -= u;
    sums->left_d += u;
    sums->right_d -= u;
  }
  template <bool kInTable>
  __attribute__((always_inline)) static void Count(std::uint32_t* left, std::uint32_t* right,
                                                   std::uint32_t u, Sums* sums) {
    sums->left -= Of<kInTable>(*left);
    sums->right -= Of<kInTable>(*right);
    *left += u;
    *right -= u;
    sums->left += Of<kInTable>(*left);
    sums->right += Of<kInTable>(*right);
  }

  const Symbol* s_;
  std::size_t at_;
  Histogram left_, right_;
  Sums sums_;
  // No count of a span of fewer symbols than the table holds passes it.
  bool in_table_ = false;
};

// The histograms of s[begin, at) and s[at, end), with their keys, moved
// to a new `at` by the symbols between.
class SidesCursor {
 public:
  SidesCursor(const Symbol* s, std::size_t begin, const Histogram& whole)
      : s_(s), at_(begin), right_(whole), right_key_(KeyOf(whole)) {}
  /// The price of the two sides cut at `at`.
  std::uint64_t PriceAt(std::size_t at) {
    for (; at_ < at; ++at_) Move(s_[at_], 1);
    for (; at_ > at; --at_) Move(s_[at_ - 1], -1);
    return SplitPrice(left_, left_key_) + SplitPrice(right_, right_key_);
  }

 private:
  // Moves symbol x to the left (sign 1) or back to the right (-1).
  void Move(Symbol x, int sign) {
    bool match = x.dist != 0;
    int ll = match ? LenSymbol(x.litlen) : x.litlen;
    Recount(&left_.ll[ll], ll, sign, &left_key_);
    Recount(&right_.ll[ll], ll, -sign, &right_key_);
    if (match) {
      int d = DistSymbol(x.dist);
      Recount(&left_.d[d], kNumLitLen + d, sign, &left_key_);
      Recount(&right_.d[d], kNumLitLen + d, -sign, &right_key_);
    }
    std::uint32_t bytes = static_cast<std::uint32_t>(sign) * (match ? x.litlen : 1u);
    left_.bytes += bytes;
    right_.bytes -= bytes;
  }

  const Symbol* s_;
  std::size_t at_;
  Histogram left_, right_;
  std::uint64_t left_key_ = 0, right_key_;
};

// The cut of (begin, end) that `price` finds cheapest among `probes` evenly
// spaced ones and then in halving steps around the best.
template <typename Price>
std::size_t Search(std::size_t begin, std::size_t end, std::size_t probes, Price price) {
  std::size_t step = std::max<std::size_t>(1, (end - begin) / probes);
  std::size_t best = begin + step;
  double least = std::numeric_limits<double>::infinity();
  auto probe = [&](std::size_t at) {
    double b = price(at);
    if (b < least) least = b, best = at;
  };
  for (std::size_t at = begin + step; at < end; at += step) probe(at);
  while (step > 1) {
    step /= 2;
    std::size_t centre = best;
    for (std::size_t at : {centre - std::min(step, centre - begin - 1), centre + step})
      if (at > begin && at < end && at != centre) probe(at);
  }
  return best;
}

// A cut and the bits of the two blocks it makes, each side's and both.
struct Cut {
  std::size_t at;
  std::uint64_t left, right;
  std::uint64_t bits() const { return left + right; }
};

// The best cut of s[begin, end), placed by the price of the two blocks
// when `exact`, else by the statistics of the two sides: many more probes
// for the price of a few.
Cut BestCut(const Symbol* s, std::size_t begin, std::size_t end, const Histogram& whole,
            bool exact) {
  std::size_t at;
  if (exact) {
    SidesCursor cursor(s, begin, whole);
    at = Search(begin, end, kExactProbes,
                [&](std::size_t a) { return static_cast<double>(cursor.PriceAt(a)); });
  } else {
    EntropyCursor cursor(s, begin, whole);
    at = Search(begin, end, kProbes, [&](std::size_t a) { return cursor.PriceAt(a); });
  }
  Histogram left;
  left.Add(s + begin, at - begin);
  return {at, SplitPrice(left), SplitPrice(Minus(whole, left))};
}

// The bits of s[begin, end) as one block, as the split search prices it.
std::uint64_t SpanBits(const Symbol* s, std::size_t begin, std::size_t end) {
  Histogram h;
  h.Add(s + begin, end - begin);
  return SplitPrice(h);
}

// A block-to-be of the split: symbols [begin, end) and their price; `done`
// once no cut of it pays.
struct Span {
  std::size_t begin, end;
  std::uint64_t bits;
  bool done;
  std::size_t size() const { return end - begin; }
};

// The largest span still worth a cut, or null.
Span* LargestOpen(std::vector<Span>* spans) {
  Span* pick = nullptr;
  for (Span& b : *spans)
    if (!b.done && b.size() >= 2 * kMinBlockSymbols && (!pick || b.size() > pick->size()))
      pick = &b;
  return pick;
}

}  // namespace

std::vector<std::size_t> SplitPoints(const Symbols& s, std::size_t max_blocks, bool exact) {
  std::vector<Span> spans{{0, s.size(), SpanBits(s.data(), 0, s.size()), false}};
  while (spans.size() < max_blocks) {
    Span* pick = LargestOpen(&spans);
    if (!pick) break;
    Histogram whole;
    whole.Add(s.data() + pick->begin, pick->end - pick->begin);
    Cut cut = BestCut(s.data(), pick->begin, pick->end, whole, exact);
    if (cut.bits() >= pick->bits) {
      pick->done = true;
      continue;
    }
    Span left{pick->begin, cut.at, cut.left, false};
    Span right{cut.at, pick->end, cut.right, false};
    std::size_t at = static_cast<std::size_t>(pick - spans.data());
    spans[at] = right;
    spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(at), left);
  }
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < spans.size(); ++i) cuts.push_back(spans[i].begin);
  return cuts;
}

std::size_t CutByStatistics(const Symbol* s, std::size_t n, const Histogram& whole) {
  EntropyCursor cursor(s, 0, whole);
  return Search(0, n, kProbes, [&](std::size_t a) { return cursor.PriceAt(a); });
}

}  // namespace flate
