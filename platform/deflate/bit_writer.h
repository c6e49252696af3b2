// Bits into bytes, least significant bit first, as Deflate packs them
// (RFC 1951, 3.1.1): codes and extra bits go into a 64-bit accumulator that
// is emptied four bytes at a time, as zlib's and libdeflate's bit buffers
// are emptied in words. The bytes are whole only after Flush.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flate {

class BitWriter {
 public:
  explicit BitWriter(std::vector<unsigned char>* out) : out_(out) {}
  ~BitWriter() { Flush(); }

  /// Appends the low `count` bits of `bits`. REQUIRES: count <= 32.
  void Put(std::uint32_t bits, int count) {
    acc_ |= static_cast<std::uint64_t>(bits & ((1ull << count) - 1)) << pending_;
    pending_ += count;
    // Four bytes at once: a byte at a time was a loop and a push per byte.
    if (pending_ >= 32) {
      std::size_t at = out_->size();
      out_->resize(at + 4);
      unsigned char* p = out_->data() + at;
      for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(acc_ >> (8 * k));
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
    return static_cast<std::uint64_t>(out_->size()) * 8 + static_cast<std::uint64_t>(pending_);
  }
  /// Writes out the bits held, a partial last byte zero-padded.
  void Flush() {
    for (; pending_ > 0; pending_ -= 8) {
      out_->push_back(static_cast<unsigned char>(acc_));
      acc_ >>= 8;
    }
    acc_ = 0;
    pending_ = 0;
  }

 private:
  std::vector<unsigned char>* out_;
  std::uint64_t acc_ = 0;
  int pending_ = 0;
};

}  // namespace flate
