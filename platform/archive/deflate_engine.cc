#include "platform/archive/deflate_engine.h"
#include "platform/archive/zopfli_blocks.h"

#include <libdeflate.h>
#include <zlib.h>
#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <cstdlib>
#include <memory>

namespace archive {
namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A compressor is costly to set up; each worker keeps one per level.
libdeflate_compressor* CompressorFor(int level) {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> cache[13];
  if (!cache[level]) cache[level].reset(libdeflate_alloc_compressor(level));
  return cache[level].get();
}

// libdeflate always ends with a final block. For a part in the middle of an
// entry, find that block's header with zlib (which stops at each block
// boundary and reports the unused bits), clear its final bit and take the
// exact end. Returns false when the stream does not inflate.
bool MakeNonFinal(BitStream* s) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = s->bytes.data();
  z.avail_in = static_cast<uInt>(s->bytes.size());
  std::vector<unsigned char> sink(1 << 16);
  std::uint64_t boundary = 0;
  bool ok = false;
  for (;;) {
    z.next_out = sink.data();
    z.avail_out = static_cast<uInt>(sink.size());
    int r = inflate(&z, Z_BLOCK);
    std::uint64_t pos = static_cast<std::uint64_t>(z.next_in - s->bytes.data()) * 8 -
                        static_cast<std::uint64_t>(z.data_type & 7);
    // At a block boundary zlib has fewer than 8 bits in hand; bit 64 says
    // whether the block just ended was the final one.
    if (r == Z_OK && (z.data_type & 128) && (z.data_type & 64)) r = Z_STREAM_END;
    if (r == Z_STREAM_END) {
      s->bits = pos;
      ok = true;
      break;
    }
    if (r != Z_OK) break;
    if (z.data_type & 128) boundary = pos;
  }
  inflateEnd(&z);
  if (!ok) return false;
  s->bytes[boundary / 8] &= static_cast<unsigned char>(~(1u << (boundary % 8)));
  return true;
}

BitStream Libdeflate(int level, const unsigned char* in, std::size_t size, bool last) {
  libdeflate_compressor* c = CompressorFor(level);
  if (c == nullptr) std::abort();  // out of memory: nothing sound to return
  BitStream s;
  s.bytes.resize(libdeflate_deflate_compress_bound(c, size));
  std::size_t n = libdeflate_deflate_compress(c, in, size, s.bytes.data(), s.bytes.size());
  s.bytes.resize(n);
  s.bits = static_cast<std::uint64_t>(n) * 8;
  if (!last && !MakeNonFinal(&s)) std::abort();  // libdeflate produced a stream zlib rejects
  return s;
}

// Where level 12 cannot shrink a part this small, zopfli still may, cheaply.
constexpr std::size_t kSmallPart = 32 * 1024;
// Below this, zopfli's own block splitter costs more than its passes.
constexpr std::size_t kOwnBlocksBelow = 16 * 1024;

// A pass over a small part takes well under a millisecond per kilobyte, and
// more passes there still win bytes; over large parts they pay less.
int ZopfliIterations(std::size_t size) {
  if (size < kOwnBlocksBelow) return 35;
  if (size < 128 * 1024) return 10;
  return 5;
}

// `level12_bits`: what level 12 made of the part. Where that is little
// smaller than the part (compressed data inside), the bytes to win hide in
// short runs among stored blocks, which zopfli's own splitter finds better.
BitStream Zopfli(const unsigned char* data, std::size_t history, std::size_t size, bool last,
                 std::uint64_t level12_bits) {
  std::size_t length = size - history;
  int iterations = ZopfliIterations(length);
  bool compressible = level12_bits < static_cast<std::uint64_t>(length) * 8 * 9 / 10;
  if (length < kOwnBlocksBelow && compressible)  // a tenth of zopfli's time there
    return ZopfliInOwnBlocks(data, history, size, last, iterations);
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  unsigned char bp = 0;
  unsigned char* out = nullptr;
  std::size_t outsize = 0;
  ZopfliDeflatePart(&options, 2, last ? 1 : 0, data, history, size, &bp, &out, &outsize);
  BitStream s;
  s.bytes.assign(out, out + outsize);
  std::free(out);
  s.bits = static_cast<std::uint64_t>(outsize) * 8 - (bp ? 8 - bp : 0);
  return s;
}

int LevelFor(Effort effort) {
  switch (effort) {
    case Effort::kMaximum: return 12;
    case Effort::kNormal: return 9;
    case Effort::kFast: return 4;
    case Effort::kSuperFast:
    case Effort::kStore: break;
  }
  return 1;
}

}  // namespace

BitStream CompressPart(Effort effort, const unsigned char* data, std::size_t history,
                       std::size_t size, bool last) {
  std::size_t length = size - history;
  BitStream best = Libdeflate(LevelFor(effort), data + history, length, last);
  // zopfli where level 12 found something to squeeze, or where the part is
  // small enough that zopfli's few bytes (a compressed file's header) come
  // cheap; on large data level 12 cannot shrink, it spends its full time to
  // win a few bytes at most.
  bool shrinks = best.bits < static_cast<std::uint64_t>(length) * 8;
  if (effort == Effort::kMaximum && (shrinks || length < kSmallPart)) {
    BitStream z = Zopfli(data, history, size, last, best.bits);
    if (z.bits < best.bits) best = std::move(z);
  }
  return best;
}

void StreamJoiner::Append(const BitStream& part) {
  // A part may hold stored blocks, whose padding assumes the part starts on
  // a byte; an empty stored block after an unaligned end gets it there.
  if (bits_ % 8 != 0) {
    std::uint64_t aligned = (bits_ + 3 + 7) / 8 * 8;
    buf_.resize(static_cast<std::size_t>(aligned / 8 - taken_), 0);
    buf_.insert(buf_.end(), {0x00, 0x00, 0xff, 0xff});
    bits_ = aligned + 32;
  }
  std::size_t need = static_cast<std::size_t>((part.bits + 7) / 8);
  buf_.insert(buf_.end(), part.bytes.begin(), part.bytes.begin() + static_cast<std::ptrdiff_t>(need));
  bits_ += part.bits;
  if (bits_ % 8 != 0) buf_.back() &= static_cast<unsigned char>((1u << (bits_ % 8)) - 1);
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

}  // namespace archive
