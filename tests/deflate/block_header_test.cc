// A dynamic block's header read back by a decoder of our own, to see which
// repeat codes it sends the code lengths with and which distance code.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/deflate/bit_writer.h"
#include "platform/deflate/block.h"
#include "platform/zip/le_bytes.h"
#include "platform/zip/zip_format.h"
#include "platform/zip/zip_records.h"
#include "tests/deflate/inflate.h"
#include "tests/support/archivers.h"

namespace flate {
namespace {

class BitReader {
 public:
  explicit BitReader(const Bytes& in) : in_(in) {}
  unsigned Get(int count) {
    unsigned v = 0;
    for (int i = 0; i < count; ++i, ++at_)
      v |= static_cast<unsigned>((in_.at(at_ / 8) >> (at_ % 8)) & 1) << i;
    return v;
  }

 private:
  const Bytes& in_;
  std::size_t at_ = 0;
};

// Decodes one symbol of the canonical code of `lengths`, a bit at a time:
// the codes of each length follow those of the length before, by symbol.
int Decode(const std::vector<int>& lengths, BitReader* r) {
  int code = 0, first = 0;
  for (int len = 1; len <= 15; ++len) {
    code |= static_cast<int>(r->Get(1));
    std::vector<int> of_len;
    for (std::size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == len) of_len.push_back(static_cast<int>(s));
    int count = static_cast<int>(of_len.size());
    if (code - first < count) return of_len[static_cast<std::size_t>(code - first)];
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

struct Header {
  std::vector<int> lengths;  // litlen then distance, as sent
  std::set<int> repeat_codes;
};

// The header of the dynamic block starting at bit 0.
Header ReadHeader(const Bytes& in) {
  constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  BitReader r(in);
  EXPECT_EQ(r.Get(3) >> 1, 2u);
  int hlit = static_cast<int>(r.Get(5)) + 257, hdist = static_cast<int>(r.Get(5)) + 1;
  int hclen = static_cast<int>(r.Get(4)) + 4;
  std::vector<int> cl(19, 0);
  for (int i = 0; i < hclen; ++i)
    cl[static_cast<std::size_t>(kOrder[i])] = static_cast<int>(r.Get(3));
  Header h;
  while (static_cast<int>(h.lengths.size()) < hlit + hdist) {
    int sym = Decode(cl, &r);
    if (sym < 0) {
      ADD_FAILURE() << "undecodable code-length symbol";
      break;
    }
    if (sym < 16) {
      h.lengths.push_back(sym);
      continue;
    }
    h.repeat_codes.insert(sym);
    int value = sym == 16 ? h.lengths.back() : 0;
    int times = sym == 16   ? 3 + static_cast<int>(r.Get(2))
                : sym == 17 ? 3 + static_cast<int>(r.Get(3))
                            : 11 + static_cast<int>(r.Get(7));
    h.lengths.insert(h.lengths.end(), static_cast<std::size_t>(times), value);
  }
  return h;
}

// Literals of byte b, counts[b] of each, in rounds so that the data mixes them.
std::string DataOf(const std::array<std::uint32_t, 256>& counts) {
  std::string data;
  for (std::uint32_t round = 0;; ++round) {
    bool any = false;
    for (int b = 0; b < 256; ++b)
      if (counts[static_cast<std::size_t>(b)] > round) data += static_cast<char>(b), any = true;
    if (!any) return data;
  }
}

// The literals of `data`.
Symbols LiteralsOf(const std::string& data) {
  Symbols symbols;
  for (char ch : data) symbols.push_back({static_cast<unsigned char>(ch), 0});
  return symbols;
}

// The dynamic code BuildDynamic gives `symbols`.
DynamicCode CodeOf(const Symbols& symbols) {
  Histogram h;
  h.Add(symbols.data(), symbols.size());
  DynamicCode code;
  BuildDynamic(h, &code);
  return code;
}

// A block's symbols as written alone: the bytes, and the bits it took.
Bytes Written(const DynamicCode& code, const Symbols& symbols, bool final, std::uint64_t* bits) {
  Bytes out;
  BitWriter w(&out);
  WriteDynamic(code, symbols.data(), symbols.size(), final, &w);
  *bits = w.bits();
  w.Flush();
  return out;
}

// The repeat codes where they pay, none where none would: lengths in long
// runs of zeros (18), in shorter runs of zeros (17), in runs of one used
// length (16), and alternating lengths with no run at all. In every case
// the header sends the code's lengths, costs what the code says, and the
// block inflates to its data.
TEST(DynamicHeader, SendsRunsWithTheRepeatCodesThatPay) {
  struct Case {
    const char* what;
    std::array<std::uint32_t, 256> counts;
    std::set<int> expected;  // repeat codes the header must use (all of them when `exactly`)
    bool exactly;
  };
  Case two{"two letters", {}, {18}, false}, sparse{"every eleventh byte", {}, {17}, false},
      flat{"every byte alike", {}, {16}, false}, alternating{"counts alternating", {}, {}, true};
  two.counts['a'] = 50, two.counts['b'] = 30;
  for (int b = 0; b < 256; ++b) {
    std::size_t i = static_cast<std::size_t>(b);
    if (b % 11 == 0) sparse.counts[i] = 1 + static_cast<std::uint32_t>(b * 7 % 40);
    flat.counts[i] = 40;
    alternating.counts[i] = b % 2 ? 1 : 1000;
  }
  for (const Case& c : {two, sparse, flat, alternating}) {
    std::string data = DataOf(c.counts);
    Symbols symbols = LiteralsOf(data);
    DynamicCode code = CodeOf(symbols);
    std::uint64_t bits;
    Bytes out = Written(code, symbols, true, &bits);
    EXPECT_EQ(bits, code.bits()) << c.what;
    EXPECT_TRUE(ZlibInflate(out, data.size()) == data) << c.what;
    Header header = ReadHeader(out);
    std::vector<int> sent(code.ll_len, code.ll_len + code.hlit);
    sent.insert(sent.end(), code.d_len, code.d_len + code.hdist);
    EXPECT_EQ(header.lengths, sent) << c.what;
    for (int r : c.expected) EXPECT_EQ(header.repeat_codes.count(r), 1u) << c.what << ": " << r;
    if (c.exactly) {
      EXPECT_EQ(header.repeat_codes, c.expected) << c.what;
    }
  }
}

// Headers are kept by the lengths they send: blocks whose codes come back,
// or come back but for one length, each cost what their code says written
// out, and inflate to their data.
TEST(DynamicHeader, CostsWhatItsCodeSaysWhereCodesComeBack) {
  std::mt19937 rng(5);
  std::string base;
  for (int i = 0; i < 400; ++i) base += "abcdefghij"[rng() % static_cast<unsigned>(i % 7 + 3)];
  for (int round = 0; round < 300; ++round) {
    std::string data = base;
    for (int k = static_cast<int>(rng() % 3); k > 0; --k)
      data[rng() % data.size()] = "abcdefghijklmnop"[rng() % 16];
    Symbols symbols = LiteralsOf(data);
    DynamicCode code = CodeOf(symbols);
    std::uint64_t bits;
    Bytes out = Written(code, symbols, true, &bits);
    ASSERT_EQ(bits, code.bits()) << "round " << round;
    ASSERT_TRUE(ZlibInflate(out, data.size()) == data) << "round " << round;
  }
}

// A ZIP archive of one entry, `name`, deflated as `stream`.
std::string ZipOf(const std::string& name, const Bytes& stream, const std::string& data) {
  archive::NewEntry e;
  e.name = name;
  e.method = 8;
  e.crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  e.csize = stream.size();
  e.usize = data.size();
  std::string zip = archive::BuildLocal(e);
  zip.append(stream.begin(), stream.end());
  std::string central = archive::BuildCentral(e, 0);
  std::uint64_t cd_offset = zip.size();
  zip += central;
  std::string end(archive::kEndFixed, '\0');  // a blank end record, the fields set below
  archive::Put32(archive::U(end), archive::kEndSig);
  zip += archive::BuildEnd({}, {}, end, 1, central.size(), cd_offset, zip.size());
  return zip;
}

// A block of literals alone sends no distance code: one distance length,
// zero (not two one-bit codes, which the code-length code would have to
// carry too), and no length symbol's either, since some decoders refuse
// lengths without distances. It costs what it writes, and a stream of such
// blocks inflates in zlib, libdeflate and Info-ZIP's unzip. One distance
// used still gets one bit, in a complete code.
TEST(DynamicHeader, BlocksOfLiteralsSendNoDistanceCode) {
  std::array<std::uint32_t, 256> skewed{}, even{}, sparse{};
  for (std::size_t b = 0; b < 26; ++b)
    skewed['a' + b] = static_cast<std::uint32_t>(1 + 40 / (b + 1));
  for (std::size_t b = 0; b < 10; ++b) even['0' + b] = 12;
  for (std::size_t b = 0; b < 256; b += 9) sparse[b] = static_cast<std::uint32_t>(1 + b % 5);
  const std::array<std::uint32_t, 256>* blocks[] = {&skewed, &even, &sparse};
  Bytes stream;
  std::string all;
  {
    BitWriter w(&stream);
    for (std::size_t i = 0; i < std::size(blocks); ++i) {
      std::string data = DataOf(*blocks[i]);
      Symbols symbols = LiteralsOf(data);
      DynamicCode code = CodeOf(symbols);
      std::uint64_t bits;
      Bytes alone = Written(code, symbols, true, &bits);
      EXPECT_EQ(bits, code.bits()) << "block " << i;
      Header header = ReadHeader(alone);
      EXPECT_EQ(header.lengths.size(), 258u) << "block " << i;
      EXPECT_EQ(header.lengths.back(), 0) << "block " << i;
      EXPECT_TRUE(LibdeflateInflate(alone, data.size()) == data) << "block " << i;
      std::uint64_t from = w.bits();
      WriteDynamic(code, symbols.data(), symbols.size(), i + 1 == std::size(blocks), &w);
      EXPECT_EQ(w.bits() - from, code.bits()) << "block " << i;
      all += data;
    }
  }
  EXPECT_TRUE(ZlibInflate(stream, all.size()) == all);
  EXPECT_TRUE(LibdeflateInflate(stream, all.size()) == all);
  klampakt_test::ScopedTempDir dir;
  {
    std::string zip = ZipOf("letters.txt", stream, all);
    std::FILE* f = std::fopen("letters.zip", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(zip.data(), 1, zip.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(klampakt_test::Sh("unzip -tqq letters.zip >/dev/null 2>&1"), 0);

  // A run: one distance, of one bit, beside an unused one.
  Symbols run = {{'a', 0}, {200, 1}, {'b', 0}, {100, 1}};
  DynamicCode code = CodeOf(run);
  std::uint64_t bits;
  Bytes out = Written(code, run, true, &bits);
  EXPECT_EQ(bits, code.bits());
  std::vector<int> distances(code.d_len, code.d_len + code.hdist);
  EXPECT_EQ(distances, (std::vector<int>{1, 1}));
  std::string data = std::string(201, 'a') + std::string(101, 'b');
  EXPECT_TRUE(ZlibInflate(out, data.size()) == data);
  EXPECT_TRUE(LibdeflateInflate(out, data.size()) == data);
}

}  // namespace
}  // namespace flate
