#include "platform/deflate/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/deflate/symbols.h"

namespace flate {
namespace {

// Trees are found by the hash of a position's first three bytes (Deflate's
// shortest match): 64 Ki trees, a few positions each in a window of 32 Ki.
constexpr int kHashBits = 16;
// Knuth's multiplicative hash (2^32 over the golden ratio): the product's
// top bits mix all three bytes.
constexpr std::uint32_t kHashMultiplier = 2654435761u;
// Tree nodes, one per position, in a ring twice the window: a position's
// slot is reused only once it lies beyond the window, out of every tree.
constexpr std::uint32_t kSlots = 2 * kWindow;
// Nodes a search visits at most. On repetitive data (a run of one byte, a
// table of equal rows) a tree degenerates into a list, and this bounds what
// such a position costs; the nodes deep down are far and rarely longer.
constexpr int kMaxDepth = 512;
// Positions are numbered from here, so that 0 (an empty child) is always
// more than a window below any of them.
constexpr std::uint32_t kFirstBase = kWindow + 1;
// Matches of the longest length are taken whole by the parse. Shorter ones
// are not: a match starting a byte later may go further (near-repeats lost
// half a percent when positions inside 128-byte matches were skipped).
constexpr int kSkipFrom = kMaxMatch;

std::uint32_t Hash3(const unsigned char* p) {
  std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                    static_cast<std::uint32_t>(p[2]) << 16;
  return (v * kHashMultiplier) >> (32 - kHashBits);
}

// The first index from `len` on where p and q differ, or `max`: eight bytes
// a compare while eight are left (text repeats run to dozens of bytes).
__attribute__((always_inline)) inline int Agree(const unsigned char* p, const unsigned char* q,
                                                int len, int max) {
  for (; len + 8 <= max; len += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, p + len, 8);
    std::memcpy(&b, q + len, 8);
    if (std::uint64_t x = a ^ b) {
      int first =
          std::endian::native == std::endian::little ? std::countr_zero(x) : std::countl_zero(x);
      return len + first / 8;
    }
  }
  while (len < max && p[len] == q[len]) ++len;
  return len;
}

}  // namespace

MatchFinder::MatchFinder() : base_(kFirstBase), head_(1u << kHashBits, 0), child_(2 * kSlots, 0) {}

__attribute__((always_inline)) inline Match* MatchFinder::Insert(const unsigned char* data,
                                                                 std::size_t i, std::size_t size,
                                                                 Match* out) {
  if (i + kMinMatch > size) return out;
  const std::uint32_t cur = base_ + static_cast<std::uint32_t>(i);
  const unsigned char* p = data + i;
  const int max_len = static_cast<int>(std::min<std::size_t>(kMaxMatch, size - i));
  std::uint32_t& h = head_[Hash3(p)];
  std::uint32_t cand = h;
  h = cur;
  std::uint32_t* lt = &child_[2 * (cur & (kSlots - 1))];
  std::uint32_t* gt = lt + 1;
  int lt_len = 0, gt_len = 0, best = kMinMatch - 1;
  for (int depth = kMaxDepth;; --depth) {
    if (cur - cand > kWindow || depth == 0) {
      *lt = *gt = 0;
      return out;
    }
    const unsigned char* q = data + (cand - base_);
    int len = std::min(lt_len, gt_len);
    if (q[len] == p[len]) {
      len = Agree(p, q, len + 1, max_len);
      if (len > best) {
        best = len;
        if (out) {
          int dist = static_cast<int>(cur - cand);
          *out++ = {static_cast<std::uint16_t>(len | DistSymbol(dist) << Match::kSymShift),
                    static_cast<std::uint16_t>(dist)};
        }
        if (len >= max_len) {
          // The tree keeps no duplicate: cand's subtrees become ours.
          std::uint32_t* node = &child_[2 * (cand & (kSlots - 1))];
          *lt = node[0];
          *gt = node[1];
          return out;
        }
      }
    }
    std::uint32_t* node = &child_[2 * (cand & (kSlots - 1))];
    if (q[len] < p[len]) {
      *lt = cand;
      lt = node + 1;
      cand = *lt;
      lt_len = len;
    } else {
      *gt = cand;
      gt = node;
      cand = *gt;
      gt_len = len;
    }
  }
}

void MatchFinder::Find(const unsigned char* data, std::size_t history, std::size_t size,
                       std::size_t max_pairs, MatchCache* cache) {
  // Position numbers would pass 32 bits within this part: number afresh.
  if (static_cast<std::uint64_t>(base_) + size + 2 * kWindow + 2 >= (1ull << 32)) {
    std::fill(head_.begin(), head_.end(), 0);
    std::fill(child_.begin(), child_.end(), 0);
    base_ = kFirstBase;
  }
  std::size_t from = history > kWindow ? history - kWindow : 0;
  for (std::size_t i = from; i < history; ++i) Insert(data, i, size, nullptr);
  std::size_t n = size - history;
  cache->start_.resize(n + 1);
  // Room for the bound and one longest match a position past it: never
  // outgrown mid-part, and only touched pages take memory.
  std::size_t room = max_pairs + n + kMaxMatch;
  if (cache->room_ < room) {
    cache->pairs_.reset(new Match[room]);
    cache->room_ = room;
  }
  Match *const pairs = cache->pairs_.get(), *end = pairs;
  std::size_t skip_to = 0;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t i = history + k;
    cache->start_[k] = static_cast<std::uint32_t>(end - pairs);
    if (i < skip_to) {
      // Inside a match of the longest length (a run, mostly): leaving it
      // early wins next to nothing, and searching each of its positions
      // would cost a full-length comparison each; they only join the tree.
      Insert(data, i, size, nullptr);
      continue;
    }
    Match* at = end;
    end = Insert(data, i, size, end);
    if (end - at > 1 && static_cast<std::size_t>(end - pairs) > max_pairs) {
      *at = end[-1];
      end = at + 1;
    }
    if (end != at && end[-1].len() >= kSkipFrom)
      skip_to = i + static_cast<std::size_t>(end[-1].len());
  }
  cache->start_[n] = static_cast<std::uint32_t>(end - pairs);
  base_ += static_cast<std::uint32_t>(size) + kWindow + 1;
}

}  // namespace flate
