/*
 * Checks that data compressed in parts joins into one stream that inflates to the input, and that
 * the archive does not depend on the number of cores. The first two tests compress in process and
 * inflate with zlib. The last runs the command-line tools in a scratch directory and compares
 * whole archives.
 */
#include "platform/pkzip/deflate_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/deflate/inflate.h"
#include "tests/support/archivers.h"
#include "tests/support/compress_in_parts.h"

namespace archive {
namespace {

// Text that repeats across part seams, with noise so blocks end at odd bits.
std::string Sample(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    s += "record " + std::to_string(rng() % 5000) + " of the sample;";
    if (rng() % 7 == 0) s += static_cast<char>(rng());
  }
  // The loop overshoots by part of a record; the cut gives the exact size, which the cases just
  // around kPartSize depend on.
  s.resize(size);
  return s;
}

std::vector<unsigned char> CompressInParts(Effort effort, const std::string& data) {
  return klampakt_test::CompressInParts(effort, reinterpret_cast<const unsigned char*>(data.data()),
                                        data.size());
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
    EXPECT_TRUE(flate::ZlibInflate(stream, data.size()) == data) << "size " << c.size;
    // The 16 bytes are for the one-byte case, where half the size rounds down to 0 but a stream
    // still takes some.
    EXPECT_LT(stream.size(), data.size() / 2 + 16) << "size " << c.size;
  }
}

TEST(DeflateEngine, IncompressibleDataStillMakesAValidStream) {
  std::mt19937 rng(7);
  std::string data(kPartSize + 5000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  EXPECT_TRUE(flate::ZlibInflate(CompressInParts(Effort::kMaximum, data), data.size()) == data);
}

// The parts of a large entry run on however many cores there are; the
// archive must not show how many there were.
TEST(DeflateEngine, SameArchiveOnOneCoreAndOnFour) {
  using namespace klampakt_test;
  ScopedTempDir dir;
  // Three full parts and a short fourth, so four cores can each have one.
  std::string data = Sample(3 * kPartSize + 12345, 9);
  ASSERT_EQ(
      Sh("mkdir src && cd src && head -c 200000 /dev/urandom > noise && zip -q -1 ../in.zip noise"),
      0);
  {
    std::FILE* f = std::fopen("src/text", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(Sh("cd src && zip -q -1 ../in.zip text"), 0);
  std::string zips[2];
  const char* cpus[2] = {"0", "0-3"};
  for (int i = 0; i < 2; ++i) {
    // Both rounds start from a copy of the same in.zip, so the noise, different on each run of the
    // test, is the same in both archives.
    ASSERT_EQ(Sh("rm -rf morvex && mkdir morvex && cp in.zip work.zip"), 0);
    Pkunzip("WORK.ZIP .\\MORVEX");
    ASSERT_EQ(Sh(std::string("taskset -c ") + cpus[i] + " " + Tool("pkzip") +
                 " -ex -k -m WORK.ZIP 'MORVEX\\*.*' >/dev/null 2>&1"),
              0);
    zips[i] = "on-" + std::to_string(i) + ".zip";
    ASSERT_EQ(Sh("mv work.zip " + zips[i]), 0);
  }
  EXPECT_EQ(Sh("cmp -s " + zips[0] + " " + zips[1]), 0);
  EXPECT_EQ(Sh("unzip -tqq " + zips[0] + " >/dev/null"), 0);
  // Random noise does not shrink, so the gain over zip -1 must come from the text; an archive left
  // as it was would fail here.
  EXPECT_LT(FileSize(zips[0]), FileSize("in.zip"));
}

}  // namespace
}  // namespace archive
