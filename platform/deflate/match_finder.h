// Every match worth trying at every position of a part, found once and kept
// for all the passes of the parse: a binary tree over the last 32 KiB keyed
// by the bytes that follow each position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flate {

/// A match: its length and distance.
struct Match {
  std::uint16_t len;
  std::uint16_t dist;
};

/// The matches of each position of a part, longer and (mostly) farther one
/// after the other. Bounded in bytes: past the bound a position keeps only
/// its longest match.
class MatchCache {
 public:
  /// Matches of part position `i` (0 is the part's first byte).
  const Match* begin(std::size_t i) const { return pairs_.data() + start_[i]; }
  const Match* end(std::size_t i) const { return pairs_.data() + start_[i + 1]; }
  /// The longest match at `i`, 0 when there is none.
  int Longest(std::size_t i) const {
    return start_[i + 1] > start_[i] ? pairs_[start_[i + 1] - 1].len : 0;
  }
  std::size_t size() const { return start_.empty() ? 0 : start_.size() - 1; }

 private:
  friend class MatchFinder;
  std::vector<std::uint32_t> start_;
  std::vector<Match> pairs_;
};

class MatchFinder {
 public:
  MatchFinder();
  /// Fills `cache` for data[history, size), data[0, history) being the
  /// window before it. `max_pairs` bounds the cache. The result depends on
  /// the arguments alone, never on earlier calls.
  void Find(const unsigned char* data, std::size_t history, std::size_t size, std::size_t max_pairs,
            MatchCache* cache);

 private:
  // Inserts position i and, when `out` is given, appends its matches.
  void Insert(const unsigned char* data, std::size_t i, std::size_t size, std::vector<Match>* out);

  static constexpr int kHashBits = 16;
  static constexpr std::uint32_t kSlots =
      1u << 16;  // twice the window: a slot is free when its match is at 32 KiB
  static constexpr int kMaxDepth = 512;
  // Positions are kept as base_ + index; everything from earlier parts lies
  // more than a window below base_, so tables are never cleared between parts.
  std::uint32_t base_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> child_;  // two per slot: smaller, larger
};

}  // namespace flate
