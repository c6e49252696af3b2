#include "platform/pkzip/deflate_engine.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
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

int BlockType(const std::vector<unsigned char>& b, std::uint64_t pos) {
  auto bit = [&](std::uint64_t p) { return (b[p / 8] >> (p % 8)) & 1; };
  return bit(pos + 1) | bit(pos + 2) << 1;
}

// Walks libdeflate's blocks with zlib, which stops at each block boundary
// and tells how many bits of the last byte it used: notes where the first
// stored block's padding starts (for joining at the bit) and, for a part in
// the middle of an entry, clears the final bit of the last block and takes
// the exact end. Returns false when the stream does not inflate.
bool WalkBlocks(BitStream* s, bool last) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = s->bytes.data();
  z.avail_in = static_cast<uInt>(s->bytes.size());
  // What inflates is thrown away: one buffer a thread, not one zeroed a part.
  thread_local std::vector<unsigned char> sink(1 << 16);
  std::uint64_t boundary = 0;
  bool ok = false;
  auto note = [&](std::uint64_t at) {
    if (s->first_stored == BitStream::kNoStored && BlockType(s->bytes, at) == 0)
      s->first_stored = at + 3;
  };
  note(0);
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
    if ((z.data_type & 128) && pos != boundary) {
      boundary = pos;
      note(pos);
    }
  }
  inflateEnd(&z);
  if (!ok) return false;
  if (!last) s->bytes[boundary / 8] &= static_cast<unsigned char>(~(1u << (boundary % 8)));
  return true;
}

// libdeflate's stream of a part, walked (WalkBlocks) only once it is taken
// or its exact length decides something: a candidate that loses by more
// than a byte is never inflated (on large parts the walk cost a third of
// the level-1 candidate).
class Candidate {
 public:
  Candidate(int level, const unsigned char* in, std::size_t size, bool last) : last_(last) {
    libdeflate_compressor* c = CompressorFor(level);
    if (c == nullptr) std::abort();  // out of memory: nothing sound to return
    s_.bytes.resize(libdeflate_deflate_compress_bound(c, size));
    std::size_t n = libdeflate_deflate_compress(c, in, size, s_.bytes.data(), s_.bytes.size());
    if (n == 0) std::abort();  // within the bound it always fits
    s_.bytes.resize(n);
    s_.bits = static_cast<std::uint64_t>(n) * 8;
  }

  /// Whether the stream takes more than `bound` bits. Its last byte holds
  /// one bit of it at least.
  bool Over(std::uint64_t bound) {
    if (!walked_ && s_.bits - 7 > bound) return true;
    if (!walked_ && s_.bits <= bound) return false;
    return Bits() > bound;
  }
  std::uint64_t Bits() {
    Walk();
    return s_.bits;
  }
  BitStream Take() {
    Walk();
    return std::move(s_);
  }

 private:
  void Walk() {
    if (walked_) return;
    if (!WalkBlocks(&s_, last_)) std::abort();  // libdeflate produced a stream zlib rejects
    walked_ = true;
  }

  BitStream s_;
  bool last_;
  bool walked_ = false;
};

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

// Level 12 is a candidate on compressed data. On a compressible part it is
// worth its time only below kLevel12Always: there it costs little, and on
// about one text of a few hundred bytes in a thousand it is a byte smaller.
// Above, ours was smaller on every one of 16,319 parts of the jars, headers
// and small texts measured, and 0.5 to 2% smaller on every large one, where
// level 12 costs a quarter of our encoder's time. Below kLevel12Below it
// has the last word on which parts are compressed data: some that level 1
// barely shrinks, it shrinks by more than 3%.
constexpr std::size_t kLevel12Always = 4 * 1024;
constexpr std::size_t kLevel12Below = 64 * 1024;

// Whether libdeflate's stream of `length` bytes says they are compressed
// already: shrunk by less than 3%.
bool Compressed(std::size_t length, Candidate* c) {
  return c->Over(static_cast<std::uint64_t>(length) * 8 * 97 / 100);
}

// How hard our encoder works. On compressed data the bytes to win are in
// headers and seams, and a pass or two finds them. A large part's later
// passes win less than a small one's, over more bytes: it stops sooner.
constexpr int kCompressedPasses = 2;
constexpr int kLargePartPasses = 10;
// Whole parts of entries larger than one mostly mix kinds of data (a
// header, then text, then a table). Their first parse takes its statistics
// stretch by stretch: 10 MB of headers came out 0.09% smaller, libstdc++
// 0.03%; smaller entries (class files, headers of 64 to 330 KiB) lost and
// won some dozens of bytes each, a little more lost than won. And they
// have many blocks, where a pass that does not pay is rarely followed by
// one that does: stopping at the first lost 0.01% on the 10 MB and took a
// tenth less time.
constexpr std::size_t kStatsStretch = 16 * 1024;
constexpr int kMixedPartIdlePasses = 1;

flate::EncodeOptions OptionsFor(std::size_t length, bool compressed) {
  flate::EncodeOptions options;
  if (compressed) {
    options.max_passes = kCompressedPasses;
    options.thorough = false;
  } else {
    options.max_passes = length < kLevel12Below ? flate::kDefaultMaxPasses : kLargePartPasses;
    if (length >= kPartSize) {
      options.stats_stretch = kStatsStretch;
      options.idle_passes = kMixedPartIdlePasses;
    }
  }
  return options;
}

}  // namespace

std::size_t PartSize(std::uint64_t size) {
  // A seam costs a block header (some 60 bytes of text) and what the parts
  // would have shared: parts as large as memory allows. An entry of 4 MB
  // and more has work for eight cores.
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(size, 1), kPartSize));
}

BitStream CompressPart(Effort effort, const unsigned char* data, std::size_t history,
                       std::size_t size, bool last) {
  std::size_t length = size - history;
  if (effort != Effort::kMaximum)
    return Candidate(LevelFor(effort), data + history, length, last).Take();
  // Level 1 tells compressed data from the rest at a hundredth of the cost,
  // and stays a candidate. What it takes for compressed, level 12 looks at
  // again: on a small part it has the last word.
  Candidate best(length < kLevel12Always ? 12 : 1, data + history, length, last);
  bool compressed = Compressed(length, &best);
  if (compressed && length >= kLevel12Always) {
    Candidate level12(12, data + history, length, last);
    if (length < kLevel12Below) compressed = Compressed(length, &level12);
    if (!level12.Over(best.Bits())) best = std::move(level12);
  }
  BitStream ours = flate::Encode(data, history, size, last, OptionsFor(length, compressed));
  if (ours.bits == 0 || best.Over(ours.bits - 1)) return ours;  // no longer than the best
  return best.Take();
}

}  // namespace archive
