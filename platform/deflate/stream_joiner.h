// Joins the streams of consecutive parts into one Deflate stream at the bit:
// each part follows the last bit of the one before. A part written from a
// byte boundary differs from the same part written from any other bit only
// in its first stored block's padding; after that padding both are on a byte.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/deflate/encoder.h"

namespace flate {

class StreamJoiner {
 public:
  /// Appends `part` right after the bits so far.
  void Append(const Stream& part);
  /// Moves out the whole bytes so far, keeping a partial last byte.
  std::vector<unsigned char> TakeWholeBytes();
  /// Moves out everything, padding the last byte with zero bits.
  std::vector<unsigned char> Finish();
  std::uint64_t bits() const { return bits_; }

 private:
  // Appends bits [from, to) of `src`.
  void AppendBits(const unsigned char* src, std::uint64_t from, std::uint64_t to);

  std::vector<unsigned char> buf_;  // from byte taken_ of the stream on
  std::uint64_t bits_ = 0;          // total bits appended
  std::uint64_t taken_ = 0;         // bytes already moved out
};

}  // namespace flate
