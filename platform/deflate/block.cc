#include "platform/deflate/block.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/deflate/huffman.h"
#include "platform/deflate/price_floor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace flate {
namespace {

// The header's fields: the counts of litlen, distance and code-length
// lengths it sends (at least 257, 1 and 4 of them), then the code-length
// code's lengths in 3 bits each, in the order below.
constexpr int kHlitBits = 5, kHdistBits = 5, kHclenBits = 4, kClLengthBits = 3;
constexpr int kMinHlit = kEndOfBlock + 1, kMinHdist = 1, kMinHclen = 4;
constexpr int kNumCl = 19;
constexpr int kMaxClLength = 7;  // what 3 bits can say
constexpr int kClOrder[kNumCl] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The block types, as the 2 bits after the final flag say them.
constexpr std::uint32_t kStoredType = 0, kFixedType = 1, kDynamicType = 2;

// Which of the repeat codes a header uses, as a set of flags; a header is
// priced under each of the eight sets (or just one).
constexpr int kUse16 = 1, kUse17 = 2, kUse18 = 4;
constexpr int kAllRepeatCodes = kUse16 | kUse17 | kUse18;
constexpr int kRepeatChoices = kAllRepeatCodes + 1;
constexpr int kEveryChoice = -1;

// A repeat code: its symbol and the run lengths it sends.
struct RepeatCode {
  int sym, min, max;
};
constexpr RepeatCode kRepeatLast{16, 3, 6};   // the length before, again
constexpr RepeatCode kShortZeros{17, 3, 10};  // zeros
constexpr RepeatCode kLongZeros{18, 11, 138};

// Stored blocks: at most 65,535 bytes, after the block's header, at most 7
// bits of padding and the length with its complement.
constexpr std::size_t kMaxStoredBytes = 65535;
constexpr std::uint64_t kStoredOverheadBits = kBlockHeaderBits + 7 + 32;

constexpr int kNumFixedLitLen = 288, kNumFixedDist = 32;  // two of each never used
struct FixedLengths {
  std::uint8_t ll[kNumFixedLitLen];
  std::uint8_t d[kNumFixedDist];
  constexpr FixedLengths() : ll(), d() {
    for (int i = 0; i < kNumFixedLitLen; ++i)
      ll[i] = static_cast<std::uint8_t>(i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8);
    for (int i = 0; i < kNumFixedDist; ++i) d[i] = kFixedDistLength;
  }
};
constexpr FixedLengths kFixed;

// The code-length sequence as the header's symbols: a code-length symbol
// (0-18) and the value of its extra bits.
struct RleItem {
  std::uint8_t sym;
  std::uint8_t extra;
};

// The code-length sequence as runs of one value: what the repeat codes work
// on, found once for all eight choices of them.
struct Run {
  std::uint8_t value;
  std::uint16_t length;
};

// Bit k set where seq[at + k] differs from the length before it, for k in
// [0, 16): where a run ends.
std::uint32_t ChangeMask16(const std::uint8_t* seq, int at) {
#if defined(__SSE2__)
  __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + at));
  __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + at - 1));
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(cur, before))) & 0xffffu;
#else
  std::uint32_t change = 0;
  for (int k = 0; k < 16; ++k)
    change |= static_cast<std::uint32_t>(seq[at + k] != seq[at + k - 1]) << k;
  return change;
#endif
}

// Calls f(run) for each run of seq[0, n), in order. Where the runs end is
// found as a mask, 64 lengths a step, then taken bit by bit: a branch per
// length was mispredicted wherever runs are short.
template <class F>
void ForEachRun(const std::uint8_t* seq, int n, F&& f) {
  int start = 0;
  auto end_run = [&](int at) {
    f(Run{seq[start], static_cast<std::uint16_t>(at - start)});
    start = at;
  };
  int i = 1;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t change = 0;
    for (int c = 0; c < 64; c += 16) change |= std::uint64_t{ChangeMask16(seq, i + c)} << c;
    for (; change != 0; change &= change - 1) end_run(i + std::countr_zero(change));
  }
  for (; i + 16 <= n; i += 16)
    for (std::uint32_t change = ChangeMask16(seq, i); change != 0; change &= change - 1)
      end_run(i + std::countr_zero(change));
  if (i < n && n > 16) {
    // The last few lengths as the top of the sixteen that end the sequence.
    for (std::uint32_t change = ChangeMask16(seq, n - 16) >> (16 - (n - i)); change != 0;
         change &= change - 1)
      end_run(i + std::countr_zero(change));
    i = n;
  }
  for (; i < n; ++i)
    if (seq[i] != seq[i - 1]) end_run(i);
  if (n > 0) end_run(n);
}

// As much of `run` as `code` sends, longest first, each given as
// emit(sym, extra, 1); returns what is left.
template <class Emit>
int EmitRepeats(RepeatCode code, int run, Emit& emit) {
  while (run >= code.min) {
    int c = std::min(run, code.max);
    emit(code.sym, c - code.min, 1);
    run -= c;
  }
  return run;
}

// The header's symbols for one run under the repeat codes `flags`, each
// given as emit(sym, extra, times). A run of a used length is sent once
// and then repeated.
template <class Emit>
void EmitRun(Run r, int flags, Emit&& emit) {
  int v = r.value, run = r.length;
  if (v == 0 && (flags & (kUse17 | kUse18))) {
    if (flags & kUse18) run = EmitRepeats(kLongZeros, run, emit);
    if (flags & kUse17) run = EmitRepeats(kShortZeros, run, emit);
  } else if (v != 0 && (flags & kUse16) && run >= 1 + kRepeatLast.min) {
    emit(v, 0, 1);
    run = EmitRepeats(kRepeatLast, run - 1, emit);
  }
  if (run > 0) emit(v, 0, run);
}

constexpr int ClExtra(int sym) { return sym == 16 ? 2 : sym == 17 ? 3 : sym == 18 ? 7 : 0; }

// The code-length code for header symbol counts `freq`: its lengths, how
// many of them the header sends, and the header's bits.
struct ClCode {
  std::uint8_t len[kNumCl];
  int hclen = kMinHclen;
  std::uint64_t bits = 0;
};

