#include "platform/deflate/price_floor.h"

#include <algorithm>
#include <cmath>

#include "platform/deflate/symbols.h"

namespace flate {
namespace {

// The entropy bound is computed in floating point: it is taken this much
// lower, far more than its rounding can be off, before it is rounded up.
constexpr double kRoundingSlack = 1e-3;

// Counts seen so far of one alphabet, towards the least bits any code
// gives them: their entropy, and a bit each.
struct SymbolsFloor {
  std::uint64_t total = 0, extra = 0;
  double sum = 0;

  void Add(std::uint32_t count, int extra_bits) {
    total += count;
    extra += static_cast<std::uint64_t>(count) * static_cast<unsigned>(extra_bits);
    sum += XLogX(count);
  }
  std::uint64_t Bits() const {
    if (total == 0) return 0;
    double entropy = FarXLogX(static_cast<std::uint32_t>(total)) - sum;
    auto bound = static_cast<std::uint64_t>(std::max(0.0, std::ceil(entropy - kRoundingSlack)));
    return std::max(bound, total) + extra;
  }
};

}  // namespace

double FarXLogX(std::uint32_t c) {
  return static_cast<double>(c) * std::log2(static_cast<double>(c));
}

XLogXTable::XLogXTable() : of{} {
  for (std::uint32_t c = 1; c < kSize; ++c) of[c] = FarXLogX(c);
}

const XLogXTable kXLogX;

std::uint64_t EstimateBitsFloor(const Histogram& h) {
  SymbolsFloor ll, d;
  ForEachUsed(h.ll, kEndOfBlock, [&](int i) { ll.Add(h.ll[i], 0); });
  // The end of block is sent once, whatever `h` counts of it.
  ll.Add(1, 0);
  const std::uint32_t* lengths = h.ll + kFirstLenSymbol;
  ForEachUsed(lengths, kNumLitLen - kFirstLenSymbol, [&](int i) {
    ll.Add(lengths[i], LenExtra(kTables.len_base[static_cast<std::size_t>(i)]));
  });
  ForEachUsed(h.d, kNumDist, [&](int i) { d.Add(h.d[i], DistExtra(i)); });
  return kBlockHeaderBits + EstimateHeaderFloor(h) + ll.Bits() + d.Bits();
}

}  // namespace flate
