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

int Rle(const std::uint8_t* seq, int n, int flags, RleItem* out) {
  int k = 0;
  for (int i = 0; i < n;) {
    int v = seq[i], run = 1;
    while (i + run < n && seq[i + run] == v) ++run;
    i += run;
    if (v == 0 && (flags & (kUse17 | kUse18))) {
      while ((flags & kUse18) && run >= 11) {
        int c = std::min(run, 138);
        out[k++] = {18, static_cast<std::uint8_t>(c - 11)};
        run -= c;
      }
      while ((flags & kUse17) && run >= 3) {
        int c = std::min(run, 10);
        out[k++] = {17, static_cast<std::uint8_t>(c - 3)};
        run -= c;
      }
    } else if (v != 0 && (flags & kUse16) && run >= 4) {
      out[k++] = {static_cast<std::uint8_t>(v), 0};
      --run;
      while (run >= 3) {
        int c = std::min(run, 6);
        out[k++] = {16, static_cast<std::uint8_t>(c - 3)};
        run -= c;
      }
    }
    while (run-- > 0) out[k++] = {static_cast<std::uint8_t>(v), 0};
  }
  return k;
}

constexpr int ClExtra(int sym) { return sym == 16 ? 2 : sym == 17 ? 3 : sym == 18 ? 7 : 0; }

struct HeaderPlan {
  RleItem items[kNumLitLen + kNumDist];
  int count = 0;
  std::uint8_t cl_len[kNumCl];
  int hclen = 4;
  std::uint64_t bits = 0;
};

void PlanHeader(const std::uint8_t* seq, int n, int flags, HeaderPlan* p) {
  p->count = Rle(seq, n, flags, p->items);
  std::uint32_t freq[kNumCl] = {0};
  for (int i = 0; i < p->count; ++i) ++freq[p->items[i].sym];
  CodeLengths(freq, kNumCl, 7, p->cl_len);
  p->hclen = kNumCl;
  while (p->hclen > 4 && p->cl_len[kClOrder[p->hclen - 1]] == 0) --p->hclen;
  std::uint64_t bits = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(p->hclen);
  for (int s = 0; s < kNumCl; ++s)
    bits += static_cast<std::uint64_t>(freq[s]) * (p->cl_len[s] + ClExtra(s));
  p->bits = bits;
}

// The litlen and distance lengths as one sequence, as the header sends them.
int Sequence(const DynamicCode& c, std::uint8_t* seq) {
  std::memcpy(seq, c.ll_len, static_cast<std::size_t>(c.hlit));
  std::memcpy(seq + c.hlit, c.d_len, static_cast<std::size_t>(c.hdist));
  return c.hlit + c.hdist;
}