void BuildClCode(const std::uint32_t* freq, ClCode* c) {
  CodeLengths(freq, kNumCl, kMaxClLength, c->len);
  c->hclen = kNumCl;
  while (c->hclen > kMinHclen && c->len[kClOrder[c->hclen - 1]] == 0) --c->hclen;
  std::uint64_t bits =
      kHlitBits + kHdistBits + kHclenBits + kClLengthBits * static_cast<std::uint64_t>(c->hclen);
  // The repeat codes' extra bits apart: the lengths' sum has no branch.
  for (int s = kRepeatLast.sym; s < kNumCl; ++s)
    bits += static_cast<std::uint64_t>(freq[s]) * static_cast<unsigned>(ClExtra(s));
  for (int s = 0; s < kNumCl; ++s) bits += static_cast<std::uint64_t>(freq[s]) * c->len[s];
  c->bits = bits;
}

struct HeaderPlan {
  RleItem items[kNumLitLen + kNumDist];
  int count = 0;
  ClCode cl;
};

// What the header of `seq` sends under the repeat codes `flags`.
void PlanHeader(const std::uint8_t* seq, int n, int flags, HeaderPlan* p) {
  p->count = 0;
  std::uint32_t freq[kNumCl] = {0};
  ForEachRun(seq, n, [&](Run r) {
    EmitRun(r, flags, [&](int sym, int extra, int times) {
      freq[sym] += static_cast<std::uint32_t>(times);
      while (times-- > 0)
        p->items[p->count++] = {static_cast<std::uint8_t>(sym), static_cast<std::uint8_t>(extra)};
    });
  });
  BuildClCode(freq, &p->cl);
}

// What EmitRun sends for one run, by its length: for zeros under each use
// of the codes 17 and 18 (indexed by flags >> 1), the zeros, 17s and 18s; for
// a used length under 16, the length itself and the 16s. Built from EmitRun,
// so that the counts below are the ones PlanHeader writes.
struct RepeatTables {
  static constexpr int kMaxRun = kNumLitLen + kNumDist;
  static constexpr int kZeroUses = 4;
  struct Zeros {
    std::uint16_t zeros, short_runs, long_runs;
  };
  struct Used {
    std::uint16_t sent, repeats;
  };
  Zeros zeros[kZeroUses][kMaxRun + 1] = {};
  Used used[kMaxRun + 1] = {};

  RepeatTables() {
    for (int len = 1; len <= kMaxRun; ++len) {
      for (int use = 0; use < kZeroUses; ++use) {
        Zeros& z = zeros[use][len];
        EmitRun({0, static_cast<std::uint16_t>(len)}, use << 1, [&](int sym, int, int times) {
          auto n = static_cast<std::uint16_t>(times);
          (sym == kShortZeros.sym  ? z.short_runs
           : sym == kLongZeros.sym ? z.long_runs
                                   : z.zeros) += n;
        });
      }
      Used& u = used[len];
      EmitRun({1, static_cast<std::uint16_t>(len)}, kUse16, [&](int sym, int, int times) {
        (sym == kRepeatLast.sym ? u.repeats : u.sent) += static_cast<std::uint16_t>(times);
      });
    }
  }
};

// The header's symbol counts of a code-length sequence under any choice of
// repeat codes, summed once over its runs: pricing eight choices run by run
// took a branch on each run's value eight times, and mispredicted it.
class RepeatCounts {
 public:
  RepeatCounts(const std::uint8_t* seq, int n) {
    ForEachRun(seq, n, [&](Run r) {
      int v = r.value, len = r.length;
      // Zero runs' sums here are not used: their runs are kept instead.
      plain_[v] += static_cast<std::uint32_t>(len);
      with16_[v] += tables_.used[len].sent;
      repeats_ += tables_.used[len].repeats * static_cast<std::uint32_t>(v != 0);
      zero_runs_[zeros_] = static_cast<std::uint16_t>(len);
      zeros_ += v == 0;
    });
  }

  /// The header's symbol counts under the repeat codes `flags`.
  void Counts(int flags, std::uint32_t* count) {
    bool use16 = (flags & kUse16) != 0;
    std::memcpy(count + 1, (use16 ? with16_ : plain_) + 1,
                sizeof(std::uint32_t) * (kRepeatLast.sym - 1));
    count[kRepeatLast.sym] = use16 ? repeats_ : 0;
    const std::uint32_t* z = Zeros(flags >> 1);
    count[0] = z[0];
    count[kShortZeros.sym] = z[1];
    count[kLongZeros.sym] = z[2];
  }

 private:
  // The zeros, 17s and 18s of the zero runs under one use of 17 and 18,
  // summed when first asked for.
  const std::uint32_t* Zeros(int use) {
    std::uint32_t* z = zero_[use];
    if (!summed_[use]) {
      for (int i = 0; i < zeros_; ++i) {
        const RepeatTables::Zeros& t = tables_.zeros[use][zero_runs_[i]];
        z[0] += t.zeros;
        z[1] += t.short_runs;
        z[2] += t.long_runs;
      }
      summed_[use] = true;
    }
    return z;
  }

  static const RepeatTables tables_;
  std::uint32_t plain_[kRepeatLast.sym] = {}, with16_[kRepeatLast.sym] = {};
  std::uint32_t repeats_ = 0;
  std::uint16_t zero_runs_[kNumLitLen + kNumDist];
  int zeros_ = 0;
  std::uint32_t zero_[RepeatTables::kZeroUses][3] = {};
  bool summed_[RepeatTables::kZeroUses] = {};
};

const RepeatTables RepeatCounts::tables_;

// At most the header bits BuildClCode gives for symbol counts `freq`: a
// bit each and their extra bits, two bits for all but the most frequent
// where three or more are used (a complete code gives one bit to one at
// most), the code-length code's lengths up to the last used symbol's.
std::uint64_t ClCodeFloor(const std::uint32_t* freq) {
  int hclen = kMinHclen, used = 0;
  std::uint64_t total = 0, most = 0, extra = 0;
  for (int i = 0; i < kNumCl; ++i) {
    std::uint64_t f = freq[kClOrder[i]];
    if (f == 0) continue;
    hclen = std::max(hclen, i + 1);
    ++used;
    total += f;
    most = std::max(most, f);
    extra += f * static_cast<unsigned>(ClExtra(kClOrder[i]));
  }
  return kHlitBits + kHdistBits + kHclenBits + kClLengthBits * static_cast<std::uint64_t>(hclen) +
         (used >= 3 ? 2 * total - most : total) + extra;
}

