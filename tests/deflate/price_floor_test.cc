#include "platform/deflate/price_floor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/deflate/block.h"
#include "platform/deflate/match_finder.h"
#include "platform/deflate/parse.h"
#include "platform/deflate/symbols.h"
#include "tests/support/data_kinds.h"

namespace flate {
namespace {

// The floor may only ever stand in for the estimate where it is no higher:
// one above it would price a block as fixed that the estimate makes dynamic.
void ExpectAtMostTheEstimate(const Histogram& h, const std::string& what) {
  std::uint64_t floor = EstimateBitsFloor(h), estimate = EstimateDynamicBits(h);
  EXPECT_LE(floor, estimate) << what;
}

// Histograms of every span length up to a few hundred symbols, and of
// longer ones, over the parses of every kind of data: the split search
// prices sides of such parses.
TEST(EstimateBitsFloor, NeverAboveTheEstimateOnRealParses) {
  std::vector<klampakt_test::DataKind> kinds = klampakt_test::DataKinds();
  kinds.push_back({"text of a few words", klampakt_test::Text(400, 3)});
  kinds.push_back({"longer text", klampakt_test::Text(20000, 4)});
  std::mt19937 rng(11);
  int priced = 0;
  for (const auto& kind : kinds) {
    const auto* data = reinterpret_cast<const unsigned char*>(kind.data.data());
    std::size_t size = kind.data.size();
    MatchFinder finder;
    MatchCache cache;
    finder.Find(data, 0, size, 1u << 30, &cache);
    Symbols s;
    ParseScratch scratch;
    LocalStatisticsParse({data, 0, 0, size}, cache, size, &scratch, &s);
    for (int k = 0; k < 600 && !s.empty(); ++k) {
      std::size_t n =
          1 + (k < 400 ? rng() % std::min<std::size_t>(s.size(), 300) : rng() % s.size());
      std::size_t at = rng() % (s.size() - n + 1);
      Histogram h;
      h.Add(s.data() + at, n);
      ExpectAtMostTheEstimate(h, std::string(kind.what) + ", symbols " + std::to_string(at) +
                                     " + " + std::to_string(n));
      ++priced;
    }
  }
  EXPECT_GT(priced, 5000);
}

// Counts of shapes a parse rarely gives: no symbol at all, a lone distance
// at the start or past a run of unused ones, unused runs of every length
// around the one that stays unused, counts past any table, one symbol
// outweighing all others.
TEST(EstimateBitsFloor, NeverAboveTheEstimateOnDrawnCounts) {
  std::mt19937 rng(5);
  auto pick = [&](unsigned n) { return static_cast<int>(rng() % n); };
  Histogram empty;
  ExpectAtMostTheEstimate(empty, "no symbol");
  for (int trial = 0; trial < 20000; ++trial) {
    Histogram h;
    int literals = pick(40), lengths = pick(6), distances = pick(5);
    unsigned top = trial % 7 == 0 ? 100000 : trial % 3 == 0 ? 3 : 60;
    // Symbols close together, so that unused runs of a few come up often.
    int first = pick(256), spread = 1 + pick(8);
    for (int i = 0; i < literals; ++i)
      h.ll[(first + i * (1 + pick(static_cast<unsigned>(spread)))) % 256] +=
          1 + static_cast<std::uint32_t>(pick(top));
    for (int i = 0; i < lengths; ++i) {
      std::uint32_t c = 1 + static_cast<std::uint32_t>(pick(top));
      h.ll[kFirstLenSymbol + pick(kNumLitLen - kFirstLenSymbol)] += c;
      // Distances are as many as lengths; a few of them, or one.
      int d = distances == 1 ? trial % kNumDist : pick(2 + 4 * static_cast<unsigned>(distances));
      h.d[d % kNumDist] += c;
    }
    if (trial % 5 == 0) h.ll[first] += 50000;  // one symbol outweighing the rest
    for (std::uint32_t c : h.ll) h.bytes += c;
    ExpectAtMostTheEstimate(h, "drawn counts " + std::to_string(trial));
  }
}

// Where the dynamic block is clearly dearer, the floor shows it: a few
// literals of the fixed code's cheap range cost less fixed than any
// dynamic header.
TEST(EstimateBitsFloor, SettlesSmallBlocksThatAreCheapestFixed) {
  for (const std::string& text : {std::string("to be or not"), std::string("abcdefghij")}) {
    Histogram h;
    for (char c : text) h.Add(Symbol{static_cast<std::uint16_t>(c), 0});
    EXPECT_GE(EstimateBitsFloor(h), FixedBits(h)) << text;
    EXPECT_LE(EstimateBitsFloor(h), EstimateDynamicBits(h)) << text;
  }
}

}  // namespace
}  // namespace flate
