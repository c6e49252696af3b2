#include "platform/archive/zopfli_blocks.h"

extern "C" {
#include <zopfli/deflate.h>
#include <zopfli/hash.h>
#include <zopfli/katajainen.h>
#include <zopfli/lz77.h>
#include <zopfli/squeeze.h>
#include <zopfli/util.h>
#include <zopfli/zopfli.h>
}

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace archive {
namespace {

constexpr int kMaxBlocks = 15;  // as zopfli's own default
constexpr std::size_t kMinBlock = 10;  // LZ77 symbols

// Bits to send code lengths `lengths` (litlen then dist) with the run-length
// codes 16, 17 and 18, and the code-length code itself.
double TreeBits(const unsigned* ll, int hlit, const unsigned* d, int hdist) {
  std::vector<unsigned> all(ll, ll + hlit);
  all.insert(all.end(), d, d + hdist);
  std::size_t counts[19] = {0};
  double extra = 0;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t run = 1;
    while (i + run < all.size() && all[i + run] == all[i]) ++run;
    std::size_t left = run;
    if (all[i] == 0) {
      while (left >= 11) { std::size_t n = std::min<std::size_t>(left, 138); ++counts[18]; extra += 7; left -= n; }
      if (left >= 3) { ++counts[17]; extra += 3; left = 0; }
    } else {
      ++counts[all[i]];
      --left;
      while (left >= 3) { std::size_t n = std::min<std::size_t>(left, 6); ++counts[16]; extra += 2; left -= n; }
    }
    counts[all[i]] += left;
    i += run;
  }
  unsigned cl[19];
  ZopfliLengthLimitedCodeLengths(counts, 19, 7, cl);
  static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int hclen = 19;
  while (hclen > 4 && cl[kOrder[hclen - 1]] == 0) --hclen;
  double bits = 14 + 3.0 * hclen + extra;
  for (int i = 0; i < 19; ++i) bits += static_cast<double>(counts[i]) * cl[i];
  return bits;
}

// An estimate of the bits a block of store[ls, le) takes: the cheaper of a
// dynamic block and stored blocks.
double BlockBits(const ZopfliLZ77Store* store, std::size_t ls, std::size_t le) {
  std::size_t llc[ZOPFLI_NUM_LL] = {0}, dc[ZOPFLI_NUM_D] = {0};
  ZopfliLZ77GetHistogram(store, ls, le, llc, dc);
  llc[256] = 1;
  unsigned ll[ZOPFLI_NUM_LL], d[ZOPFLI_NUM_D];
  ZopfliLengthLimitedCodeLengths(llc, ZOPFLI_NUM_LL, 15, ll);
  ZopfliLengthLimitedCodeLengths(dc, ZOPFLI_NUM_D, 15, d);
  double bits = 3;
  for (int i = 0; i < ZOPFLI_NUM_LL; ++i) {
    int extra = i >= 265 && i < 285 ? (i - 261) / 4 : 0;
    bits += static_cast<double>(llc[i]) * (ll[i] + extra);
  }
  for (int i = 0; i < ZOPFLI_NUM_D; ++i) {
    int extra = i >= 4 ? (i - 2) / 2 : 0;
    bits += static_cast<double>(dc[i]) * (d[i] + extra);
  }
  int hlit = 286, hdist = 30;
  while (hlit > 257 && ll[hlit - 1] == 0) --hlit;
  while (hdist > 1 && d[hdist - 1] == 0) --hdist;
  bits += TreeBits(ll, hlit, d, hdist);
  double bytes = static_cast<double>(ZopfliLZ77GetByteRange(store, ls, le));
  double stored = bytes * 8 + 40 * (1 + bytes / 65535);
  return std::min(bits, stored);
}

double SplitBits(const ZopfliLZ77Store* store, std::size_t ls, std::size_t p, std::size_t le) {
  return BlockBits(store, ls, p) + BlockBits(store, p, le);
}

double Exact(const ZopfliLZ77Store* store, std::size_t ls, std::size_t le) {
  return ZopfliCalculateBlockSizeAutoType(store, ls, le);
}

// The split point of [ls, le): a coarse scan priced cheaply, then the
// neighbourhood of the best point priced exactly, narrowing by halves.
std::size_t BestSplit(const ZopfliLZ77Store* store, std::size_t ls, std::size_t le, double* bits) {
  std::size_t step = std::max<std::size_t>(1, (le - ls) / 48);
  std::size_t best = ls + 1;
  double cheap = SplitBits(store, ls, best, le);
  for (std::size_t p = ls + step; p < le; p += step) {
    double b = SplitBits(store, ls, p, le);
    if (b < cheap) cheap = b, best = p;
  }
  *bits = Exact(store, ls, best) + Exact(store, best, le);
  while (step > 1) {
    std::size_t from = best > ls + step ? best - step : ls + 1;
    std::size_t to = std::min(le - 1, best + step);
    step = std::max<std::size_t>(1, step / 2);
    for (std::size_t p = from; p <= to; p += step) {
      double b = Exact(store, ls, p) + Exact(store, p, le);
      if (b < *bits) *bits = b, best = p;
    }
  }
  return best;
}

// LZ77 indexes where blocks start, after the first; zopfli's order of work:
// split the largest unfinished block until none gains or enough are made.
std::vector<std::size_t> Splits(const ZopfliLZ77Store* store) {
  std::vector<std::size_t> splits;
  std::vector<bool> done;  // per block, in order
  done.push_back(false);
  while (splits.size() + 1 < kMaxBlocks) {
    std::size_t pick = done.size(), longest = 0;
    for (std::size_t b = 0; b < done.size(); ++b) {
      std::size_t ls = b == 0 ? 0 : splits[b - 1], le = b == splits.size() ? store->size : splits[b];
      if (!done[b] && le - ls > longest && le - ls >= kMinBlock) pick = b, longest = le - ls;
    }
    if (pick == done.size()) break;
    std::size_t ls = pick == 0 ? 0 : splits[pick - 1], le = pick == splits.size() ? store->size : splits[pick];
    double split_bits;
    std::size_t p = BestSplit(store, ls, le, &split_bits);
    if (split_bits >= Exact(store, ls, le)) {
      done[pick] = true;
      continue;
    }
    splits.insert(splits.begin() + static_cast<std::ptrdiff_t>(pick), p);
    done.insert(done.begin() + static_cast<std::ptrdiff_t>(pick), false);
  }
  return splits;
}

// The parse a split search runs on: zopfli's greedy one (as its own
// splitter) or one optimal pass. Neither wins everywhere.
enum class Parse { kGreedy, kOptimal };

// A parse of the part and the byte positions where its blocks end (the last
// is the part's end).
struct Parsed {
  ZopfliLZ77Store store;
  std::vector<std::size_t> ends;
};

void ParseAndSplit(const ZopfliOptions* options, const unsigned char* data, std::size_t history,
                   std::size_t size, Parse parse, Parsed* out) {
  bool greedy = parse == Parse::kGreedy;
  ZopfliBlockState state;
  ZopfliInitBlockState(options, history, size, greedy ? 0 : 1, &state);
  ZopfliHash hash;
  ZopfliAllocHash(ZOPFLI_WINDOW_SIZE, &hash);
  ZopfliInitLZ77Store(data, &out->store);
  if (greedy)
    ZopfliLZ77Greedy(&state, data, history, size, &out->store, &hash);
  else
    ZopfliLZ77Optimal(&state, data, history, size, 1, &out->store);
  for (std::size_t s : Splits(&out->store)) out->ends.push_back(out->store.pos[s]);
  out->ends.push_back(size);
  ZopfliCleanHash(&hash);
  ZopfliCleanBlockState(&state);
}

// The estimated size of `store` cut at byte positions `ends`.
double PricedAt(const ZopfliLZ77Store* store, const std::vector<std::size_t>& ends) {
  double bits = 0;
  std::size_t ls = 0;
  for (std::size_t end : ends) {
    std::size_t le = ls;
    while (le < store->size && store->pos[le] < end) ++le;
    if (le > ls) bits += Exact(store, ls, le);
    ls = le;
  }
  return bits;
}

BitStream Encode(const ZopfliOptions* options, const unsigned char* data, std::size_t history,
                 std::size_t size, bool last, const std::vector<std::size_t>& ends) {
  unsigned char bp = 0;
  unsigned char* out = nullptr;
  std::size_t outsize = 0;
  std::size_t start = history;
  for (std::size_t end : ends) {
    ZopfliDeflatePart(options, 2, last && end == size ? 1 : 0, data, start, end, &bp, &out, &outsize);
    start = end;
  }
  BitStream s;
  s.bytes.assign(out, out + outsize);
  std::free(out);
  s.bits = static_cast<std::uint64_t>(outsize) * 8 - (bp ? 8 - bp : 0);
  return s;
}

}  // namespace

BitStream ZopfliInOwnBlocks(const unsigned char* data, std::size_t history, std::size_t size,
                            bool last, int iterations) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  options.blocksplitting = 0;
  Parsed g, o;
  ParseAndSplit(&options, data, history, size, Parse::kGreedy, &g);
  ParseAndSplit(&options, data, history, size, Parse::kOptimal, &o);
  // Both cuts priced on the better parse: encoding only the cheaper one
  // halves the passes and rarely picks the larger result.
  const std::vector<std::size_t>& ends =
      PricedAt(&o.store, g.ends) < PricedAt(&o.store, o.ends) ? g.ends : o.ends;
  BitStream s = Encode(&options, data, history, size, last, ends);
  ZopfliCleanLZ77Store(&g.store);
  ZopfliCleanLZ77Store(&o.store);
  return s;
}

}  // namespace archive