// The header bits of `seq` under the cheapest choice of repeat codes among
// `flags` (all eight when kEveryChoice), the first of equals; sets *chosen.
// Choices that give the same symbol counts cost the same: each is priced
// once. Of all eight, the one with every repeat code goes first: it is the
// cheapest or near it mostly, and a choice whose floor is above the best
// so far needs no code-length code.
std::uint64_t CheapestHeader(const std::uint8_t* seq, int n, int flags, int* chosen) {
  RepeatCounts counts(seq, n);
  int order[kRepeatChoices] = {kAllRepeatCodes, 0, 1, 2, 3, 4, 5, 6};
  int choices = kRepeatChoices;
  if (flags != kEveryChoice) order[0] = flags, choices = 1;
  std::uint32_t freq[kRepeatChoices][kNumCl];
  std::uint64_t bits_of[kRepeatChoices];  // ~0 where not priced: it cannot win
  std::uint64_t best = ~0ull;
  for (int t = 0; t < choices; ++t) {
    int f = order[t];
    std::uint32_t* count = freq[t];
    counts.Counts(f, count);
    std::uint64_t bits = 0;
    int same = 0;
    while (same < t && std::memcmp(freq[same], count, sizeof freq[0]) != 0) ++same;
    if (same < t) {
      bits = bits_of[same];
    } else if (std::uint64_t floor = t > 0 ? ClCodeFloor(count) : 0;
               floor > best || (floor == best && f > *chosen)) {
      bits = ~0ull;
    } else {
      ClCode cl;
      BuildClCode(count, &cl);
      bits = cl.bits;
    }
    bits_of[t] = bits;
    if (bits < best || (bits == best && f < *chosen)) best = bits, *chosen = f;
  }
  return best;
}

// The litlen and distance lengths as one sequence, as the header sends them.
int Sequence(const DynamicCode& c, std::uint8_t* seq) {
  std::memcpy(seq, c.ll_len, static_cast<std::size_t>(c.hlit));
  std::memcpy(seq + c.hlit, c.d_len, static_cast<std::size_t>(c.hdist));
  return c.hlit + c.hdist;
}

constexpr struct LitLenExtra {
  std::uint8_t bits[kNumLitLen];
  constexpr LitLenExtra() : bits() {
    for (int i = 265; i < 285; ++i) bits[i] = static_cast<std::uint8_t>((i - 261) / 4);
  }
} kLitLenExtra;

// Bits of the symbols of `h` and one end of block under lengths ll and d.
std::uint64_t DataBits(const Histogram& h, const std::uint8_t* ll, const std::uint8_t* d) {
  // The end of block counted once, whatever `h` says of it.
  std::uint64_t bits = ll[kEndOfBlock] * (1 - static_cast<std::uint64_t>(h.ll[kEndOfBlock]));
  ForEachUsed(h.ll, kNumLitLen, [&](int i) {
    bits += static_cast<std::uint64_t>(h.ll[i]) * (ll[i] + kLitLenExtra.bits[i]);
  });
  ForEachUsed(h.d, kNumDist, [&](int i) {
    bits += static_cast<std::uint64_t>(h.d[i]) * (d[i] + static_cast<unsigned>(DistExtra(i)));
  });
  return bits;
}

// The used symbols of a block, in symbol order, with their counts (the end
// of block once), and the extra bits they send under any code: pricing a
// small block under several codes goes over its few dozen symbols, not
// over the whole alphabets each time.
struct UsedSymbols {
  std::uint16_t ll[kNumLitLen], d[kNumDist];
  std::uint32_t ll_count[kNumLitLen], d_count[kNumDist];
  int ll_used = 0, d_used = 0;
  std::uint64_t extra_bits = 0;

  /// Of ll[] (its end of block counted once) and d[].
  UsedSymbols(const std::uint32_t* ll_counts, const std::uint32_t* d_counts) {
    ForEachUsed(ll_counts, kNumLitLen, [&](int i) {
      ll[ll_used] = static_cast<std::uint16_t>(i);
      ll_count[ll_used++] = ll_counts[i];
      extra_bits += static_cast<std::uint64_t>(ll_counts[i]) * kLitLenExtra.bits[i];
    });
    ForEachUsed(d_counts, kNumDist, [&](int i) {
      d[d_used] = static_cast<std::uint16_t>(i);
      d_count[d_used++] = d_counts[i];
      extra_bits += static_cast<std::uint64_t>(d_counts[i]) * static_cast<unsigned>(DistExtra(i));
    });
  }
  /// DataBits under lengths ll_len and d_len.
  std::uint64_t DataBits(const std::uint8_t* ll_len, const std::uint8_t* d_len) const {
    std::uint64_t bits = extra_bits;
    for (int k = 0; k < ll_used; ++k)
      bits += static_cast<std::uint64_t>(ll_count[k]) * ll_len[ll[k]];
    for (int k = 0; k < d_used; ++k) bits += static_cast<std::uint64_t>(d_count[k]) * d_len[d[k]];
    return bits;
  }
};

void PutSymbols(const Symbol* s, std::size_t n, const std::uint8_t* ll_len,
                const std::uint16_t* ll_code, const std::uint8_t* d_len,
                const std::uint16_t* d_code, BitWriter* w) {
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i].dist == 0) {
      w->Put(ll_code[s[i].litlen], ll_len[s[i].litlen]);
      continue;
    }
    // Each code with its extra bits in one put: at most 15 + 5 and 15 + 13 bits.
    int len = s[i].litlen, ls = LenSymbol(len);
    auto len_extra = static_cast<std::uint32_t>(
        len - kTables.len_base[static_cast<std::size_t>(ls - kFirstLenSymbol)]);
    w->Put(ll_code[ls] | len_extra << ll_len[ls], ll_len[ls] + LenExtra(len));
    int ds = DistSymbol(s[i].dist);
    auto dist_extra =
        static_cast<std::uint32_t>(s[i].dist - kTables.dist_base[static_cast<std::size_t>(ds)]);
    w->Put(d_code[ds] | dist_extra << d_len[ds], d_len[ds] + DistExtra(ds));
  }
  w->Put(ll_code[kEndOfBlock], ll_len[kEndOfBlock]);
}