std::uint64_t DataBits(const Histogram& h, const std::uint8_t* ll, const std::uint8_t* d) {
  std::uint64_t bits = 0;
  for (int i = 0; i < kNumLitLen; ++i) {
    int extra = i >= 265 && i < 285 ? (i - 261) / 4 : 0;
    bits += static_cast<std::uint64_t>(h.ll[i]) * (ll[i] + static_cast<unsigned>(extra));
  }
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
// the data. Used symbols stay used; existing runs stay. `tolerance`: how far
// a count may be from the stretch's mean, absolute, or 0 for a quarter of it.
void SmoothForRuns(const std::uint32_t* in, int n, int tolerance, std::uint32_t* out) {
  std::memcpy(out, in, sizeof(std::uint32_t) * static_cast<std::size_t>(n));
  while (n > 0 && in[n - 1] == 0) --n;
  std::vector<bool> keep(static_cast<std::size_t>(n), false);
  for (int i = 0; i < n;) {
    int run = 1;
    while (i + run < n && in[i + run] == in[i]) ++run;
    if ((in[i] == 0 && run >= 5) || (in[i] != 0 && run >= 7))
      for (int k = 0; k < run; ++k) keep[static_cast<std::size_t>(i + k)] = true;
    i += run;
  }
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
  for (int i = 0; i <= n; ++i) {
    bool close = false;
    if (i < n && !keep[static_cast<std::size_t>(i)] && i > start) {
      std::uint64_t len = static_cast<std::uint64_t>(i - start);
      std::uint64_t avg = (sum + len / 2) / len;
      std::uint64_t v = in[i];
      std::uint64_t diff = v > avg ? v - avg : avg - v;
      close = (tolerance > 0 ? diff < static_cast<std::uint64_t>(tolerance) : diff * 4 <= avg + 4);
    }
    if (i < n && !keep[static_cast<std::size_t>(i)] && (i == start || close)) {
      sum += in[i];
      continue;
    }
    flush(i);
    start = i + 1;
    sum = 0;
    if (i < n && !keep[static_cast<std::size_t>(i)]) start = i, sum = in[i];
  }
}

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

// The code for lengths from counts ll and d, priced on the true histogram;
// `header_flags` < 0 tries every choice of repeat codes.
void BuildFrom(const Histogram& h, const std::uint32_t* ll, const std::uint32_t* d,
               int header_flags, DynamicCode* c) {
  CodeLengths(ll, kNumLitLen, kMaxCodeLength, c->ll_len);
  CodeLengths(d, kNumDist, kMaxCodeLength, c->d_len);
  c->hlit = kNumLitLen;
  while (c->hlit > 257 && c->ll_len[c->hlit - 1] == 0) --c->hlit;
  c->hdist = kNumDist;
  while (c->hdist > 1 && c->d_len[c->hdist - 1] == 0) --c->hdist;
  std::uint8_t seq[kNumLitLen + kNumDist];
  int n = Sequence(*c, seq);
  // Each choice of repeat codes gives another code-length code; the best of
  // all eight is rarely the one that uses them all.
  HeaderPlan p;
  c->header_bits = ~0ull;
  for (int flags = header_flags < 0 ? 0 : header_flags;
       flags < (header_flags < 0 ? 8 : header_flags + 1); ++flags) {
    PlanHeader(seq, n, flags, &p);
    if (p.bits < c->header_bits) c->header_bits = p.bits, c->rle_flags = flags;
  }
  Histogram with_end = h;
  with_end.ll[kEndOfBlock] = 1;
  c->data_bits = DataBits(with_end, c->ll_len, c->d_len);
}

}  // namespace

void BuildDynamic(const Histogram& h, DynamicCode* c) {
  std::uint32_t ll[kNumLitLen];
  std::memcpy(ll, h.ll, sizeof ll);
  ll[kEndOfBlock] = 1;
  BuildFrom(h, ll, h.d, -1, c);
  for (int tolerance : {0, 4, 8}) {
    std::uint32_t ll_even[kNumLitLen], d_even[kNumDist];
    SmoothForRuns(ll, kNumLitLen, tolerance, ll_even);
    SmoothForRuns(h.d, kNumDist, tolerance, d_even);
    DynamicCode even;
    BuildFrom(h, ll_even, d_even, -1, &even);
    if (even.bits() < c->bits()) *c = even;
  }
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
  BuildFrom(h, ll, h.d, 7, &c);
  std::uint32_t ll_even[kNumLitLen], d_even[kNumDist];
  SmoothForRuns(ll, kNumLitLen, 4, ll_even);
  SmoothForRuns(h.d, kNumDist, 4, d_even);
  BuildFrom(h, ll_even, d_even, 7, &even);
  return std::min(c.bits(), even.bits());
}

std::uint64_t FixedBits(const Histogram& h) {
  Histogram with_end = h;
  with_end.ll[kEndOfBlock] = 1;
  return 3 + DataBits(with_end, kFixed.ll, kFixed.d);
}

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
  w->Put(static_cast<std::uint32_t>(p.hclen - 4), 4);
  for (int i = 0; i < p.hclen; ++i) w->Put(p.cl_len[kClOrder[i]], 3);
  std::uint16_t cl_code[kNumCl];
  CanonicalCodes(p.cl_len, kNumCl, cl_code);
  for (int i = 0; i < p.count; ++i) {
    int sym = p.items[i].sym;
    w->Put(cl_code[sym], p.cl_len[sym]);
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
