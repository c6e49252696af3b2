// Joins the streams of consecutive parts into one Deflate stream at the bit:
// each part follows the last bit of the one before, not on a byte after an
// empty stored block as a flush would leave it. A part written from a
// byte boundary differs from the same part written from any other bit only
// in its first stored block's padding; after that padding both are on a byte.
//
// At a seam the last block of one part and the first of the next are
// re-decided once both are known: one block under one code where that is
// smaller than the two (a seam otherwise pays a header even where the
// statistics go on unchanged). The last block of a part is therefore held
// back until the next part arrives. The result depends on the parts alone.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/deflate/encoder.h"

namespace flate {

class StreamJoiner {
 public:
  /// Appends `part` right after the bits so far.
  void Append(const Stream& part);
  /// Moves out the whole bytes so far, keeping a partial last byte and a
  /// block held back for the next seam.
  std::vector<unsigned char> TakeWholeBytes();
  /// Moves out everything, padding the last byte with zero bits.
  std::vector<unsigned char> Finish();
  /// Bits so far, a block held back included.
  std::uint64_t bits() const { return bits_ + (held_.to - held_.from); }

 private:
  // Appends bits [from, to) of `src`.
  void AppendBits(const unsigned char* src, std::uint64_t from, std::uint64_t to);
  // Appends bits [from, to) of `part`, moving its first stored block's
  // padding (if in the range) to where it falls here.
  void AppendPart(const Stream& part, std::uint64_t from, std::uint64_t to);
  // Appends the block held back, if any.
  void Release();

  std::vector<unsigned char> buf_;  // from byte taken_ of the stream on
  std::uint64_t bits_ = 0;          // total bits appended
  std::uint64_t taken_ = 0;         // bytes already moved out
  // The last block of the part before, not yet appended: its symbols and
  // its bits [from, to) of `held_bytes_`.
  Edge held_;
  std::vector<unsigned char> held_bytes_;
};

}  // namespace flate