// Counts evened out over stretches of similar ones, unused symbols among
// them, so that their code lengths come out equal and the header sends them
// as runs: on small blocks the header is a large share (a third less header
// on class files), and this often wins more there than the lengths lose on
// the data. Used symbols stay used; existing runs stay. One set of counts is
// evened out under several tolerances: what stays is found once. The
// heuristic and its thresholds are zopfli's (its counts optimised for
// run-length coding); the tolerance relative to the mean is ours.
//
// Runs of equal counts the header sends as repeats already, left as they
// are: unused symbols from five on (one 17 or 18), used ones from seven
// (a length and at least one 16, with room to spare).
constexpr int kUnusedRunStays = 5;
constexpr int kUsedRunStays = 7;
// Fewer counts than this are not evened out: too few for a repeat code.
constexpr int kMinStretch = 4;
// How far a count may be from its stretch's mean, absolute (zopfli's 4, and
// a looser 8), or kQuarterOfMean: each wins on other data, so the code is
// built under each and the smallest kept.
constexpr int kQuarterOfMean = 0;
constexpr int kTolerances[] = {kQuarterOfMean, 4, 8};
// The split search's estimate evens out under one of them only.
constexpr int kEstimateTolerance = 4;

class RunSmoother {
 public:
  /// Of in[0, n), whose used symbols are used[0, m), ascending.
  RunSmoother(const std::uint32_t* in, int n, const std::uint16_t* used, int m) : in_(in), n_(n) {
    // The runs of unused symbols are the gaps between the used ones; a run
    // of equal counts is used symbols next to each other.
    int i = 0;
    for (int j = 0; j < m;) {
      if (used[j] > i) {
        int run = used[j] - i;
        // A run that stays as one; the others one by one, written as many
        // as such a run may have.
        if (run >= kUnusedRunStays) {
          runs_[count_++] = {i, run, true};
        } else {
          for (int k = 0; k < kUnusedRunStays - 1; ++k) runs_[count_ + k] = {i + k, 1, false};
          count_ += run;
        }
        i += run;
        continue;
      }
      int run = 1;
      while (j + run < m && used[j + run] == i + run && in[i + run] == in[i]) ++run;
      if (run >= kUsedRunStays) {
        runs_[count_++] = {i, run, true};
      } else {
        for (int k = 0; k < run; ++k) runs_[count_++] = {i + k, 1, false};
      }
      i += run;
      j += run;
    }
  }

  /// `tolerance`: how far a count may be from the stretch's mean, absolute,
  /// or kQuarterOfMean.
  void Smooth(int tolerance, std::uint32_t* out) const {
    std::memcpy(out, in_, sizeof(std::uint32_t) * static_cast<std::size_t>(n_));
    Stretches(tolerance, [&](int start, int end, std::uint32_t avg) {
      if (avg != 0)
        for (int k = start; k < end; ++k) out[k] = avg;
    });
  }

  /// Smooth, and used[0, *m) the used symbols of out[], ascending: what the
  /// code of out[] is built from. Returns whether out[] differs from in[].
  bool SmoothUsed(int tolerance, std::uint32_t* out, std::uint16_t* used, int* m) const {
    std::memcpy(out, in_, sizeof(std::uint32_t) * static_cast<std::size_t>(n_));
    bool changed = false;
    int k_used = 0;
    Stretches(tolerance, [&](int start, int end, std::uint32_t avg) {
      for (int k = start; k < end; ++k) {
        if (avg != 0) {
          changed |= out[k] != avg;
          out[k] = avg;
        }
        used[k_used] = static_cast<std::uint16_t>(k);
        k_used += out[k] != 0;
      }
    });
    *m = k_used;
    return changed;
  }

 private:
  // Calls range(start, end, avg) for the stretches and the used runs that
  // stay, in order: avg is the count a stretch is evened out to, or 0
  // where the counts stay as they are. Unused runs that stay are left out.
  template <class Range>
  void Stretches(int tolerance, Range&& range) const {
    int start = 0;
    std::uint64_t sum = 0;
    auto flush = [&](int end) {
      int len = end - start;
      std::uint32_t avg = 0;
      if (len >= kMinStretch && sum > 0)
        avg = static_cast<std::uint32_t>(std::max<std::uint64_t>(
            1, (sum + static_cast<std::uint64_t>(len) / 2) / static_cast<std::uint64_t>(len)));
      range(start, end, avg);
    };
    for (int r = 0; r < count_; ++r) {
      int i = runs_[r].at;
      if (runs_[r].stays) {
        flush(i);
        start = i + runs_[r].length;
        if (in_[i] != 0) range(i, start, 0);
        sum = 0;
        continue;
      }
      if (i == start || NearMean(sum, static_cast<std::uint64_t>(i - start), in_[i], tolerance)) {
        sum += in_[i];
        continue;
      }
      flush(i);
      start = i;
      sum = in_[i];
    }
    flush(count_ > 0 ? runs_[count_ - 1].at + runs_[count_ - 1].length : 0);
  }

  // Whether count v is near the rounded mean (sum + len / 2) / len of a
  // stretch of `len` counts, as bounds on the mean: a division per count
  // was a third of the time here.
  static bool NearMean(std::uint64_t sum, std::uint64_t len, std::uint64_t v, int tolerance) {
    std::uint64_t x = sum + len / 2;
    std::uint64_t lo, hi;  // the mean is close when lo <= mean < hi
    if (tolerance != kQuarterOfMean) {
      std::uint64_t t = static_cast<std::uint64_t>(tolerance);
      lo = std::max(v + 1, t) - t;  // v - t + 1, or 0 below t: no branch
      hi = v + t;
    } else {
      lo = 4 * v / 5;  // |v - mean| * 4 <= mean + 4
      hi = (4 * v + 4) / 3 + 1;
    }
    return (x >= lo * len) & (x < hi * len);  // both tested: no branch
  }

  struct Stretch {
    int at, length;
    bool stays;
  };
  const std::uint32_t* in_;
  int n_, count_ = 0;
  Stretch runs_[kNumLitLen + kUnusedRunStays - 1];
};

}  // namespace

void Histogram::Add(Symbol s, int sign) {
  std::uint32_t u = static_cast<std::uint32_t>(sign);
  if (s.dist == 0) {
    ll[s.litlen] += u;
    bytes += u;
  } else {
    ll[LenSymbol(s.litlen)] += u;
    d[DistSymbol(s.dist)] += u;
    bytes += u * s.litlen;
  }
}

bool Histogram::operator==(const Histogram& o) const {
  return bytes == o.bytes && std::memcmp(ll, o.ll, sizeof ll) == 0 &&
         std::memcmp(d, o.d, sizeof d) == 0;
}

void Histogram::Add(const Symbol* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) Add(s[i]);
}

