#include "platform/deflate/block.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/deflate/huffman.h"

namespace flate {
namespace {

constexpr int kNumCl = 19;
constexpr int kClOrder[kNumCl] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr int kUse16 = 1, kUse17 = 2, kUse18 = 4;

struct FixedLengths {
  std::uint8_t ll[288];
  std::uint8_t d[32];
  constexpr FixedLengths() : ll(), d() {
    for (int i = 0; i < 288; ++i)
      ll[i] = static_cast<std::uint8_t>(i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8);
    for (int i = 0; i < 32; ++i) d[i] = 5;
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

int Runs(const std::uint8_t* seq, int n, Run* out) {
  int k = 0;
  for (int i = 0; i < n;) {
    // Eight lengths a compare: most of a small block's alphabet is one run
    // of zeros.
    int run = 1;
    std::uint64_t same = 0x0101010101010101ull * seq[i];
    for (std::uint64_t v; i + run + 8 <= n; run += 8) {
      std::memcpy(&v, seq + i + run, 8);
      if (v != same) break;
    }
    while (i + run < n && seq[i + run] == seq[i]) ++run;
    out[k++] = {seq[i], static_cast<std::uint16_t>(run)};
    i += run;
  }
  return k;
}

// The header's symbols for one run under the repeat codes `flags`, each
// given as emit(sym, extra, times).
template <class Emit>
void EmitRun(Run r, int flags, Emit&& emit) {
  int v = r.value, run = r.length;
  if (v == 0 && (flags & (kUse17 | kUse18))) {
    while ((flags & kUse18) && run >= 11) {
      int c = std::min(run, 138);
      emit(18, c - 11, 1);
      run -= c;
    }
    while ((flags & kUse17) && run >= 3) {
      int c = std::min(run, 10);
      emit(17, c - 3, 1);
      run -= c;
    }
  } else if (v != 0 && (flags & kUse16) && run >= 4) {
    emit(v, 0, 1);
    --run;
    while (run >= 3) {
      int c = std::min(run, 6);
      emit(16, c - 3, 1);
      run -= c;
    }
  }
  if (run > 0) emit(v, 0, run);
}

constexpr int ClExtra(int sym) { return sym == 16 ? 2 : sym == 17 ? 3 : sym == 18 ? 7 : 0; }

// The code-length code for header symbol counts `freq`: its lengths, how
// many of them the header sends, and the header's bits.
struct ClCode {
  std::uint8_t len[kNumCl];
  int hclen = 4;
  std::uint64_t bits = 0;
};

void BuildClCode(const std::uint32_t* freq, ClCode* c) {
  CodeLengths(freq, kNumCl, 7, c->len);
  c->hclen = kNumCl;
  while (c->hclen > 4 && c->len[kClOrder[c->hclen - 1]] == 0) --c->hclen;
  std::uint64_t bits = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(c->hclen);
  for (int s = 0; s < kNumCl; ++s)
    bits += static_cast<std::uint64_t>(freq[s]) * (c->len[s] + ClExtra(s));
  c->bits = bits;
}

struct HeaderPlan {
  RleItem items[kNumLitLen + kNumDist];
  int count = 0;
  ClCode cl;
};

// What the header of `seq` sends under the repeat codes `flags`.
void PlanHeader(const std::uint8_t* seq, int n, int flags, HeaderPlan* p) {
  Run runs[kNumLitLen + kNumDist];
  int k = Runs(seq, n, runs);
  p->count = 0;
  std::uint32_t freq[kNumCl] = {0};
  for (int i = 0; i < k; ++i)
    EmitRun(runs[i], flags, [&](int sym, int extra, int times) {
      freq[sym] += static_cast<std::uint32_t>(times);
      while (times-- > 0)
        p->items[p->count++] = {static_cast<std::uint8_t>(sym), static_cast<std::uint8_t>(extra)};
    });
  BuildClCode(freq, &p->cl);
}

// The header bits of `seq` under the cheapest choice of repeat codes among
// `flags` (all eight when < 0), the first of equals; sets *chosen. Choices
// that give the same symbol counts cost the same: each is priced once.
std::uint64_t CheapestHeader(const std::uint8_t* seq, int n, int flags, int* chosen) {
  Run runs[kNumLitLen + kNumDist];
  int k = Runs(seq, n, runs);
  std::uint32_t freq[8][kNumCl];
  std::uint64_t best = ~0ull;
  int from = flags < 0 ? 0 : flags, to = flags < 0 ? 8 : flags + 1;
  for (int f = from; f < to; ++f) {
    std::uint32_t* count = freq[f - from];
    std::memset(count, 0, sizeof freq[0]);
    for (int i = 0; i < k; ++i)
      EmitRun(runs[i], f,
              [&](int sym, int, int times) { count[sym] += static_cast<std::uint32_t>(times); });
    bool seen = false;
    for (int g = 0; g < f - from && !seen; ++g)
      seen = std::memcmp(freq[g], count, sizeof freq[0]) == 0;
    if (seen) continue;
    ClCode cl;
    BuildClCode(count, &cl);
    if (cl.bits < best) best = cl.bits, *chosen = f;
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
  for (int i = 0; i < kNumDist; ++i)
    bits += static_cast<std::uint64_t>(h.d[i]) * (d[i] + static_cast<unsigned>(DistExtra(i)));
  return bits;
}

void PutSymbols(const Symbol* s, std::size_t n, const std::uint8_t* ll_len,
                const std::uint16_t* ll_code, const std::uint8_t* d_len,
                const std::uint16_t* d_code, BitWriter* w) {
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i].dist == 0) {
      w->Put(ll_code[s[i].litlen], ll_len[s[i].litlen]);
      continue;
    }
    int len = s[i].litlen, ls = LenSymbol(len);
    w->Put(ll_code[ls], ll_len[ls]);
    w->Put(static_cast<std::uint32_t>(len - kTables.len_base[static_cast<std::size_t>(ls - 257)]),
           LenExtra(len));
    int ds = DistSymbol(s[i].dist);
    w->Put(d_code[ds], d_len[ds]);
    w->Put(static_cast<std::uint32_t>(s[i].dist - kTables.dist_base[static_cast<std::size_t>(ds)]),
           DistExtra(ds));
  }
  w->Put(ll_code[kEndOfBlock], ll_len[kEndOfBlock]);
}

// Counts evened out over stretches of similar ones, unused symbols among
// them, so that their code lengths come out equal and the header sends them
// as runs: on small blocks the header is a large share (a third less header
// on class files), and this often wins more there than the lengths lose on
// the data. Used symbols stay used; existing runs stay. One set of counts is
// evened out under several tolerances: what stays is found once.
class RunSmoother {
 public:
  RunSmoother(const std::uint32_t* in, int n) : in_(in), n_(n) {
    int used = n;
    while (used > 0 && in[used - 1] == 0) --used;
    for (int i = 0; i < used;) {
      int run = 1;
      if (in[i] == 0)  // unused symbols four at a time
        while (i + run + 4 <= used &&
               (in[i + run] | in[i + run + 1] | in[i + run + 2] | in[i + run + 3]) == 0)
          run += 4;
      while (i + run < used && in[i + run] == in[i]) ++run;
      bool stays = (in[i] == 0 && run >= 5) || (in[i] != 0 && run >= 7);
      // Counts that stay as a run of their own; the others one by one.
      if (stays) {
        runs_[count_++] = {i, run, true};
      } else {
        for (int k = 0; k < run; ++k) runs_[count_++] = {i + k, 1, false};
      }
      i += run;
    }
  }

