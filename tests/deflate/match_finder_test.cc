#include "platform/deflate/match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/deflate/symbols.h"
#include "tests/support/data_kinds.h"

namespace flate {
namespace {

using klampakt_test::Random;
using klampakt_test::Text;

constexpr std::size_t kNoBound = 1u << 30;

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Where the bytes at `a` and `b` first differ, up to `max`.
int Common(const std::string& s, std::size_t a, std::size_t b, std::size_t max) {
  std::size_t n = 0;
  while (n < max && s[a + n] == s[b + n]) ++n;
  return static_cast<int>(n);
}

// The longest match at i by brute force, within the window, at most 258
// bytes and never past the end.
int LongestByHand(const std::string& s, std::size_t i) {
  std::size_t max = std::min<std::size_t>(kMaxMatch, s.size() - i);
  int best = 0;
  for (std::size_t d = 1; d <= std::min<std::size_t>(kWindow, i); ++d)
    best = std::max(best, Common(s, i - d, i, max));
  return best < kMinMatch ? 0 : best;
}

// On text every position's matches are genuine, rise in length, and end
// with the longest one there is: what the parse is allowed to choose from.
// Positions inside a match of the longest length are not searched: the
// parse takes such a match whole.
TEST(MatchFinder, GivesGenuineRisingMatchesEndingWithTheLongest) {
  const std::string s = Text(6000, 5) + Text(3000, 5);  // repeats near and far
  MatchFinder finder;
  MatchCache cache;
  finder.Find(Bytes(s), 0, s.size(), kNoBound, &cache);
  for (std::size_t i = 0, skip_to = 0; i < s.size(); ++i) {
    if (i < skip_to) {
      ASSERT_EQ(cache.begin(i), cache.end(i)) << "position " << i;
      continue;
    }
    int previous = 0;
    for (const Match* m = cache.begin(i); m != cache.end(i); ++m) {
      ASSERT_GT(m->len(), previous) << "position " << i;
      ASSERT_TRUE(m->dist >= 1 && m->dist <= i) << "position " << i;
      ASSERT_EQ(Common(s, i - m->dist, i, static_cast<std::size_t>(m->len())), m->len())
          << "position " << i;
      ASSERT_EQ(m->dist_sym(), DistSymbol(m->dist)) << "position " << i;
      previous = m->len();
    }
    ASSERT_EQ(previous, LongestByHand(s, i)) << "position " << i;
    if (previous == kMaxMatch) skip_to = i + kMaxMatch;
  }
}

// The window's edge and the longest length, case by case: `pattern` is
// written at 0 and again `distance` bytes later (between them random bytes,
// which hold no match of a dozen bytes).
TEST(MatchFinder, KeepsToTheWindowAndTheLongestLength) {
  struct Case {
    const char* what;
    std::string pattern;
    std::size_t distance;
    int longest;  // the match expected at the second copy
  } cases[] = {
      {"a window away", Random(40, 1), 32768, 40},
      {"a byte beyond the window", Random(40, 1), 32769, 0},
      {"longer than a match may be", std::string(600, 'z'), 20000, 258},
      {"a run, at distance 1", std::string(600, 'z'), 1, 258},
  };
  for (const Case& c : cases) {
    // A run repeats itself at distance 1: no bytes between its two copies.
    std::size_t between = c.distance > c.pattern.size() ? c.distance - c.pattern.size() : 0;
    std::string s = c.pattern + Random(between, 2) + c.pattern;
    std::size_t at = c.pattern.size() + between == c.distance ? c.distance : 1;
    MatchFinder finder;
    MatchCache cache;
    finder.Find(Bytes(s), 0, s.size(), kNoBound, &cache);
    int longest = 0;
    for (const Match* m = cache.begin(at); m != cache.end(at); ++m) {
      EXPECT_LE(m->dist, kWindow) << c.what;
      if (m->len() >= 12) longest = m->len();
    }
    EXPECT_EQ(longest, c.longest) << c.what;
  }
}

// A part after history finds its matches in the history, and a part is
// searched alike whatever the finder did before.
TEST(MatchFinder, FindsMatchesInTheHistoryAndForgetsEarlierParts) {
  const std::string history = Random(1000, 3), part = history.substr(100, 300) + Random(500, 4);
  const std::string s = history + part;
  MatchFinder used, fresh;
  MatchCache a, b;
  used.Find(Bytes(s), 0, s.size(), kNoBound, &a);  // the same bytes seen before
  used.Find(Bytes(s), history.size(), s.size(), kNoBound, &a);
  fresh.Find(Bytes(s), history.size(), s.size(), kNoBound, &b);
  ASSERT_NE(a.begin(0), a.end(0));
  EXPECT_EQ(a.end(0)[-1].len(), 258);
  EXPECT_EQ(a.end(0)[-1].dist, 900);
  for (std::size_t i = 0; i < part.size(); ++i) {
    ASSERT_EQ(a.end(i) - a.begin(i), b.end(i) - b.begin(i)) << "position " << i;
    for (std::ptrdiff_t k = 0; k < a.end(i) - a.begin(i); ++k) {
      EXPECT_EQ(a.begin(i)[k].len(), b.begin(i)[k].len()) << "position " << i;
      EXPECT_EQ(a.begin(i)[k].dist, b.begin(i)[k].dist) << "position " << i;
    }
  }
}

}  // namespace
}  // namespace flate
