#include "platform/deflate/block_split.h"

#include <algorithm>

#include "platform/deflate/block.h"

namespace flate {
namespace {

constexpr std::size_t kProbes = 24;
constexpr std::size_t kMinBlockSymbols = 24;

// The split search prices many cuts: an estimate close to the exact size.
// Stored blocks count: compressed data beside a compressible header is
// cut where the header ends.
std::uint64_t Bits(const Histogram& h) {
  return std::min({EstimateDynamicBits(h), FixedBits(h), StoredBits(h.bytes)});
}

Histogram Minus(const Histogram& a, const Histogram& b) {
  Histogram r;
  for (int i = 0; i < kNumLitLen; ++i) r.ll[i] = a.ll[i] - b.ll[i];
  for (int i = 0; i < kNumDist; ++i) r.d[i] = a.d[i] - b.d[i];
  r.bytes = a.bytes - b.bytes;
  return r;
}

// The histogram of s[begin, at), moved to a new `at` by the symbols between.
class Cursor {
 public:
  Cursor(const Symbol* s, std::size_t begin) : s_(s), at_(begin) {}
  const Histogram& MoveTo(std::size_t at) {
    for (; at_ < at; ++at_) h_.Add(s_[at_]);
    for (; at_ > at; --at_) h_.Add(s_[at_ - 1], -1);
    return h_;
  }

 private:
  const Symbol* s_;
  std::size_t at_;
  Histogram h_;
};

// The best cut of s[begin, end) and the bits of the two blocks it makes,
// each side's and both.
struct Cut {
  std::size_t at;
  std::uint64_t left, right;
  std::uint64_t bits() const { return left + right; }
};

Cut BestCut(const Symbol* s, std::size_t begin, std::size_t end, const Histogram& whole) {
  Cursor cursor(s, begin);
  std::size_t step = std::max<std::size_t>(1, (end - begin) / kProbes);
  Cut best{begin + step, ~0ull, 0};
  auto try_at = [&](std::size_t at) {
    const Histogram& left = cursor.MoveTo(at);
    Cut c{at, Bits(left), Bits(Minus(whole, left))};
    if (c.bits() < best.bits()) best = c;
  };
  for (std::size_t at = begin + step; at < end; at += step) try_at(at);
  while (step > 1) {
    step /= 2;
    std::size_t centre = best.at;
    for (std::size_t at : {centre - std::min(step, centre - begin - 1), centre + step}) {
      if (at <= begin || at >= end || at == centre) continue;
      try_at(at);
    }
  }
  return best;
}

}  // namespace

std::uint64_t BlockBits(const Symbol* s, std::size_t begin, std::size_t end) {
  Histogram h;
  h.Add(s + begin, end - begin);
  return Bits(h);
}

std::vector<std::size_t> SplitPoints(const Symbols& s, std::size_t max_blocks) {
  struct Block {
    std::size_t begin, end;
    std::uint64_t bits;
    bool done;
  };
  std::vector<Block> blocks{{0, s.size(), BlockBits(s.data(), 0, s.size()), false}};
  while (blocks.size() < max_blocks) {
    Block* pick = nullptr;
    for (Block& b : blocks)
      if (!b.done && b.end - b.begin >= 2 * kMinBlockSymbols &&
          (!pick || b.end - b.begin > pick->end - pick->begin))
        pick = &b;
    if (!pick) break;
    Histogram whole;
    whole.Add(s.data() + pick->begin, pick->end - pick->begin);
    Cut cut = BestCut(s.data(), pick->begin, pick->end, whole);
    if (cut.bits() >= pick->bits) {
      pick->done = true;
      continue;
    }
    Block left{pick->begin, cut.at, cut.left, false};
    Block right{cut.at, pick->end, cut.right, false};
    std::size_t at = static_cast<std::size_t>(pick - blocks.data());
    blocks[at] = right;
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), left);
  }
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < blocks.size(); ++i) cuts.push_back(blocks[i].begin);
  return cuts;
}

}  // namespace flate
