// Bits into bytes, least significant bit first, as Deflate packs them
// (RFC 1951, 3.1.1): codes and extra bits go into a 64-bit accumulator that
// is emptied four bytes at a time, as zlib's and libdeflate's bit buffers
// are emptied in words. The output is exactly the bytes written only after
// Flush (or the writer's end).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace flate {

class BitWriter {
 public:
  explicit BitWriter(std::vector<unsigned char>* out) : out_(out), used_(out->size()) {}
  ~BitWriter() { Flush(); }

  /// Appends the low `count` bits of `bits`. REQUIRES: count <= 32.
  void Put(std::uint32_t bits, int count) {
    acc_ |= static_cast<std::uint64_t>(bits & ((1ull << count) - 1)) << pending_;
    pending_ += count;
    // Four bytes at once into room made ahead: a byte at a time was a
    // loop and a push per byte.
    if (pending_ >= 32) {
      if (out_->size() < used_ + 4) out_->resize(std::max(2 * out_->size(), used_ + kRoom));
      unsigned char* p = out_->data() + used_;
      for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(acc_ >> (8 * k));
      used_ += 4;
      acc_ >>= 32;
      pending_ -= 32;
    }
  }
  /// Zero bits up to the next byte boundary.
  void AlignToByte() {
    if (int partial = pending_ % 8; partial > 0) Put(0, 8 - partial);
  }
  /// Bits written so far.
  std::uint64_t bits() const {
    return static_cast<std::uint64_t>(used_) * 8 + static_cast<std::uint64_t>(pending_);
  }
  /// Leaves the output exactly the bytes written, a partial last byte
  /// zero-padded.
  void Flush() {
    out_->resize(used_);
    for (; pending_ > 0; pending_ -= 8) {
      out_->push_back(static_cast<unsigned char>(acc_));
      acc_ >>= 8;
    }
    used_ = out_->size();
    acc_ = 0;
    pending_ = 0;
  }

 private:
  static constexpr std::size_t kRoom = 4096;  // bytes made room for at least, each time
  std::vector<unsigned char>* out_;
  std::size_t used_;  // of out_'s bytes, those written; the rest is room
  std::uint64_t acc_ = 0;
  int pending_ = 0;
};

}  // namespace flate