  /// `tolerance`: how far a count may be from the stretch's mean, absolute,
  /// or 0 for a quarter of it.
  void Smooth(int tolerance, std::uint32_t* out) const {
    std::memcpy(out, in_, sizeof(std::uint32_t) * static_cast<std::size_t>(n_));
    int start = 0;
    std::uint64_t sum = 0;
    auto flush = [&](int end) {
      int len = end - start;
      if (len >= 4 && sum > 0) {
        std::uint32_t avg = static_cast<std::uint32_t>(std::max<std::uint64_t>(
            1, (sum + static_cast<std::uint64_t>(len) / 2) / static_cast<std::uint64_t>(len)));
        for (int k = start; k < end; ++k) out[k] = avg;
      }
    };
    for (int r = 0; r < count_; ++r) {
      int i = runs_[r].at;
      if (runs_[r].stays) {
        flush(i);
        start = i + runs_[r].length;
        sum = 0;
        continue;
      }
      bool close = false;
      if (i > start) {
        // Whether v is near the rounded mean (sum + len / 2) / len, as bounds
        // on the mean: a division per count was a third of the time here.
        std::uint64_t len = static_cast<std::uint64_t>(i - start), x = sum + len / 2, v = in_[i];
        std::uint64_t lo, hi;  // the mean is close when lo <= mean < hi
        if (tolerance > 0) {
          std::uint64_t t = static_cast<std::uint64_t>(tolerance);
          lo = v >= t ? v - t + 1 : 0;
          hi = v + t;
        } else {
          lo = 4 * v / 5;  // |v - mean| * 4 <= mean + 4
          hi = (4 * v + 4) / 3 + 1;
        }
        close = x >= lo * len && x < hi * len;
      }
      if (i == start || close) {
        sum += in_[i];
        continue;
      }
      flush(i);
      start = i;
      sum = in_[i];
    }
    flush(count_ > 0 ? runs_[count_ - 1].at + runs_[count_ - 1].length : 0);
  }

