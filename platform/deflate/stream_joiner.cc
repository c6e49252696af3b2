#include "platform/deflate/stream_joiner.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
  // Up to 32 bits a step through an accumulator that starts with the
  // partial last byte: a byte a step was a few percent of a large entry.
  std::size_t end = static_cast<std::size_t>((to + 7) / 8);  // of src's bytes
  unsigned pending = shift;
  std::uint64_t acc = 0;
  if (pending > 0) {
    acc = buf_.back();
    buf_.pop_back();
  }
  for (std::uint64_t b = from; b < to;) {
    unsigned take = static_cast<unsigned>(std::min<std::uint64_t>(32, to - b));
    std::size_t first = static_cast<std::size_t>(b / 8);
    std::uint64_t word = 0;
    if (std::endian::native == std::endian::little && first + 8 <= end) {
      std::memcpy(&word, src + first, 8);
    } else {
      for (std::size_t k = first; k < end; ++k)
        word |= static_cast<std::uint64_t>(src[k]) << (8 * (k - first));
    }
    acc |= ((word >> (b % 8)) & ((1ull << take) - 1)) << pending;
    pending += take;
    for (; pending >= 8; pending -= 8, acc >>= 8) buf_.push_back(static_cast<unsigned char>(acc));
    b += take;
  }
  if (pending > 0) buf_.push_back(static_cast<unsigned char>(acc));
  bits_ += to - from;
}

void StreamJoiner::AppendPart(const Stream& part, std::uint64_t from, std::uint64_t to) {
  std::uint64_t stored = part.first_stored;
  if (stored == Stream::kNoStored || stored < from || stored >= to || bits_ % 8 == from % 8) {
    AppendBits(part.bytes.data(), from, to);
    return;
  }
  // Up to the first stored block's padding; then the padding that fits here,
  // and the rest of the part, which starts on a byte in both.
  AppendBits(part.bytes.data(), from, stored);
  bits_ = (bits_ + 7) / 8 * 8;
  AppendBits(part.bytes.data(), (stored + 7) / 8 * 8, to);
}

void StreamJoiner::Release() {
  if (!held_.present()) return;
  AppendBits(held_bytes_.data(), held_.from, held_.to);
  held_ = Edge();
  held_bytes_.clear();
}

void StreamJoiner::Append(const Stream& part) {
  std::uint64_t from = 0;  // of the part's bits, what is left to append
  std::vector<unsigned char> bytes;
  Edge joined;
  Edge one;  // a head kept in the tail, with its symbols
  const Edge* head = &part.head;
  if (held_.present() && part.head.present() && part.head_in_tail) {
    one = part.head;
    one.symbols = part.tail.symbols;
    head = &one;
  }
  // The head starts the part, so its first bit says whether it is final.
  if (held_.present() && head->present() &&
      JoinEdges(held_, *head, part.bytes[0] & 1, &bytes, &joined)) {
    held_ = Edge();
    from = part.head.to;
    if (part.tail.present() && part.tail.from == 0 && joined.symbols.size() <= kMaxEdgeSymbols) {
      // The part is that one block: the joined one waits for the next seam.
      held_ = std::move(joined);
      held_.data = part.tail.data;
      held_.window = part.tail.window;
      held_bytes_ = std::move(bytes);
      return;
    }
    AppendBits(bytes.data(), 0, joined.to);
  }
  Release();
  std::uint64_t to = part.tail.present() && part.tail.from >= from ? part.tail.from : part.bits;
  if (from < to) AppendPart(part, from, to);
  if (to == part.bits) return;
  // The tail waits for the next part, in bytes of its own from its bit in the first.
  std::uint64_t first = part.tail.from / 8, end = (part.tail.to + 7) / 8;
  held_bytes_.assign(part.bytes.begin() + static_cast<std::ptrdiff_t>(first),
                     part.bytes.begin() + static_cast<std::ptrdiff_t>(end));
  held_.symbols = part.tail.symbols;
  held_.from = part.tail.from - first * 8;
  held_.to = part.tail.to - first * 8;
  held_.data = part.tail.data;
  held_.window = part.tail.window;
}

std::vector<unsigned char> StreamJoiner::TakeWholeBytes() {
  std::size_t whole = static_cast<std::size_t>(bits_ / 8 - taken_);
  std::vector<unsigned char> out(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(whole));
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(whole));
  taken_ += whole;
  return out;
}

std::vector<unsigned char> StreamJoiner::Finish() {
  Release();
  std::vector<unsigned char> out = std::move(buf_);
  buf_.clear();
  taken_ = (bits_ + 7) / 8;
  return out;
}

}  // namespace flate
