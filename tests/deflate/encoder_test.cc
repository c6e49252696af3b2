#include "platform/deflate/encoder.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/deflate/bit_writer.h"
#include "platform/deflate/block.h"
#include "platform/deflate/match_finder.h"
#include "platform/deflate/parse.h"
#include "platform/deflate/stream_joiner.h"
#include "tests/deflate/inflate.h"
#include "tests/support/data_kinds.h"

namespace flate {
namespace {

using klampakt_test::Binary;
using klampakt_test::DataKind;
using klampakt_test::DataKinds;
using klampakt_test::Random;
using klampakt_test::Text;

Stream Whole(const std::string& s) {
  return Encode(reinterpret_cast<const unsigned char*>(s.data()), 0, s.size(), true,
                EncodeOptions{});
}

TEST(Encoder, EveryKindOfDataRoundTripsThroughZlibAndLibdeflate) {
  for (const DataKind& k : DataKinds()) {
    Stream s = Whole(k.data);
    ASSERT_EQ((s.bits + 7) / 8, s.bytes.size()) << k.what;
    EXPECT_TRUE(ZlibInflate(s.bytes, k.data.size()) == k.data) << k.what;
    EXPECT_TRUE(LibdeflateInflate(s.bytes, k.data.size()) == k.data) << k.what;
    // Never more than stored blocks cost, give or take their padding.
    EXPECT_LE(s.bytes.size(), k.data.size() + 5 * (k.data.size() / 65535 + 1)) << k.what;
  }
}

// The two references: libdeflate's strongest level and zopfli's default.
TEST(Encoder, NoLargerThanLibdeflatesLevel12OrZopfli) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(12);
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  for (const DataKind& k : DataKinds()) {
    std::size_t ours = Whole(k.data).bytes.size();
    Bytes ref(libdeflate_deflate_compress_bound(c, k.data.size()));
    EXPECT_LE(ours,
              libdeflate_deflate_compress(c, k.data.data(), k.data.size(), ref.data(), ref.size()))
        << k.what;
    unsigned char* out = nullptr;
    std::size_t zopfli = 0;
    ZopfliCompress(&options, ZOPFLI_FORMAT_DEFLATE,
                   reinterpret_cast<const unsigned char*>(k.data.data()), k.data.size(), &out,
                   &zopfli);
    std::free(out);
    EXPECT_LE(ours, zopfli) << k.what;
  }
  libdeflate_free_compressor(c);
}

// A short text whose one match (a repeated "lie") would cost more in the
// header, a distance code and a length symbol, than it wins: written as
// literals alone, a dynamic block without distance code, as small as
// level 12's.
TEST(Encoder, SmallBlockWhoseMatchesDoNotPayIsWrittenAsLiterals) {
  const std::string text = "delta hotel golf charlie india foxtrot juliet";
  Stream s = Whole(text);
  EXPECT_TRUE(ZlibInflate(s.bytes, text.size()) == text);
  ASSERT_GE(s.bytes.size(), 2u);
  EXPECT_EQ(s.bytes[0] & 7, 5);          // final, dynamic
  EXPECT_EQ((s.bytes[0] >> 3) & 31, 0);  // 257 litlen lengths
  EXPECT_EQ(s.bytes[1] & 31, 0);         // one distance length
  libdeflate_compressor* c = libdeflate_alloc_compressor(12);
  Bytes ref(libdeflate_deflate_compress_bound(c, text.size()));
  EXPECT_LE(s.bytes.size(),
            libdeflate_deflate_compress(c, text.data(), text.size(), ref.data(), ref.size()));
  libdeflate_free_compressor(c);
}

// A part joined after every bit offset, with the bytes before it as history:
// fixed-code blocks of j 9-bit literals end at 10 + 9j bits, so j = 0..7 gives
// all eight. The part holds a stored block, whose padding moves with it.
TEST(Encoder, PartsJoinAtAnyBitOffset) {
  std::string part = Text(5000, 8) + Random(3000, 9) + Text(5000, 8);
  for (int j = 0; j < 8; ++j) {
    std::string head(static_cast<std::size_t>(j), '\xff');
    Stream first;
    {
      BitWriter w(&first.bytes);
      Symbols lits(static_cast<std::size_t>(j), Symbol{0xff, 0});
      WriteFixed(lits.data(), lits.size(), false, &w);
      first.bits = w.bits();
    }
    ASSERT_EQ(first.bits % 8, static_cast<std::uint64_t>((2 + j) % 8));
    std::string all = head + part;
    Stream second = Encode(reinterpret_cast<const unsigned char*>(all.data()), head.size(),
                           all.size(), true, EncodeOptions{});
    ASSERT_NE(second.first_stored, Stream::kNoStored);
    StreamJoiner joiner;
    joiner.Append(first);
    joiner.Append(second);
    // Only the stored block's padding may change, by less than a byte.
    EXPECT_LT(joiner.bits() > first.bits + second.bits ? joiner.bits() - first.bits - second.bits
                                                       : first.bits + second.bits - joiner.bits(),
              8u)
        << "offset " << j;
    Bytes joined = joiner.TakeWholeBytes();
    Bytes rest = joiner.Finish();
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_TRUE(ZlibInflate(joined, all.size()) == all) << "offset " << j;
    EXPECT_TRUE(LibdeflateInflate(joined, all.size()) == all) << "offset " << j;
  }
}

// `data` cut into parts of `part` bytes, each with the window before it as
// history, encoded on `threads` threads each taking every threads-th part.
std::vector<Stream> Parts(const std::string& data, std::size_t part, std::size_t threads) {
  std::vector<Stream> parts((data.size() + part - 1) / part);
  auto encode = [&](std::size_t i) {
    std::size_t at = i * part, history = std::min<std::size_t>(at, kWindow);
    std::size_t end = std::min(at + part, data.size());
    parts[i] = Encode(reinterpret_cast<const unsigned char*>(data.data()) + at - history, history,
                      history + end - at, end == data.size(), EncodeOptions{});
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (std::size_t i = t; i < parts.size(); i += threads) encode(i);
    });
  for (auto& t : pool) t.join();
  return parts;
}