bool SameLengths(const DynamicCode& a, const DynamicCode& b) {
  return std::memcmp(a.ll_len, b.ll_len, sizeof a.ll_len) == 0 &&
         std::memcmp(a.d_len, b.d_len, sizeof a.d_len) == 0;
}

namespace {

// Bit k set where len[k] != 0, for k in [0, 16).
std::uint32_t CodedMask16(const std::uint8_t* len) {
#if defined(__SSE2__)
  __m128i zero =
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(len)), _mm_setzero_si128());
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(zero)) & 0xffffu;
#else
  std::uint32_t coded = 0;
  for (int k = 0; k < 16; ++k) coded |= static_cast<std::uint32_t>(len[k] != 0) << k;
  return coded;
#endif
}

// How many of len[0, n) the header sends: up to the last length that is
// not zero, `least` at the least. Sixteen at a time from the end, where
// mostly zeros are. REQUIRES: n >= 16.
int SentLengths(const std::uint8_t* len, int n, int least) {
  for (int end = n; end > least;) {
    // What lies past `end` is zero: a block read again below it adds nothing.
    int from = std::max(end - 16, 0);
    if (std::uint32_t coded = CodedMask16(len + from); coded != 0)
      return std::max(least, from + static_cast<int>(std::bit_width(coded)));
    end = from;
  }
  return least;
}

// The code lengths for counts ll, with the header's hlit.
void LitLenLengths(const std::uint32_t* ll, DynamicCode* c) {
  CodeLengths(ll, kNumLitLen, kMaxCodeLength, c->ll_len);
  c->hlit = SentLengths(c->ll_len, kNumLitLen, kMinHlit);
}

// LitLenLengths from ll's used symbols used[0, m), ascending.
void LitLenLengthsOfUsed(const std::uint32_t* ll, const std::uint16_t* used, int m,
                         DynamicCode* c) {
  CodeLengthsOfUsed(ll, used, m, kNumLitLen, kMaxCodeLength, c->ll_len);
  c->hlit = SentLengths(c->ll_len, kNumLitLen, kMinHlit);
}

// The code lengths for counts d, with the header's hdist.
void DistLengths(const std::uint32_t* d, DynamicCode* c) {
  CodeLengths(d, kNumDist, kMaxCodeLength, c->d_len);
  c->hdist = SentLengths(c->d_len, kNumDist, kMinHdist);
}

void CopyLitLenLengths(const DynamicCode& from, DynamicCode* to) {
  std::memcpy(to->ll_len, from.ll_len, sizeof to->ll_len);
  to->hlit = from.hlit;
}

void CopyDistLengths(const DynamicCode& from, DynamicCode* to) {
  std::memcpy(to->d_len, from.d_len, sizeof to->d_len);
  to->hdist = from.hdist;
}

// Headers priced last on this thread, by the lengths they send and the
// choices of repeat codes tried: the split search's probes move a cut by a
// few symbols, and the code of the larger side often keeps its lengths (a
// fifth of the headers priced on small entries come back).
class HeaderMemo {
 public:
  /// The entry for seq[0, n) under `flags`: `found` where it holds its price.
  struct Entry {
    int n = 0, flags = 0;
    std::uint8_t seq[kNumLitLen + kNumDist];
    std::uint64_t bits = 0;
    int chosen = 0;
  };
  Entry* Find(const std::uint8_t* seq, int n, int flags, bool* found) {
    std::uint64_t key = static_cast<std::uint64_t>(flags + 1) << 32 | static_cast<unsigned>(n);
    auto mix = [&](int at) {
      std::uint64_t eight;
      std::memcpy(&eight, seq + at, sizeof eight);
      key = (key ^ eight) * kGoldenRatio64;
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) mix(i);
    // The last few lengths as the end of the eight that end the sequence
    // (a sequence has 258 at the least).
    if (i < n) mix(n - 8);
    Entry& e = entries_[key >> (64 - kEntryBits)];
    *found =
        e.n == n && e.flags == flags && std::memcmp(e.seq, seq, static_cast<std::size_t>(n)) == 0;
    if (!*found) {
      e.n = n;
      e.flags = flags;
      std::memcpy(e.seq, seq, static_cast<std::size_t>(n));
    }
    return &e;
  }

 private:
  static constexpr std::uint64_t kGoldenRatio64 = 0x9e3779b97f4a7c15ull;  // 2^64 / phi, odd
  static constexpr int kEntryBits = 8;
  Entry entries_[1 << kEntryBits];
};

// The header bits of c's lengths; `header_flags` kEveryChoice tries every
// choice of repeat codes.
void PriceHeader(int header_flags, DynamicCode* c) {
  std::uint8_t seq[kNumLitLen + kNumDist];
  int n = Sequence(*c, seq);
  thread_local HeaderMemo memo;
  bool found;
  HeaderMemo::Entry* e = memo.Find(seq, n, header_flags, &found);
  // Each choice of repeat codes gives another code-length code; the best of
  // all eight is rarely the one that uses them all.
  if (!found) e->bits = CheapestHeader(seq, n, header_flags, &e->chosen);
  c->header_bits = e->bits;
  c->rle_flags = e->chosen;
}

// The header and data bits of c's lengths on the true counts, whose used
// symbols are `used`.
void Price(const UsedSymbols& used, int header_flags, DynamicCode* c) {
  PriceHeader(header_flags, c);
  c->data_bits = used.DataBits(c->ll_len, c->d_len);
}

// The litlen counts of h with the end of block counted once.
void LitLenCounts(const Histogram& h, std::uint32_t* ll) {
  std::memcpy(ll, h.ll, sizeof h.ll);
  ll[kEndOfBlock] = 1;
}

// The first of counts[0, k) equal to counts[k], or -1.
template <std::size_t N>
int FirstSame(const std::uint32_t (*counts)[N], int k) {
  for (int j = 0; j < k; ++j)
    if (std::memcmp(counts[j], counts[k], sizeof counts[0]) == 0) return j;
  return -1;
}

// Candidate k's lengths for counts ll[k] and d[k], copied from an earlier
// candidate of the same counts.
void CandidateLengths(const std::uint32_t (*ll)[kNumLitLen], const std::uint32_t (*d)[kNumDist],
                      int k, DynamicCode* code) {
  int same_ll = FirstSame(ll, k), same_d = FirstSame(d, k);
  if (same_ll >= 0) CopyLitLenLengths(code[same_ll], &code[k]);
  else LitLenLengths(ll[k], &code[k]);
  if (same_d >= 0) CopyDistLengths(code[same_d], &code[k]);
  else DistLengths(d[k], &code[k]);
}

