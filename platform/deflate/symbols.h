// Deflate's alphabets (RFC 1951, 3.2.5): the length and distance symbols
// with their extra bits, and the symbol sequence (LZ77 output) that every
// stage of the encoder passes along. A parse prices millions of matches, so
// the symbol of a length or distance is a table look-up, as in zlib and
// libdeflate: distances up to 256 directly, farther ones by their 128s.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace flate {

inline constexpr int kNumLitLen = 286;  // 0-255 literals, 256 end of block, 257-285 lengths
inline constexpr int kNumDist = 30;
inline constexpr int kEndOfBlock = 256;
inline constexpr int kFirstLenSymbol = 257;
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 258;
inline constexpr std::uint32_t kWindow = 32768;
inline constexpr int kMaxCodeLength = 15;

/// A literal (dist == 0, litlen the byte) or a match (litlen its length).
struct Symbol {
  std::uint16_t litlen;
  std::uint16_t dist;
  bool operator==(const Symbol&) const = default;
};
using Symbols = std::vector<Symbol>;

struct SymbolTables {
  std::array<std::uint16_t, kMaxMatch + 1> len_sym{};   // length -> 257..285
  std::array<std::uint8_t, kMaxMatch + 1> len_extra{};  // length -> extra bits
  std::array<std::uint16_t, 29> len_base{};
  std::array<std::uint8_t, 512>
      dist_sym_small{};  // (dist-1) < 256 -> symbol; else (dist-1)>>7 + 256
  std::array<std::uint16_t, kNumDist> dist_base{};
  std::array<std::uint8_t, kNumDist> dist_extra{};

  constexpr SymbolTables() {
    int len = 3;
    for (int s = 0; s < 28; ++s) {
      int extra = s < 8 ? 0 : (s - 4) / 4;
      len_base[static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(len);
      for (int k = 0; k < (1 << extra); ++k, ++len) {
        len_sym[static_cast<std::size_t>(len)] = static_cast<std::uint16_t>(kFirstLenSymbol + s);
        len_extra[static_cast<std::size_t>(len)] = static_cast<std::uint8_t>(extra);
      }
    }
    // 258 has a symbol of its own with no extra bits.
    len_base[28] = 258;
    len_sym[258] = 285;
    len_extra[258] = 0;
    int dist = 1;
    for (int s = 0; s < kNumDist; ++s) {
      int extra = s < 4 ? 0 : s / 2 - 1;
      dist_base[static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(dist);
      dist_extra[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(extra);
      for (int k = 0; k < (1 << extra); ++k, ++dist) {
        int d = dist - 1;
        if (d < 256) dist_sym_small[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(s);
        else if ((d & 127) == 0)
          dist_sym_small[static_cast<std::size_t>(256 + (d >> 7))] = static_cast<std::uint8_t>(s);
      }
    }
  }
};
inline constexpr SymbolTables kTables;

inline int LenSymbol(int len) { return kTables.len_sym[static_cast<std::size_t>(len)]; }
inline int LenExtra(int len) { return kTables.len_extra[static_cast<std::size_t>(len)]; }
inline int DistSymbol(int dist) {
  unsigned d = static_cast<unsigned>(dist - 1);
  // Near and far distances mix at random in a parse: a mask, not a branch.
  unsigned far = 0u - static_cast<unsigned>(d >= 256);
  return kTables.dist_sym_small[d + ((256 + (d >> 7) - d) & far)];
}
inline int DistExtra(int sym) { return kTables.dist_extra[static_cast<std::size_t>(sym)]; }

/// Bit k set where count[k] != 0, for k in [0, 16).
inline std::uint32_t UsedMask16(const std::uint32_t* count) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto unused = [&](int k) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(count + k)), zero);
  };
  __m128i lo = _mm_packs_epi32(unused(0), unused(4)), hi = _mm_packs_epi32(unused(8), unused(12));
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi))) & 0xffffu;
#else
  std::uint32_t used = 0;
  for (int k = 0; k < 16; ++k) used |= static_cast<std::uint32_t>(count[k] != 0) << k;
  return used;
#endif
}

/// Calls f(i) for each i in [0, n) with count[i] != 0, in order. The used
/// counts are found as a mask, 64 counts a step, then taken bit by bit: most
/// of a small block's alphabet is unused and used symbols mix with unused
/// ones, so a branch per count (or per group of them) was mispredicted.
template <class F>
void ForEachUsed(const std::uint32_t* count, int n, F&& f) {
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t used = 0;
    for (int k = 0; k < 64; k += 16) used |= std::uint64_t{UsedMask16(count + i + k)} << k;
    for (; used != 0; used &= used - 1) f(i + std::countr_zero(used));
  }
  for (; i + 16 <= n; i += 16)
    for (std::uint32_t used = UsedMask16(count + i); used != 0; used &= used - 1)
      f(i + std::countr_zero(used));
  if (i == n) return;
  if (n >= 16) {
    // The last few counts as the top of the sixteen that end the array: a
    // branch per count was mispredicted there too.
    for (std::uint32_t used = UsedMask16(count + n - 16) >> (16 - (n - i)); used != 0;
         used &= used - 1)
      f(i + std::countr_zero(used));
    return;
  }
  for (; i < n; ++i)
    if (count[i] != 0) f(i);
}

}  // namespace flate
