// Every match worth trying at every position of a part, found once and kept
// for all the passes of the parse. An optimal parse needs, at each position,
// the nearest match of each length, not just the longest one; a hash chain
// finds them only by walking every candidate. A binary tree over the last
// 32 KiB, keyed by the bytes that follow each position (the binary-tree
// match finder of LZMA's encoders and of libdeflate's near-optimal one),
// gives them in one descent that also inserts the position. As zopfli's
// longest-match cache does, the matches are kept so that every pass of the
// parse reads them instead of searching again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace flate {

/// A match: its length and distance, with the distance's symbol kept beside
/// the length (looked up once here rather than by every pass of the parse).
struct Match {
  static constexpr int kSymShift = 9;  // above the longest length, 258
  std::uint16_t len_sym;               // length | distance symbol << kSymShift
  std::uint16_t dist;
  int len() const { return len_sym & ((1 << kSymShift) - 1); }
  int dist_sym() const { return len_sym >> kSymShift; }
};

/// The matches of each position of a part, longer and (mostly) farther one
/// after the other. Bounded in bytes: past the bound a position keeps only
/// its longest match.
class MatchCache {
 public:
  /// Matches of part position `i` (0 is the part's first byte).
  const Match* begin(std::size_t i) const { return pairs_.get() + start_[i]; }
  const Match* end(std::size_t i) const { return pairs_.get() + start_[i + 1]; }

  /// The same through plain pointers, for a loop that stores through others
  /// (the compiler would read the vectors again after every store).
  struct Reader {
    const std::uint32_t* start;
    const Match* pairs;
    const Match* begin(std::size_t i) const { return pairs + start[i]; }
    const Match* end(std::size_t i) const { return pairs + start[i + 1]; }
  };
  Reader reader() const { return {start_.data(), pairs_.get()}; }

 private:
  friend class MatchFinder;
  std::vector<std::uint32_t> start_;
  // Written through as the finder goes, room_ of them allocated (and left
  // uninitialised: only the pages a part's matches reach are touched).
  std::unique_ptr<Match[]> pairs_;
  std::size_t room_ = 0;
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
  // Inserts position i and, when `out` is given, writes its matches from
  // there on; returns where they end (nullptr without `out`).
  Match* Insert(const unsigned char* data, std::size_t i, std::size_t size, Match* out);
  // Positions are kept as base_ + index; everything from earlier parts lies
  // more than a window below base_, so tables are never cleared between parts.
  std::uint32_t base_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> child_;  // two per slot: smaller, larger
};

}  // namespace flate