// The first of code[0, k) with the lengths of code[k], or -1.
int FirstSameLengths(const DynamicCode* code, int k) {
  for (int j = 0; j < k; ++j)
    if (SameLengths(code[j], code[k])) return j;
  return -1;
}

// The best dynamic code for h: the true counts, then evened out under each
// tolerance; the smallest code wins, the first of equals. Tolerances often
// even out to the same counts or the same lengths: those are priced once.
void BuildAnew(const Histogram& h, DynamicCode* c) {
  constexpr int kCandidates = 1 + static_cast<int>(std::size(kTolerances));
  std::uint32_t ll[kCandidates][kNumLitLen], d[kCandidates][kNumDist];
  DynamicCode code[kCandidates];
  LitLenCounts(h, ll[0]);
  std::memcpy(d[0], h.d, sizeof d[0]);
  UsedSymbols used(ll[0], d[0]);
  RunSmoother ll_runs(ll[0], kNumLitLen, used.ll, used.ll_used),
      d_runs(d[0], kNumDist, used.d, used.d_used);
  int best = 0;
  for (int k = 0; k < kCandidates; ++k) {
    if (k > 0) {
      ll_runs.Smooth(kTolerances[k - 1], ll[k]);
      d_runs.Smooth(kTolerances[k - 1], d[k]);
    }
    CandidateLengths(ll, d, k, code);
    if (int same = FirstSameLengths(code, k); same >= 0) {
      code[k] = code[same];
      continue;
    }
    Price(used, kEveryChoice, &code[k]);
    if (code[k].bits() < code[best].bits()) best = k;
  }
  *c = code[best];
}

// The codes built last on this thread, by histogram: the passes over a
// block, the joining of neighbours and the writer ask for the code of one
// histogram again and again.
class CodeMemo {
 public:
  const DynamicCode* Find(const Histogram& h, std::uint64_t key) const {
    for (const Entry& e : entries_)
      if (e.key == key && std::memcmp(e.ll, h.ll, sizeof e.ll) == 0 &&
          std::memcmp(e.d, h.d, sizeof e.d) == 0)
        return &e.code;
    return nullptr;
  }
  void Keep(const Histogram& h, std::uint64_t key, const DynamicCode& code) {
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    e.key = key;
    std::memcpy(e.ll, h.ll, sizeof e.ll);
    std::memcpy(e.d, h.d, sizeof e.d);
    e.code = code;
  }
  // A hash of the used counts, each beside its symbol (both alphabets'
  // symbols fit in kSymbolBits).
  static std::uint64_t KeyOf(const Histogram& h) {
    std::uint64_t key = 0;
    auto mix = [&](std::uint64_t v) { key = (key ^ v) * kGoldenRatio64; };
    ForEachUsed(h.ll, kNumLitLen, [&](int i) {
      mix(static_cast<std::uint64_t>(h.ll[i]) << kSymbolBits | static_cast<unsigned>(i));
    });
    ForEachUsed(h.d, kNumDist, [&](int i) {
      mix(static_cast<std::uint64_t>(h.d[i]) << kSymbolBits |
          static_cast<unsigned>(kNumLitLen + i));
    });
    return key;
  }

 private:
  static constexpr int kSymbolBits = 9;
  static constexpr std::uint64_t kGoldenRatio64 = 0x9e3779b97f4a7c15ull;  // 2^64 / phi, odd
  // Enough for the blocks a thread has in hand at once: the passes of one,
  // its neighbours at a merge, the two at a seam. A miss only costs a build.
  static constexpr int kEntries = 32;
  struct Entry {
    std::uint64_t key = ~0ull;
    std::uint32_t ll[kNumLitLen] = {};
    std::uint32_t d[kNumDist] = {};
    DynamicCode code;
  };
  Entry entries_[kEntries];
  int next_ = 0;
};

}  // namespace

void BuildDynamic(const Histogram& h, DynamicCode* c) {
  thread_local CodeMemo memo;
  std::uint64_t key = CodeMemo::KeyOf(h);
  if (const DynamicCode* known = memo.Find(h, key)) {
    *c = *known;
    return;
  }
  BuildAnew(h, c);
  memo.Keep(h, key, *c);
}

std::uint64_t DynamicBits(const Histogram& h) {
  DynamicCode c;
  BuildDynamic(h, &c);
  return c.bits();
}

namespace {

// Sides cheaper than this fixed or stored have a dynamic block's floor
// tried before its code: on small entries every side the floor settles is
// below it, and two of three below it are settled.
constexpr std::uint64_t kFloorSettlesBelow = 384;

// EstimateDynamicBits of h, whose litlen counts with the end of block once
// are `ll` and whose used symbols are `used`.
std::uint64_t EstimateDynamic(const Histogram& h, const std::uint32_t* ll,
                              const UsedSymbols& used) {
  // Nearly the best dynamic code: the true counts and the counts evened
  // out under one tolerance, every repeat code in the header.
  DynamicCode c, even;
  LitLenLengthsOfUsed(ll, used.ll, used.ll_used, &c);
  DistLengths(h.d, &c);
  Price(used, kAllRepeatCodes, &c);
  std::uint32_t ll_even[kNumLitLen], d_even[kNumDist];
  std::uint16_t ll_even_used[kNumLitLen];
  int ll_even_count = 0;
  if (!RunSmoother(ll, kNumLitLen, used.ll, used.ll_used)
           .SmoothUsed(kEstimateTolerance, ll_even, ll_even_used, &ll_even_count)) {
    CopyLitLenLengths(c, &even);
  } else {
    LitLenLengthsOfUsed(ll_even, ll_even_used, ll_even_count, &even);
  }
  RunSmoother(h.d, kNumDist, used.d, used.d_used).Smooth(kEstimateTolerance, d_even);
  if (std::memcmp(d_even, h.d, sizeof d_even) == 0)  // few distances: often left as they are
    CopyDistLengths(c, &even);
  else DistLengths(d_even, &even);
  std::uint64_t dynamic = c.bits();
  if (!SameLengths(c, even)) {
    Price(used, kAllRepeatCodes, &even);
    dynamic = std::min(dynamic, even.bits());
  }
  return dynamic;
}

}  // namespace

