/*
 * Compresses sample data part by part, joins the parts into one raw Deflate stream and has zlib
 * inflate it back to compare with the input. The joiner is also checked alone, byte for byte,
 * including a part that ends inside a byte.
 */
#include "platform/archive/deflate_engine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace archive {
namespace {

// Window bits of -15 select raw Deflate, with no zlib header or checksum. The buffer holds one
// byte more than the limit, so a stream that yields too much cannot pass for the input.
std::string Inflate(const std::vector<unsigned char>& in, std::size_t limit) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out(limit + 1, '\0');
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int r = inflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return r == Z_STREAM_END ? out : "<bad stream>";
}

// Text that repeats across part seams, with noise so blocks end at odd bits.
std::string Sample(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    s += "record " + std::to_string(rng() % 5000) + " of the sample;";
    if (rng() % 7 == 0) s += static_cast<char>(rng());
  }
  s.resize(size);
  return s;
}

std::vector<unsigned char> CompressInParts(Effort effort, const std::string& data) {
  StreamJoiner joiner;
  std::vector<unsigned char> out;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  for (std::size_t at = 0; at < data.size(); at += kPartSize) {
    std::size_t len = std::min(kPartSize, data.size() - at);
    // Up to kWindow bytes before the part go along as history, so matches can reach back across
    // the seam; the first part has none. The two offsets bound the part within that buffer, and
    // the last argument is true for the final part only.
    std::size_t history = std::min(at, kWindow);
    joiner.Append(CompressPart(effort, p + at - history, history, history + len, at + len == data.size()));
    // Bits that do not fill a byte stay in the joiner for the next part; Finish hands out what
    // remains.
    std::vector<unsigned char> bytes = joiner.TakeWholeBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  std::vector<unsigned char> rest = joiner.Finish();
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

TEST(DeflateEngine, PartsJoinIntoOneStreamThatInflatesToTheInput) {
  struct Case {
    Effort effort;
    std::size_t size;
  } cases[] = {
      {Effort::kNormal, 1},
      {Effort::kNormal, kPartSize},
      {Effort::kNormal, kPartSize + 1},
      {Effort::kFast, 3 * kPartSize + 12345},
      {Effort::kSuperFast, 2 * kPartSize - 1},
      {Effort::kMaximum, 5000},
      {Effort::kMaximum, kPartSize + 5000},  // a small last part, with history
  };
  for (const Case& c : cases) {
    std::string data = Sample(c.size, static_cast<unsigned>(c.size));
    std::vector<unsigned char> stream = CompressInParts(c.effort, data);
    EXPECT_TRUE(Inflate(stream, data.size()) == data) << "size " << c.size;
    // The 16 spare bytes are for tiny inputs: at size 1 the bound is 0 + 16.
    EXPECT_LT(stream.size(), data.size() / 2 + 16) << "size " << c.size;
  }
}

TEST(DeflateEngine, IncompressibleDataStillMakesAValidStream) {
  std::mt19937 rng(7);
  std::string data(kPartSize + 5000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  EXPECT_TRUE(Inflate(CompressInParts(Effort::kMaximum, data), data.size()) == data);
}

TEST(DeflateEngine, JoinerStartsEveryPartOnAByte) {
  StreamJoiner aligned;
  aligned.Append({{0xff}, 8});
  aligned.Append({{0x01}, 8});
  EXPECT_EQ(aligned.Finish(), (std::vector<unsigned char>{0xff, 0x01}));
  // After 3 bits: an empty stored block (3 header bits, padding, LEN, NLEN).
  StreamJoiner odd;
  odd.Append({{0xfd}, 3});
  odd.Append({{0xab}, 8});
  // Only the low 3 bits of 0xfd count (101), so with three zero header bits and two of padding the
  // first byte is 0x05. LEN and NLEN bring the total to 40 bits, and 0xab to 48.
  EXPECT_EQ(odd.bits(), 48u);
  EXPECT_EQ(odd.Finish(), (std::vector<unsigned char>{0x05, 0x00, 0x00, 0xff, 0xff, 0xab}));
}

}  // namespace
}  // namespace archive
