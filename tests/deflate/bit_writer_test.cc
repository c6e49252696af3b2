// The bit writer against a bit-at-a-time packing of the same puts: it holds
// up to four bytes back, so alignment, the count of bits written and the
// last bytes must come out as if every bit went straight to the output.
#include "platform/deflate/bit_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace flate {
namespace {

// Bits least significant first, packed one by one: what the writer must give.
struct Reference {
  std::vector<unsigned char> bytes;
  std::uint64_t bits = 0;

  void Put(std::uint32_t v, int count) {
    for (int i = 0; i < count; ++i, ++bits) {
      if (bits % 8 == 0) bytes.push_back(0);
      bytes.back() = static_cast<unsigned char>(bytes.back() | ((v >> i) & 1) << (bits % 8));
    }
  }
  void Align() {
    while (bits % 8 != 0) Put(0, 1);
  }
};

// Random puts of 0 to 32 bits (their high bits set beyond the count, which
// must not show), alignments among them, after bytes already in the output.
TEST(BitWriter, WritesWhatABitAtATimeWould) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> out(seed % 3, 0xa5);
    Reference ref;
    ref.bytes = out;
    ref.bits = ref.bytes.size() * 8;
    {
      BitWriter w(&out);
      for (int i = 0; i < 3000; ++i) {
        if (rng() % 17 == 0) {
          w.AlignToByte();
          ref.Align();
        } else {
          int count = static_cast<int>(rng() % 33);
          std::uint32_t v = static_cast<std::uint32_t>(rng());
          w.Put(v, count);
          ref.Put(v, count);
        }
        ASSERT_EQ(w.bits(), ref.bits) << "seed " << seed << " put " << i;
      }
    }
    EXPECT_EQ(out, ref.bytes) << "seed " << seed;
  }
}

// Flushed with bits of several bytes held, and written on after a flush.
TEST(BitWriter, FlushesEveryBitHeld) {
  std::vector<unsigned char> out;
  BitWriter w(&out);
  w.Put(0x7fffffff, 31);
  w.Flush();
  EXPECT_EQ(out, (std::vector<unsigned char>{0xff, 0xff, 0xff, 0x7f}));
  w.Put(0x3, 2);
  w.Put(0x1ffff, 17);
  EXPECT_EQ(w.bits(), 32u + 19u);
  w.Flush();
  EXPECT_EQ(out, (std::vector<unsigned char>{0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0x07}));
}

}  // namespace
}  // namespace flate