std::uint64_t EstimateDynamicBits(const Histogram& h) {
  std::uint32_t ll[kNumLitLen];
  LitLenCounts(h, ll);
  return EstimateDynamic(h, ll, UsedSymbols(ll, h.d));
}

std::uint64_t EstimateBits(const Histogram& h) {
  std::uint32_t ll[kNumLitLen];
  LitLenCounts(h, ll);
  UsedSymbols used(ll, h.d);
  std::uint64_t plain =
      std::min(kBlockHeaderBits + used.DataBits(kFixed.ll, kFixed.d), StoredBits(h.bytes));
  // Where even the floor of a dynamic block is no cheaper, it cannot win,
  // and no code is built: half of the sides cheapest fixed on small
  // entries. Above kFloorSettlesBelow the header's slack in the floor
  // outweighs what the fixed code loses: it settles none there.
  if (plain < kFloorSettlesBelow && EstimateBitsFloor(h) >= plain) return plain;
  return std::min(EstimateDynamic(h, ll, used), plain);
}

namespace {

// The least header bits of a run of L lengths under every repeat code, a
// bit for each code-length symbol (a complete code gives none fewer) and
// its extra bits: of L zeros, sent as EmitRun sends them, and of L used
// lengths whatever their values, the cheapest way to cut them into runs of
// one value.
struct HeaderRunFloors {
  static constexpr int kMaxRun = kNumLitLen + kNumDist;
  // The symbols a run of zeros is sent as, by kind: zeros, 17s and 18s.
  static constexpr int kZeroKinds = 3;
  static constexpr int ZeroKind(int sym) {
    return sym == kShortZeros.sym ? 1 : sym == kLongZeros.sym ? 2 : 0;
  }
  std::uint16_t zeros[kMaxRun + 1] = {}, used[kMaxRun + 1] = {};
  std::uint8_t zero_symbols[kMaxRun + 1][kZeroKinds] = {};

  HeaderRunFloors() {
    for (int len = 1; len <= kMaxRun; ++len) {
      auto run = static_cast<std::uint16_t>(len);
      EmitRun({0, run}, kAllRepeatCodes, [&](int sym, int, int times) {
        zeros[len] = static_cast<std::uint16_t>(zeros[len] + times * (1 + ClExtra(sym)));
        zero_symbols[len][ZeroKind(sym)] = static_cast<std::uint8_t>(times);
      });
      int one_value = 0;
      EmitRun({1, run}, kAllRepeatCodes,
              [&](int sym, int, int times) { one_value += times * (1 + ClExtra(sym)); });
      for (int cut = 1; cut < len; ++cut)
        one_value = std::min(one_value, used[cut] + used[len - cut]);
      used[len] = static_cast<std::uint16_t>(one_value);
    }
  }
};

// The least hclen of a header whose lengths include those of a complete
// code over m symbols, indexed by floor(log2 of m's most) and ceil(log2 of
// m's least): such a code has a length of at most the first and one of at
// least the second (one length for all where it can be both), and the
// header sends the code-length code up to the later of them in kClOrder.
struct HclenFloors {
  std::uint8_t of[kMaxCodeLength + 1][kMaxCodeLength + 1] = {};

  HclenFloors() {
    int rank[kNumCl] = {};
    for (int i = 0; i < kNumCl; ++i) rank[kClOrder[i]] = i;
    for (int most = 0; most <= kMaxCodeLength; ++most)
      for (int least = 0; least <= kMaxCodeLength; ++least) {
        int best = kNumCl;
        for (int a = 1; a <= kMaxCodeLength; ++a)
          for (int b = a; b <= kMaxCodeLength; ++b)
            if (a == b ? least <= a && a <= most : a <= most && b >= least)
              best = std::min(best, std::max(rank[a], rank[b]) + 1);
        of[most][least] = static_cast<std::uint8_t>(std::max(kMinHclen, best));
      }
  }
};

// The header of lengths that follow used symbols (run by run) under any
// evening out of counts: where the code gives unused symbols no length, as
// the code of the true counts does, a run of fewer than kUnusedRunStays of
// them may get lengths once evened out, so it is counted among the used
// ones; longer runs stay zeros.
class HeaderFloorWalk {
 public:
  /// The used symbols of an alphabet, ascending, `used` of them (at least
  /// two: a lone one is completed by the code).
  void Alphabet(const int* symbols, int used) {
    int prev = -1, filled = 0;
    for (int k = 0; k < used; ++k) {
      int gap = symbols[k] - prev - 1;
      prev = symbols[k];
      if (gap >= kUnusedRunStays) Zeros(gap);
      else filled += gap, region_ += gap;
      ++region_;
    }
    // Between the fewest and the most symbols the code can have.
    int most = static_cast<int>(std::bit_width(static_cast<unsigned>(used + filled))) - 1;
    int least = static_cast<int>(std::bit_width(static_cast<unsigned>(used - 1)));
    hclen_ = std::max<int>(hclen_, kHclen.of[most][least]);
    // Without a power of two in reach the code has two lengths at least.
    values_ = std::max(values_, most >= least ? 1 : 2);
  }
  /// A run of `n` zeros that stays.
  void Zeros(int n) {
    bits_ += kRuns.used[region_] + kRuns.zeros[n];
    regions_ += region_ > 0;
    region_ = 0;
    for (int k = 0; k < HeaderRunFloors::kZeroKinds; ++k)
      zero_symbols_[k] += kRuns.zero_symbols[n][k];
  }
  std::uint64_t Bits() const {
    return kHlitBits + kHdistBits + kHclenBits +
           kClLengthBits * static_cast<std::uint64_t>(hclen_) + bits_ + kRuns.used[region_] +
           SecondBits();
  }

 private:
  // A bit more for every code-length symbol but those of the one that may
  // have one bit, where three kinds or more are sent (a complete code of
  // three gives one bit to one at most): if that is a length, the zeros'
  // symbols and the other lengths; if it is a kind of zeros' symbol, the
  // other kinds and a length at least for each stretch of used ones.
  std::uint64_t SecondBits() const {
    std::uint32_t zeros = 0, top = 0;
    int kinds = values_;
    for (std::uint32_t n : zero_symbols_) zeros += n, top = std::max(top, n), kinds += n > 0;
    if (kinds < 3) return 0;
    std::uint32_t regions = static_cast<std::uint32_t>(regions_ + (region_ > 0));
    return std::min(zeros + static_cast<std::uint32_t>(values_ - 1), zeros - top + regions);
  }

