#include "platform/deflate/block_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/deflate/block.h"
#include "platform/deflate/symbols.h"

namespace flate {
namespace {

// `n` literals drawn evenly from [lo, hi].
Symbols Literals(std::size_t n, int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(lo, hi);
  Symbols s;
  for (std::size_t i = 0; i < n; ++i) s.push_back({static_cast<std::uint16_t>(pick(rng)), 0});
  return s;
}

// `n` matches of lengths and distances drawn from a few.
Symbols Matches(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Symbols s;
  for (std::size_t i = 0; i < n; ++i)
    s.push_back(
        {static_cast<std::uint16_t>(3 + rng() % 8), static_cast<std::uint16_t>(1 + rng() % 64)});
  return s;
}

Symbols Joined(Symbols a, const Symbols& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two halves of clearly different statistics are cut once, near the middle,
// by either way of placing cuts; one kind of data throughout is not cut.
TEST(SplitPoints, CutsBetweenDifferentHalvesAndNowhereElse) {
  struct Case {
    const char* what;
    Symbols symbols;
    bool cut;  // in the middle, or not at all
  } cases[] = {
      {"small letters, then high bytes",
       Joined(Literals(4000, 'a', 'p', 1), Literals(4000, 0x80, 0xff, 2)), true},
      {"literals, then matches", Joined(Literals(3000, 'a', 'z', 3), Matches(3000, 4)), true},
      {"small letters throughout", Literals(8000, 'a', 'p', 5), false},
      {"matches throughout", Matches(6000, 6), false},
  };
  for (const Case& c : cases) {
    for (bool exact : {true, false}) {
      std::vector<std::size_t> cuts = SplitPoints(c.symbols, 15, exact);
      std::string what = std::string(c.what) + (exact ? ", exact" : ", by the statistics");
      if (!c.cut) {
        EXPECT_TRUE(cuts.empty()) << what << ": first cut at " << cuts.front();
        continue;
      }
      ASSERT_EQ(cuts.size(), 1u) << what;
      std::size_t middle = c.symbols.size() / 2;
      EXPECT_NEAR(static_cast<double>(cuts[0]), static_cast<double>(middle),
                  static_cast<double>(c.symbols.size()) / 100)
          << what;
    }
    // A cut moved between two blocks by their statistics alone lands there too.
    if (!c.cut) continue;
    Histogram whole;
    whole.Add(c.symbols.data(), c.symbols.size());
    EXPECT_NEAR(static_cast<double>(CutByStatistics(c.symbols.data(), c.symbols.size(), whole)),
                static_cast<double>(c.symbols.size() / 2),
                static_cast<double>(c.symbols.size()) / 100)
        << c.what;
  }
}

// However many blocks a cut would pay for, no more than `max_blocks`.
TEST(SplitPoints, KeepsToTheMostBlocksAllowed) {
  Symbols s;
  for (unsigned k = 0; k < 8; ++k)
    s = Joined(s, k % 2 ? Literals(2000, 0x80, 0xff, k) : Literals(2000, 'a', 'h', k));
  for (std::size_t max_blocks : {1u, 2u, 4u, 8u}) {
    std::vector<std::size_t> cuts = SplitPoints(s, max_blocks, true);
    EXPECT_EQ(cuts.size(), max_blocks - 1) << max_blocks;
    EXPECT_TRUE(std::is_sorted(cuts.begin(), cuts.end())) << max_blocks;
  }
}

// The split search's estimate of a block tries a few of the codes the
// block's real code is chosen among: never below the cheapest of the three
// kinds, never above the fixed or the stored block. Blocks of a few dozen
// symbols, as archives of small entries have, up to some thousands.
TEST(EstimateBits, BetweenTheCheapestBlockAndTheFixedOrStoredOne) {
  struct Case {
    const char* what;
    Symbols symbols;
  } cases[] = {
      {"nothing", {}},
      {"one literal", Literals(1, 'a', 'a', 1)},
      {"a few letters", Literals(30, 'a', 'f', 2)},
      {"letters", Literals(150, 'a', 'z', 3)},
      {"every byte", Literals(3000, 0, 255, 4)},
      {"matches", Matches(120, 5)},
      {"letters and matches", Joined(Literals(90, 'a', 'p', 6), Matches(60, 7))},
  };
  for (const Case& c : cases) {
    Histogram h;
    h.Add(c.symbols.data(), c.symbols.size());
    std::uint64_t estimate = EstimateBits(h);
    EXPECT_GE(estimate, CheapestBits(h)) << c.what;
    EXPECT_LE(estimate, std::min(FixedBits(h), StoredBits(h.bytes))) << c.what;
  }
}

}  // namespace
}  // namespace flate
