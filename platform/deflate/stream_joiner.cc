#include "platform/deflate/stream_joiner.h"

namespace flate {

void StreamJoiner::AppendBits(const unsigned char* src, std::uint64_t from, std::uint64_t to) {
  if (from == to) return;
  unsigned shift = static_cast<unsigned>(bits_ % 8);
  if (shift == 0 && from % 8 == 0) {
    // Byte to byte: the common case after a stored block, and for aligned parts.
    buf_.insert(buf_.end(), src + from / 8, src + (to + 7) / 8);
    bits_ += to - from;
    if (bits_ % 8 != 0) buf_.back() &= static_cast<unsigned char>((1u << (bits_ % 8)) - 1);
    return;
  }
  for (std::uint64_t b = from; b < to;) {
    // Up to 8 bits at a time: what is left of the source byte.
    unsigned at = static_cast<unsigned>(b % 8);
    unsigned take = static_cast<unsigned>(std::min<std::uint64_t>(8 - at, to - b));
    unsigned v = (src[b / 8] >> at) & ((1u << take) - 1);
    unsigned out = static_cast<unsigned>(bits_ % 8);
    if (out == 0) buf_.push_back(0);
    buf_.back() = static_cast<unsigned char>(buf_.back() | (v << out));
    if (out + take > 8) buf_.push_back(static_cast<unsigned char>(v >> (8 - out)));
    bits_ += take;
    b += take;
  }
}

void StreamJoiner::Append(const Stream& part) {
  if (part.first_stored == Stream::kNoStored || bits_ % 8 == 0) {
    AppendBits(part.bytes.data(), 0, part.bits);
    return;
  }
  // Up to the first stored block's padding; then the padding that fits here,
  // and the rest of the part, which starts on a byte in both.
  AppendBits(part.bytes.data(), 0, part.first_stored);
  bits_ = (bits_ + 7) / 8 * 8;
  std::uint64_t rest = (part.first_stored + 7) / 8 * 8;
  AppendBits(part.bytes.data(), rest, part.bits);
}

std::vector<unsigned char> StreamJoiner::TakeWholeBytes() {
  std::size_t whole = static_cast<std::size_t>(bits_ / 8 - taken_);
  std::vector<unsigned char> out(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(whole));
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(whole));
  taken_ += whole;
  return out;
}

std::vector<unsigned char> StreamJoiner::Finish() {
  std::vector<unsigned char> out = std::move(buf_);
  buf_.clear();
  taken_ = (bits_ + 7) / 8;
  return out;
}

}  // namespace flate