Bytes Joined(const std::vector<Stream>& parts, std::uint64_t* bits = nullptr) {
  StreamJoiner joiner;
  Bytes out;
  for (const Stream& p : parts) {
    joiner.Append(p);
    Bytes b = joiner.TakeWholeBytes();
    out.insert(out.end(), b.begin(), b.end());
  }
  if (bits) *bits = joiner.bits();
  Bytes rest = joiner.Finish();
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// At a seam the joiner may put the last block of one part and the first of
// the next under one code. Parts of one block each chain the joined block
// on to the next seam; a stored block in a middle part moves its padding.
// The joined stream decodes, is never larger than the parts laid end to end
// (their stored padding aside), and is smaller where the statistics go on.
TEST(Encoder, SeamsJoinedUnderOneCodeStillDecode) {
  struct Case {
    const char* what;
    std::string data;
    std::size_t part;
    bool joins;  // a seam must have paid
  } cases[] = {
      {"text, parts of many blocks", Text(400000, 21), 100000, true},
      {"text, parts of one block", Text(90000, 22), 15000, true},
      {"random in the middle part", Text(20000, 23) + Random(20000, 24) + Text(20000, 25), 20000,
       false},
      {"stored block after a joined head",
       Text(40000, 26) + Text(10000, 27) + Random(3000, 28) + Text(27000, 29), 40000, true},
      {"binary", Binary(150000), 50000, false},
  };
  for (const Case& c : cases) {
    std::vector<Stream> parts = Parts(c.data, c.part, 1);
    std::uint64_t apart = 0, joined_bits = 0;
    for (const Stream& p : parts) apart += p.bits;
    Bytes joined = Joined(parts, &joined_bits);
    EXPECT_TRUE(ZlibInflate(joined, c.data.size()) == c.data) << c.what;
    EXPECT_TRUE(LibdeflateInflate(joined, c.data.size()) == c.data) << c.what;
    EXPECT_LE(joined_bits, apart + 8 * parts.size()) << c.what;
    if (c.joins) {
      EXPECT_LT(joined_bits + 64, apart) << c.what;
    }
  }
}

// The joined stream depends on the parts alone: the same bytes whichever
// thread encoded which part, and whatever the joining thread did before.
TEST(Encoder, SeamsJoinTheSameOnAnyNumberOfThreads) {
  std::string data = Text(150000, 31) + Binary(60000) + Text(150000, 32);
  Bytes one = Joined(Parts(data, 40000, 1));
  for (std::size_t threads : {2u, 3u, 5u}) {
    Whole(Random(50000, 33));  // leaves other tables in this thread's workspace
    EXPECT_EQ(Joined(Parts(data, 40000, threads)), one) << threads << " threads";
  }
}

// The thread-local match finder keeps tables from earlier parts: what a
// thread did before must not show in what it makes next.
TEST(Encoder, SameStreamOnAnyThreadWhateverItDidBefore) {
  std::vector<DataKind> kinds = DataKinds();
  std::vector<Bytes> alone;
  for (const DataKind& k : kinds) alone.push_back(Whole(k.data).bytes);
  std::vector<Bytes> mixed(kinds.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < kinds.size(); i += 3)
        mixed[i] = Whole(kinds[kinds.size() - 1 - i].data).bytes;
    });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    EXPECT_EQ(mixed[i], alone[kinds.size() - 1 - i]) << kinds[i].what;
}

// A block that starts the part is written with the part's own fixed-code
// parse up to the block's end, where a symbol of it ends there, instead of
// a parse of its own: the two must be the same parse, with history or not.
TEST(Encoder, FixedParseOfAPartStartsWithThatOfEachRangeEndingOnItsSymbols) {
  struct Case {
    const char* what;
    std::string data;
    std::size_t history;
  } cases[] = {{"text", Text(3000, 41), 0},
               {"tiny text", Text(120, 42), 0},
               {"binary", Binary(2500), 0},
               {"text after history", Text(9000, 43), 6000}};
  MatchFinder finder;
  MatchCache matches;
  ParseScratch scratch;
  CostModel fixed = CostModel::Fixed();
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const unsigned char*>(c.data.data());
    finder.Find(data, c.history, c.data.size(), 1u << 20, &matches);
    std::size_t n = c.data.size() - c.history;
    Symbols whole;
    OptimalParse({data, c.history, 0, n}, matches, fixed, &scratch, &whole);
    std::size_t end = 0;
    for (std::size_t k = 0; k < whole.size(); ++k) {
      end += whole[k].dist == 0 ? 1u : std::size_t{whole[k].litlen};
      Symbols own;
      OptimalParse({data, c.history, 0, end}, matches, fixed, &scratch, &own);
      ASSERT_TRUE(std::equal(own.begin(), own.end(), whole.begin(),
                             whole.begin() + static_cast<std::ptrdiff_t>(k) + 1) &&
                  own.size() == k + 1)
          << c.what << ", range ending at " << end;
    }
  }
}

}  // namespace
}  // namespace flate