 private:
  struct Stretch {
    int at, length;
    bool stays;
  };
  const std::uint32_t* in_;
  int n_, count_ = 0;
  Stretch runs_[kNumLitLen];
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

void Histogram::Add(const Symbol* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) Add(s[i]);
}

namespace {

// The code lengths for counts ll, with the header's hlit.
void LitLenLengths(const std::uint32_t* ll, DynamicCode* c) {
  CodeLengths(ll, kNumLitLen, kMaxCodeLength, c->ll_len);
  c->hlit = kNumLitLen;
  while (c->hlit > 257 && c->ll_len[c->hlit - 1] == 0) --c->hlit;
}

// The code lengths for counts d, with the header's hdist.
void DistLengths(const std::uint32_t* d, DynamicCode* c) {
  CodeLengths(d, kNumDist, kMaxCodeLength, c->d_len);
  c->hdist = kNumDist;
  while (c->hdist > 1 && c->d_len[c->hdist - 1] == 0) --c->hdist;
}

void LengthsFrom(const std::uint32_t* ll, const std::uint32_t* d, DynamicCode* c) {
  LitLenLengths(ll, c);
  DistLengths(d, c);
}

// The header and data bits of c's lengths on the true histogram;
// `header_flags` < 0 tries every choice of repeat codes.
void Price(const Histogram& h, int header_flags, DynamicCode* c) {
  std::uint8_t seq[kNumLitLen + kNumDist];
  int n = Sequence(*c, seq);
  // Each choice of repeat codes gives another code-length code; the best of
  // all eight is rarely the one that uses them all.
  c->header_bits = CheapestHeader(seq, n, header_flags, &c->rle_flags);
  c->data_bits = DataBits(h, c->ll_len, c->d_len);
}

bool SameLengths(const DynamicCode& a, const DynamicCode& b) {
  return std::memcmp(a.ll_len, b.ll_len, sizeof a.ll_len) == 0 &&
         std::memcmp(a.d_len, b.d_len, sizeof a.d_len) == 0;
}

// The best dynamic code for h: the true counts, then evened out under each
// tolerance; the smallest code wins, the first of equals. Tolerances often
// even out to the same counts or the same lengths: those are priced once.
void BuildAnew(const Histogram& h, DynamicCode* c) {
  constexpr int kTolerances[] = {0, 4, 8};
  constexpr int kCandidates = 1 + 3;
  std::uint32_t ll[kCandidates][kNumLitLen], d[kCandidates][kNumDist];
  DynamicCode code[kCandidates];
  std::memcpy(ll[0], h.ll, sizeof ll[0]);
  ll[0][kEndOfBlock] = 1;
  std::memcpy(d[0], h.d, sizeof d[0]);
  RunSmoother ll_runs(ll[0], kNumLitLen), d_runs(d[0], kNumDist);
  int best = 0;
  for (int k = 0; k < kCandidates; ++k) {
    if (k > 0) {
      ll_runs.Smooth(kTolerances[k - 1], ll[k]);
      d_runs.Smooth(kTolerances[k - 1], d[k]);
    }
    int same_ll = -1, same_d = -1;
    for (int j = 0; j < k; ++j) {
      if (same_ll < 0 && std::memcmp(ll[j], ll[k], sizeof ll[0]) == 0) same_ll = j;
      if (same_d < 0 && std::memcmp(d[j], d[k], sizeof d[0]) == 0) same_d = j;
    }
    if (same_ll >= 0) {
      std::memcpy(code[k].ll_len, code[same_ll].ll_len, sizeof code[k].ll_len);
      code[k].hlit = code[same_ll].hlit;
    } else {
      LitLenLengths(ll[k], &code[k]);
    }
    if (same_d >= 0) {
      std::memcpy(code[k].d_len, code[same_d].d_len, sizeof code[k].d_len);
      code[k].hdist = code[same_d].hdist;
    } else {
      DistLengths(d[k], &code[k]);
    }
    bool priced = false;
    for (int j = 0; j < k && !priced; ++j)
      if (SameLengths(code[j], code[k])) code[k] = code[j], priced = true;
    if (priced) continue;
    Price(h, -1, &code[k]);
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
  static std::uint64_t KeyOf(const Histogram& h) {
    std::uint64_t key = 0;
    auto mix = [&](std::uint64_t v) { key = (key ^ v) * 0x9e3779b97f4a7c15ull; };
    ForEachUsed(h.ll, kNumLitLen, [&](int i) {
      mix(static_cast<std::uint64_t>(h.ll[i]) << 9 | static_cast<unsigned>(i));
    });
    ForEachUsed(h.d, kNumDist, [&](int i) {
      mix(static_cast<std::uint64_t>(h.d[i]) << 9 | static_cast<unsigned>(kNumLitLen + i));
    });
    return key;
  }

 private:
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

std::uint64_t EstimateDynamicBits(const Histogram& h) {
  std::uint32_t ll[kNumLitLen];
  std::memcpy(ll, h.ll, sizeof ll);
  ll[kEndOfBlock] = 1;
  DynamicCode c, even;
  LengthsFrom(ll, h.d, &c);
  Price(h, 7, &c);
  std::uint32_t ll_even[kNumLitLen], d_even[kNumDist];
  RunSmoother(ll, kNumLitLen).Smooth(4, ll_even);
  RunSmoother(h.d, kNumDist).Smooth(4, d_even);
  LitLenLengths(ll_even, &even);
  if (std::memcmp(d_even, h.d, sizeof d_even) == 0) {  // few distances: often left as they are
    std::memcpy(even.d_len, c.d_len, sizeof even.d_len);
    even.hdist = c.hdist;
  } else {
    DistLengths(d_even, &even);
  }
  if (SameLengths(c, even)) return c.bits();
  Price(h, 7, &even);
  return std::min(c.bits(), even.bits());
}

std::uint64_t FixedBits(const Histogram& h) { return 3 + DataBits(h, kFixed.ll, kFixed.d); }

std::uint64_t StoredBits(std::size_t bytes) {
  std::size_t blocks = std::max<std::size_t>(1, (bytes + 65534) / 65535);
  return static_cast<std::uint64_t>(bytes) * 8 + blocks * (3 + 7 + 32);
}

void WriteDynamic(const DynamicCode& c, const Symbol* s, std::size_t n, bool final, BitWriter* w) {
  w->Put(final ? 1 : 0, 1);
  w->Put(2, 2);
  std::uint8_t seq[kNumLitLen + kNumDist];
  int len = Sequence(c, seq);
  HeaderPlan p;
  PlanHeader(seq, len, c.rle_flags, &p);
  w->Put(static_cast<std::uint32_t>(c.hlit - 257), 5);
  w->Put(static_cast<std::uint32_t>(c.hdist - 1), 5);
  w->Put(static_cast<std::uint32_t>(p.cl.hclen - 4), 4);
  for (int i = 0; i < p.cl.hclen; ++i) w->Put(p.cl.len[kClOrder[i]], 3);
  std::uint16_t cl_code[kNumCl];
  CanonicalCodes(p.cl.len, kNumCl, cl_code);
  for (int i = 0; i < p.count; ++i) {
    int sym = p.items[i].sym;
    w->Put(cl_code[sym], p.cl.len[sym]);
    w->Put(p.items[i].extra, ClExtra(sym));
  }
  std::uint16_t ll_code[kNumLitLen], d_code[kNumDist];
  CanonicalCodes(c.ll_len, kNumLitLen, ll_code);
  CanonicalCodes(c.d_len, kNumDist, d_code);
  PutSymbols(s, n, c.ll_len, ll_code, c.d_len, d_code, w);
}

void WriteFixed(const Symbol* s, std::size_t n, bool final, BitWriter* w) {
  static const struct Codes {
    std::uint16_t ll[288], d[32];
    Codes() {
      CanonicalCodes(kFixed.ll, 288, ll);
      CanonicalCodes(kFixed.d, 32, d);
    }
  } codes;
  w->Put(final ? 1 : 0, 1);
  w->Put(1, 2);
  PutSymbols(s, n, kFixed.ll, codes.ll, kFixed.d, codes.d, w);
}

std::uint64_t WriteStored(const unsigned char* data, std::size_t n, bool final, BitWriter* w) {
  std::uint64_t first = 0;
  std::size_t at = 0;
  do {
    std::size_t len = std::min<std::size_t>(65535, n - at);
    bool last = at + len == n;
    w->Put(final && last ? 1 : 0, 1);
    w->Put(0, 2);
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
const std::uint8_t* FixedDistLengths() { return kFixed.d; }

}  // namespace flate