  static const HeaderRunFloors kRuns;
  static const HclenFloors kHclen;
  int region_ = 0, regions_ = 0, hclen_ = kMinHclen, values_ = 1;
  std::uint32_t zero_symbols_[HeaderRunFloors::kZeroKinds] = {};
  std::uint64_t bits_ = 0;
};

const HeaderRunFloors HeaderFloorWalk::kRuns;
const HclenFloors HeaderFloorWalk::kHclen;

// The used symbols of counts[0, n) into symbols[], ascending, as the code
// has them: a lone one with the lowest unused symbol beside it. Returns how
// many.
int CodedSymbols(const std::uint32_t* counts, int n, int* symbols) {
  int m = 0;
  ForEachUsed(counts, n, [&](int i) { symbols[m++] = i; });
  if (m == 1) {
    int lowest = symbols[0] == 0 ? 1 : 0;
    symbols[1] = std::max(lowest, symbols[0]);
    symbols[0] = std::min(lowest, symbols[0]);
    m = 2;
  }
  return m;
}

}  // namespace

std::uint64_t EstimateHeaderFloor(const Histogram& h) {
  int symbols[kNumLitLen];
  HeaderFloorWalk walk;
  // The end of block is sent, whatever `h` counts of it.
  int m = 0;
  ForEachUsed(h.ll, kEndOfBlock, [&](int i) { symbols[m++] = i; });
  symbols[m++] = kEndOfBlock;
  ForEachUsed(h.ll + kFirstLenSymbol, kNumLitLen - kFirstLenSymbol,
              [&](int i) { symbols[m++] = kFirstLenSymbol + i; });
  // The end of block alone: symbol 0 completes its code.
  if (m == 1) symbols[0] = 0, symbols[m++] = kEndOfBlock;
  walk.Alphabet(symbols, m);
  // No distance: the header sends one length, zero.
  if (int d = CodedSymbols(h.d, kNumDist, symbols); d > 0) walk.Alphabet(symbols, d);
  else walk.Zeros(1);
  return walk.Bits();
}

std::uint64_t DynamicBitsFloor(const Histogram& h) {
  // The true counts' optimal lengths send the symbols in the fewest bits
  // (every candidate's lengths code the same used symbols), and a header
  // has its fields and four code-length lengths at least.
  std::uint32_t ll[kNumLitLen];
  LitLenCounts(h, ll);
  UsedSymbols used(ll, h.d);
  DynamicCode c;
  LitLenLengthsOfUsed(ll, used.ll, used.ll_used, &c);
  DistLengths(h.d, &c);
  return kBlockHeaderBits + kHlitBits + kHdistBits + kHclenBits + kClLengthBits * kMinHclen +
         used.DataBits(c.ll_len, c.d_len);
}

std::uint64_t FixedBits(const Histogram& h) {
  return kBlockHeaderBits + DataBits(h, kFixed.ll, kFixed.d);
}

std::uint64_t StoredBits(std::size_t bytes) {
  std::size_t blocks = std::max<std::size_t>(1, (bytes + kMaxStoredBytes - 1) / kMaxStoredBytes);
  return static_cast<std::uint64_t>(bytes) * 8 + blocks * kStoredOverheadBits;
}

void WriteDynamic(const DynamicCode& c, const Symbol* s, std::size_t n, bool final, BitWriter* w) {
  w->Put(final ? 1 : 0, 1);
  w->Put(kDynamicType, 2);
  std::uint8_t seq[kNumLitLen + kNumDist];
  int len = Sequence(c, seq);
  HeaderPlan p;
  PlanHeader(seq, len, c.rle_flags, &p);
  w->Put(static_cast<std::uint32_t>(c.hlit - kMinHlit), kHlitBits);
  w->Put(static_cast<std::uint32_t>(c.hdist - kMinHdist), kHdistBits);
  w->Put(static_cast<std::uint32_t>(p.cl.hclen - kMinHclen), kHclenBits);
  for (int i = 0; i < p.cl.hclen; ++i) w->Put(p.cl.len[kClOrder[i]], kClLengthBits);
  std::uint16_t cl_code[kNumCl];
  CanonicalCodes(p.cl.len, kNumCl, cl_code);
  for (int i = 0; i < p.count; ++i) {
    int sym = p.items[i].sym;
    w->Put(cl_code[sym] | static_cast<std::uint32_t>(p.items[i].extra) << p.cl.len[sym],
           p.cl.len[sym] + ClExtra(sym));
  }
  std::uint16_t ll_code[kNumLitLen], d_code[kNumDist];
  CanonicalCodes(c.ll_len, kNumLitLen, ll_code);
  CanonicalCodes(c.d_len, kNumDist, d_code);
  PutSymbols(s, n, c.ll_len, ll_code, c.d_len, d_code, w);
}

void WriteFixed(const Symbol* s, std::size_t n, bool final, BitWriter* w) {
  static const struct Codes {
    std::uint16_t ll[kNumFixedLitLen], d[kNumFixedDist];
    Codes() {
      CanonicalCodes(kFixed.ll, kNumFixedLitLen, ll);
      CanonicalCodes(kFixed.d, kNumFixedDist, d);
    }
  } codes;
  w->Put(final ? 1 : 0, 1);
  w->Put(kFixedType, 2);
  PutSymbols(s, n, kFixed.ll, codes.ll, kFixed.d, codes.d, w);
}

std::uint64_t WriteStored(const unsigned char* data, std::size_t n, bool final, BitWriter* w) {
  std::uint64_t first = 0;
  std::size_t at = 0;
  do {
    std::size_t len = std::min<std::size_t>(kMaxStoredBytes, n - at);
    bool last = at + len == n;
    w->Put(final && last ? 1 : 0, 1);
    w->Put(kStoredType, 2);
    if (at == 0) first = w->bits();
    w->AlignToByte();
    w->Put(static_cast<std::uint32_t>(len), 16);
    w->Put(static_cast<std::uint32_t>(~len & 0xffff), 16);
    for (std::size_t i = 0; i < len; ++i) w->Put(data[at + i], 8);
    at += len;
  } while (at < n);
  return first;
}

std::uint64_t CheapestBits(const Histogram& h) {
  return std::min({DynamicBits(h), FixedBits(h), StoredBits(h.bytes)});
}

const std::uint8_t* FixedLitLenLengths() { return kFixed.ll; }

}  // namespace flate
