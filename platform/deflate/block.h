// One Deflate block: what it costs in each of the three kinds (dynamic,
// fixed, stored), and writing it. Dynamic blocks cost exactly what
// WriteDynamic writes, header included: the split search and the choice of
// kind compare real sizes. A dynamic block's code is chosen among several:
// the optimal lengths of the true counts, and of the counts evened out over
// stretches of similar ones so that the header sends the lengths as runs
// (zopfli's idea of optimising the counts for run-length coding, which
// libdeflate's near-optimal compressor does not do); every choice of the
// header's repeat codes 16, 17 and 18 is priced, as zopfli does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/deflate/bit_writer.h"
#include "platform/deflate/symbols.h"

namespace flate {

struct Histogram {
  std::uint32_t ll[kNumLitLen] = {0};
  std::uint32_t d[kNumDist] = {0};
  std::uint32_t bytes = 0;  // of input the symbols stand for

  void Add(Symbol s, int sign = 1);
  void Add(const Symbol* s, std::size_t n);
  /// As whole arrays: memberwise, the counts were compared one by one.
  bool operator==(const Histogram& o) const;
};

/// Every block starts with these: the final flag and the block's type.
inline constexpr int kBlockHeaderBits = 3;

/// A dynamic block's codes and how its header sends them.
struct DynamicCode {
  std::uint8_t ll_len[kNumLitLen];
  std::uint8_t d_len[kNumDist];
  int hlit = 257, hdist = 1;
  int rle_flags = 0;  // which of the repeat codes 16, 17, 18 the header uses
  std::uint64_t header_bits = 0;
  std::uint64_t data_bits = 0;  // symbols, extra bits and end of block

  std::uint64_t bits() const { return kBlockHeaderBits + header_bits + data_bits; }
};

/// Whether the two codes have the same lengths, so price symbols alike.
bool SameLengths(const DynamicCode& a, const DynamicCode& b);
/// The best dynamic code for `h` (end of block counted in), with its size.
void BuildDynamic(const Histogram& h, DynamicCode* code);
/// Bits of the block as a dynamic one: BuildDynamic's size alone.
std::uint64_t DynamicBits(const Histogram& h);
/// Nearly DynamicBits, several times faster: fewer codes tried, all repeat
/// codes. EstimateBits prices with it.
std::uint64_t EstimateDynamicBits(const Histogram& h);
/// At most the header_bits of any code EstimateDynamicBits prices for `h`,
/// for a small share of what pricing one costs.
std::uint64_t EstimateHeaderFloor(const Histogram& h);
/// At most DynamicBits(h), for a fraction of its work: the data in the
/// fewest bits any code gives them, under the smallest header there is.
/// Looser than EstimateBitsFloor (price_floor.h), which holds for the
/// estimate's codes alone.
std::uint64_t DynamicBitsFloor(const Histogram& h);
/// Bits of the block in the fixed code.
std::uint64_t FixedBits(const Histogram& h);
/// Bits of `bytes` as stored blocks, counting a worst-case byte of padding.
std::uint64_t StoredBits(std::size_t bytes);
/// Bits of the block in the cheapest of the three kinds (the fixed one
/// with the same symbols).
std::uint64_t CheapestBits(const Histogram& h);
/// Nearly CheapestBits, several times faster: fewer dynamic codes tried,
/// all repeat codes.
std::uint64_t EstimateBits(const Histogram& h);

void WriteDynamic(const DynamicCode& code, const Symbol* s, std::size_t n, bool final,
                  BitWriter* w);
void WriteFixed(const Symbol* s, std::size_t n, bool final, BitWriter* w);
/// Stored blocks of at most 65,535 bytes; the last one final when `final`.
/// Returns the bit offset just after the first header (where padding starts).
std::uint64_t WriteStored(const unsigned char* data, std::size_t n, bool final, BitWriter* w);

/// Fixed-code lengths of the literal/length alphabet; every distance has
/// kFixedDistLength bits.
const std::uint8_t* FixedLitLenLengths();
inline constexpr int kFixedDistLength = 5;

}  // namespace flate
