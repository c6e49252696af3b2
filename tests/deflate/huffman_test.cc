#include "platform/deflate/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace flate {
namespace {

// Kraft's sum, in units of 2^-limit: exactly 2^limit for a complete code.
std::uint64_t Kraft(const std::vector<std::uint8_t>& len, int limit) {
  std::uint64_t sum = 0;
  for (std::uint8_t l : len)
    if (l) sum += 1ull << (limit - l);
  return sum;
}

TEST(CodeLengths, CompleteWithinTheLimitAndNoWorseThanAnyOther) {
  std::mt19937 rng(3);
  struct Case {
    const char* what;
    std::vector<std::uint32_t> freq;
    int limit;
  };
  std::vector<std::uint32_t> fib(40), skewed(286), sparse(30, 0), single(30, 0), first(30, 0),
      none(30, 0), flat(286, 5);
  fib[0] = fib[1] = 1;
  for (std::size_t i = 2; i < fib.size(); ++i)
    fib[i] = fib[i - 1] + fib[i - 2];  // depth 39 unlimited
  for (auto& f : skewed) f = rng() % 4 == 0 ? 0 : 1u << (rng() % 20);
  sparse[3] = 9;
  sparse[29] = 1;
  single[7] = 100;
  first[0] = 100;
  std::vector<Case> cases = {
      {"fibonacci", fib, 15},   {"fibonacci, 7 bits", {fib.begin(), fib.begin() + 19}, 7},
      {"skewed", skewed, 15},   {"two used", sparse, 15},
      {"one used", single, 15}, {"the first used alone", first, 15},
      {"none used", none, 15},  {"flat", flat, 15}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> len(c.freq.size());
    CodeLengths(c.freq.data(), static_cast<int>(c.freq.size()), c.limit, len.data());
    // No symbol used: no code at all (a block of literals has no distances).
    bool none_used =
        std::all_of(c.freq.begin(), c.freq.end(), [](std::uint32_t f) { return f == 0; });
    EXPECT_EQ(Kraft(len, c.limit), none_used ? 0 : 1ull << c.limit) << c.what;
    for (std::size_t i = 0; i < len.size(); ++i) {
      EXPECT_LE(len[i], c.limit) << c.what;
      if (c.freq[i]) {
        EXPECT_GT(len[i], 0) << c.what << " symbol " << i;
      }
    }
  }
}

// Against an exhaustive search on a small alphabet: the total is optimal.
TEST(CodeLengths, TotalIsOptimalUnderTheLimit) {
  const std::vector<std::uint32_t> freq = {1, 1, 2, 3, 5, 8, 13};
  for (int limit = 3; limit <= 6; ++limit) {
    std::vector<std::uint8_t> len(freq.size());
    CodeLengths(freq.data(), 7, limit, len.data());
    std::uint64_t got = 0;
    for (std::size_t i = 0; i < freq.size(); ++i) got += std::uint64_t{freq[i]} * len[i];
    std::uint64_t best = ~0ull;
    std::vector<int> l(7, 1);
    for (;;) {
      std::uint64_t kraft = 0, cost = 0;
      for (std::size_t i = 0; i < 7; ++i)
        kraft += 1ull << (limit - l[i]),
            cost += std::uint64_t{freq[i]} * static_cast<unsigned>(l[i]);
      if (kraft <= (1ull << limit)) best = std::min(best, cost);
      std::size_t i = 0;
      while (i < 7 && ++l[i] > limit) l[i++] = 1;
      if (i == 7) break;
    }
    EXPECT_EQ(got, best) << "limit " << limit;
  }
}

// The small alphabets' lengths are kept by their counts: counts met again,
// and counts one off from ones met before, give the lengths a build from
// scratch gives (zeros appended keep a code's lengths, and take the counts
// past what is kept).
TEST(CodeLengths, SameWhereCountsComeBackOrNearlyDo) {
  constexpr int kPadded = 40;
  std::mt19937 rng(11);
  std::vector<std::vector<std::uint32_t>> seen;
  for (int round = 0; round < 3000; ++round) {
    int n = rng() % 2 ? 19 : 30, limit = n == 19 ? 7 : 15;
    std::vector<std::uint32_t> freq(static_cast<std::size_t>(n));
    std::size_t back = rng() % 4;
    if (back > 0 && seen.size() >= back && seen[seen.size() - back].size() == freq.size()) {
      freq = seen[seen.size() - back];
      if (rng() % 2) freq[rng() % freq.size()] += 1;  // one off, or the same again
    } else {
      for (auto& f : freq) f = rng() % 3 ? 0 : static_cast<std::uint32_t>(rng() % 50);
    }
    seen.push_back(freq);
    std::vector<std::uint8_t> len(freq.size()), fresh(kPadded);
    CodeLengths(freq.data(), n, limit, len.data());
    std::vector<std::uint32_t> padded(freq);
    padded.resize(kPadded, 0);
    CodeLengths(padded.data(), kPadded, limit, fresh.data());
    fresh.resize(freq.size());
    ASSERT_EQ(len, fresh) << "round " << round;
  }
}

// Given the used symbols instead of every count, the lengths are the same:
// none used, one (the lowest symbol or another), a few, most, and counts
// skewed past the limit.
TEST(CodeLengths, SameFromTheUsedSymbolsAlone) {
  std::mt19937 rng(5);
  for (int round = 0; round < 600; ++round) {
    int n = round % 3 == 0 ? 19 : round % 3 == 1 ? 30 : 286, limit = n == 19 ? 7 : 15;
    std::vector<std::uint32_t> freq(static_cast<std::size_t>(n), 0);
    int kind = round / 3 % 5;
    if (kind == 1) freq[0] = 3;
    if (kind == 2) freq[rng() % freq.size()] = static_cast<std::uint32_t>(1 + rng() % 9);
    for (auto& f : freq) {
      if (kind == 3 && rng() % 4 == 0) f = static_cast<std::uint32_t>(1 + rng() % 40);
      if (kind == 4 && rng() % 3 != 0) f = 1u << (rng() % 20);
    }
    std::vector<std::uint16_t> used;
    for (int i = 0; i < n; ++i)
      if (freq[static_cast<std::size_t>(i)] != 0) used.push_back(static_cast<std::uint16_t>(i));
    std::vector<std::uint8_t> dense(freq.size()), of_used(freq.size(), 99);
    CodeLengths(freq.data(), n, limit, dense.data());
    CodeLengthsOfUsed(freq.data(), used.data(), static_cast<int>(used.size()), n, limit,
                      of_used.data());
    ASSERT_EQ(dense, of_used) << "round " << round;
  }
}

}  // namespace
}  // namespace flate
