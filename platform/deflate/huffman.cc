#include "platform/deflate/huffman.h"

#include <algorithm>
#include <cstring>

#include "platform/deflate/symbols.h"

namespace flate {
namespace {

constexpr int kMaxSymbols = 320;
constexpr int kMaxLimit = 15;
// Sorting keys: a frequency above its symbol, in 32 bits; larger
// frequencies are capped (a block never counts that many).
constexpr int kSymbolBits = 9;
constexpr std::uint32_t kSymbolMask = (1u << kSymbolBits) - 1;
constexpr std::uint32_t kMaxKeyFreq = (1u << (32 - kSymbolBits)) - 1;
// Up to this many keys are sorted by insertion; up to kInsertionUpTo too
// where their frequencies span more than kDigitsPerKey values a key (the
// code-length code's): counting would run over buckets that stay empty.
constexpr int kInsertionBelow = 8;
constexpr int kInsertionUpTo = 4 * kInsertionBelow;
constexpr std::uint32_t kDigitsPerKey = 4;

// A sorting key: a frequency above its symbol.
std::uint32_t KeyOf(std::uint32_t freq, int symbol) {
  return std::min(freq, kMaxKeyFreq) << kSymbolBits | static_cast<std::uint32_t>(symbol);
}

// Keys a[0, m) of used symbols, in symbol order, by rising frequency into
// keys[] (ties stay in symbol order); `top` is the frequencies' OR. An LSD
// radix sort of the frequency by bytes, as many passes as the largest
// needs, each over the digits it can hold (small blocks count to a few
// dozen: one pass over a few dozen buckets). A comparison sort was where a
// tenth of the time went. The passes go through b[] so that the last one
// lands in keys[]; a[] is left as it was.
void SortKeys(std::uint32_t* a, std::uint32_t* b, int m, std::uint32_t top, std::uint32_t* keys) {
  if (m <= kInsertionBelow ||
      (m <= kInsertionUpTo && top > kDigitsPerKey * static_cast<unsigned>(m))) {
    // A handful of keys, or a few dozen over many more digits (the
    // code-length code): cheaper by insertion than counting.
    for (int i = 0; i < m; ++i) {
      std::uint32_t key = a[i];
      int j = i;
      for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
    return;
  }
  int passes = 0;
  for (int shift = 0; shift < 32 - kSymbolBits && (top >> shift) != 0; shift += 8) ++passes;
  std::uint32_t* from = a;
  std::uint32_t* to = passes % 2 != 0 ? keys : b;
  for (int pass = 0; pass < passes; ++pass) {
    int shift = kSymbolBits + 8 * pass;
    int digits = static_cast<int>(std::min<std::uint32_t>(255, top >> (shift - kSymbolBits))) + 1;
    int count[257];
    std::memset(count, 0, sizeof(int) * static_cast<std::size_t>(digits + 1));
    for (int i = 0; i < m; ++i) ++count[((from[i] >> shift) & 255) + 1];
    for (int i = 0; i < digits; ++i) count[i + 1] += count[i];
    for (int i = 0; i < m; ++i) to[count[(from[i] >> shift) & 255]++] = from[i];
    from = to;
    to = to == keys ? b : keys;
  }
}

// The used symbols of freq[0, n) by rising frequency, ties by symbol, as keys.
int SortedUsed(const std::uint32_t* freq, int n, std::uint32_t* keys) {
  std::uint32_t a[kMaxSymbols], b[kMaxSymbols];
  int m = 0;
  std::uint32_t top = 0;
  ForEachUsed(freq, n, [&](int i) {
    a[m++] = KeyOf(freq[i], i);
    top |= std::min(freq[i], kMaxKeyFreq);
  });
  SortKeys(a, b, m, top, keys);
  return m;
}

// Unlimited Huffman lengths of m >= 2 sorted leaves, in linear time: the
// internal nodes are made in order of weight, so two queues replace a heap.
// Sets lengths[] of each leaf's symbol; returns the longest.
int PlainLengths(const std::uint32_t* keys, int m, std::uint8_t* lengths) {
  // Leaf r is node r, the j-th internal node node m + j. A queue's end reads
  // as infinitely heavy, so each take is one comparison, without a branch
  // (the branches were mispredicted); the internal node about to be made
  // is the end of its queue. Indexes are unsigned and as wide as pointers:
  // widening each one took an instruction.
  std::uint64_t leaf_weight[kMaxSymbols + 1], inner_weight[kMaxSymbols];
  std::uint32_t parent[2 * kMaxSymbols];
  std::uint8_t depth[2 * kMaxSymbols];
  std::size_t leaves = static_cast<std::size_t>(m);
  if (leaves < 2) return 0;  // never so: told to the compiler
  for (std::size_t i = 0; i < leaves; ++i) leaf_weight[i] = keys[i] >> kSymbolBits;
  leaf_weight[leaves] = ~0ull;
  std::size_t leaf = 0, inner = 0;
  auto take = [&](std::uint64_t* weight) {
    std::uint64_t lw = leaf_weight[leaf], iw = inner_weight[inner];
    std::size_t from_leaf = lw <= iw;
    std::size_t node = from_leaf ? leaf : leaves + inner;
    *weight = std::min(lw, iw);
    leaf += from_leaf;
    inner += 1 - from_leaf;
    return node;
  };
  for (std::size_t j = 0; j + 1 < leaves; ++j) {
    inner_weight[j] = ~0ull;
    std::uint64_t wx, wy;
    std::size_t x = take(&wx), y = take(&wy);
    inner_weight[j] = wx + wy;
    parent[x] = parent[y] = static_cast<std::uint32_t>(leaves + j);
  }
  // Internal nodes from the root down, then the leaves below them. A node
  // taken earlier has a parent made no later, so sits no higher: the
  // lightest leaf is the deepest.
  depth[2 * leaves - 2] = 0;
  for (std::size_t i = 2 * leaves - 2; i-- > leaves;)
    depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
  for (std::size_t i = 0; i < leaves; ++i)
    lengths[keys[i] & kSymbolMask] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
  return depth[parent[0]] + 1;
}

// Level j of package-merge: the leaves merged with the pairs of the level
// below (`prev`, `prev_size` items), at most `cap` items; sets cur[] to their
// weights and is_leaf[] to which are leaves. Returns the number of items.
int MergeLevel(const std::uint32_t* keys, int m, const std::uint64_t* prev, int prev_size, int cap,
               std::uint64_t* cur, bool* is_leaf) {
  int pairs = prev_size / 2, li = 0, pi = 0, k = 0;
  while (k < cap && (li < m || pi < pairs)) {
    std::uint64_t pw = pi < pairs ? prev[2 * pi] + prev[2 * pi + 1] : ~0ull;
    if (li < m && (keys[li] >> kSymbolBits) <= pw) {
      cur[k] = keys[li++] >> kSymbolBits;
      is_leaf[k++] = true;
    } else {
      cur[k] = pw;
      is_leaf[k++] = false;
      ++pi;
    }
  }
  return k;
}

// Lengths of at most `limit` bits for m >= 2 sorted keys, by package-merge:
// level j's list merges the leaves with pairs of level j-1's list; the first
// 2m-2 items of the top list are the optimal choice, and each leaf's length
// is the number of levels whose chosen prefix holds it. Only the
// leaf/package pattern of each list is kept, to count them down.
void PackageMerge(const std::uint32_t* keys, int m, int limit, std::uint8_t* lengths) {
  std::uint64_t weight[2][2 * kMaxSymbols];
  bool leaf[kMaxLimit][2 * kMaxSymbols];
  int size[kMaxLimit];
  int cap = 2 * m - 2;
  for (int i = 0; i < m; ++i) weight[0][i] = keys[i] >> kSymbolBits, leaf[0][i] = true;
  size[0] = m;
  for (int j = 1; j < limit; ++j)
    size[j] = MergeLevel(keys, m, weight[(j - 1) & 1], size[j - 1], cap, weight[j & 1], leaf[j]);
  int take = cap;
  for (int j = limit - 1; j >= 0; --j) {
    int leaves = 0;
    for (int k = 0; k < take; ++k) leaves += leaf[j][k];
    for (int r = 0; r < leaves; ++r) ++lengths[keys[r] & kSymbolMask];
    take = 2 * (take - leaves);
  }
}

// The lengths of the small alphabets (distances, the code-length code)
// found last on this thread, by their counts: pricing a block builds its
// codes under several sets of counts, and these often come back from one
// block, or one probe of a cut, to the next (half the distances' on small
// entries, a fifth of the code-length codes'). A look-up costs a tenth of
// a build.
class SmallAlphabetMemo {
 public:
  static constexpr int kMaxAlphabet = 32;

  /// The entry for freq[0, n) under `limit`: `found` where it holds them.
  std::uint8_t* Find(const std::uint32_t* freq, int n, int limit, bool* found) {
    // Two counts a step.
    std::uint64_t key = static_cast<std::uint64_t>(limit);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
      std::uint64_t two;
      std::memcpy(&two, freq + i, sizeof two);
      key = (key ^ two) * kGoldenRatio64;
    }
    if (i < n) key = (key ^ freq[i]) * kGoldenRatio64;
    Entry& e = entries_[key >> (64 - kEntryBits)];
    std::size_t size = sizeof(std::uint32_t) * static_cast<std::size_t>(n);
    *found = e.n == n && e.limit == limit && std::memcmp(e.freq, freq, size) == 0;
    if (!*found) {
      e.n = n;
      e.limit = limit;
      std::memcpy(e.freq, freq, size);
    }
    return e.lengths;
  }

 private:
  static constexpr std::uint64_t kGoldenRatio64 = 0x9e3779b97f4a7c15ull;  // 2^64 / phi, odd
  static constexpr int kEntryBits = 6;
  struct Entry {
    int n = 0, limit = 0;
    std::uint32_t freq[kMaxAlphabet];
    std::uint8_t lengths[kMaxAlphabet];
  };
  Entry entries_[1 << kEntryBits];
};

// The lengths of n symbols, m of them used, from their sorted keys.
void LengthsOfSorted(const std::uint32_t* keys, int m, int n, int limit, std::uint8_t* lengths) {
  std::memset(lengths, 0, static_cast<std::size_t>(n));
  // No symbol used: no code (a block of literals alone has no distances).
  if (m == 0) return;
  if (m == 1) {
    // One bit, and one bit for the lowest unused symbol too, so that the
    // code is complete, which every decoder accepts (a lone one-bit code is
    // incomplete).
    int used = static_cast<int>(keys[0] & kSymbolMask);
    lengths[used] = 1;
    lengths[used == 0 ? 1 : 0] = 1;
    return;
  }
  if (PlainLengths(keys, m, lengths) <= limit) return;
  // Package-merge counts the lengths up from zero.
  for (int r = 0; r < m; ++r) lengths[keys[r] & kSymbolMask] = 0;
  PackageMerge(keys, m, limit, lengths);
}

void BuildLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths) {
  std::uint32_t keys[kMaxSymbols];
  int m = SortedUsed(freq, n, keys);
  LengthsOfSorted(keys, m, n, limit, lengths);
}

}  // namespace

void CodeLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths) {
  if (n > SmallAlphabetMemo::kMaxAlphabet) {
    BuildLengths(freq, n, limit, lengths);
    return;
  }
  thread_local SmallAlphabetMemo memo;
  bool found;
  std::uint8_t* kept = memo.Find(freq, n, limit, &found);
  if (!found) BuildLengths(freq, n, limit, kept);
  std::memcpy(lengths, kept, static_cast<std::size_t>(n));
}

void CodeLengthsOfUsed(const std::uint32_t* freq, const std::uint16_t* used, int m, int n,
                       int limit, std::uint8_t* lengths) {
  std::uint32_t a[kMaxSymbols], b[kMaxSymbols], keys[kMaxSymbols];
  std::uint32_t top = 0;
  for (int i = 0; i < m; ++i) {
    std::uint32_t f = freq[used[i]];
    a[i] = KeyOf(f, used[i]);
    top |= std::min(f, kMaxKeyFreq);
  }
  SortKeys(a, b, m, top, keys);
  LengthsOfSorted(keys, m, n, limit, lengths);
}

void CanonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
  int count[kMaxLimit + 1] = {0};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  count[0] = 0;
  int next[kMaxLimit + 2] = {0};
  for (int len = 1; len <= kMaxLimit; ++len) next[len + 1] = (next[len] + count[len]) << 1;
  for (int i = 0; i < n; ++i) {
    int len = lengths[i];
    if (len == 0) {
      codes[i] = 0;
      continue;
    }
    unsigned code = static_cast<unsigned>(next[len]++), rev = 0;
    for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
    codes[i] = static_cast<std::uint16_t>(rev);
  }
}

}  // namespace flate
