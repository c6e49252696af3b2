#include "platform/archive/deflate_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/deflate/inflate.h"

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
  s.resize(size);
  return s;
}

std::vector<unsigned char> CompressInParts(Effort effort, const std::string& data) {
  StreamJoiner joiner;
  std::vector<unsigned char> out;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t part = PartSize(data.size());
  for (std::size_t at = 0; at < data.size(); at += part) {
    std::size_t len = std::min(part, data.size() - at);
    std::size_t history = std::min(at, kWindow);
    joiner.Append(CompressPart(effort, p + at - history, history, history + len, at + len == data.size()));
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
    EXPECT_TRUE(flate::ZlibInflate(stream, data.size()) == data) << "size " << c.size;
    EXPECT_LT(stream.size(), data.size() / 2 + 16) << "size " << c.size;
  }
}

TEST(DeflateEngine, IncompressibleDataStillMakesAValidStream) {
  std::mt19937 rng(7);
  std::string data(kPartSize + 5000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  EXPECT_TRUE(flate::ZlibInflate(CompressInParts(Effort::kMaximum, data), data.size()) == data);
}

}  // namespace
}  // namespace archive
