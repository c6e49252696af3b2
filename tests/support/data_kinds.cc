/*
 * Builds byte strings with different repeat patterns for exercising a Deflate encoder. Random and
 * Text are the base generators; the others reuse them or compute numbers, and DataKinds gathers
 * the results in one table. Fixed seeds keep that table the same from run to run.
 */
#include "tests/support/data_kinds.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace klampakt_test {

std::string Binary(std::size_t n) {
  std::string s;
  for (std::uint32_t i = 0; s.size() < n; ++i) {
    // The low part stays under 1000 and bits 4 to 7 of i land in bits 20 to 23, so the two never
    // overlap: i = 16 gives 112 + 0x100000.
    std::uint32_t v = i * 7 % 1000 + (i & 0xf0) * 65536;
    s.append(reinterpret_cast<const char*>(&v), 4);
  }
  s.resize(n);
  return s;
}

namespace {

std::string Deflated(std::size_t n) {
  std::string text = Text(4 * n, 11);
  uLongf len = compressBound(static_cast<uLong>(text.size()));
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uLong>(text.size()), 9);
  // compress2 has set len to the real stream length, so this drops the unused room and cuts the
  // stream at n bytes.
  out.resize(std::min<std::size_t>(len, n));
  return out;
}

// A block repeated with one byte changed in each copy: a match starting a
// byte later often goes further than the one in hand.
std::string NearRepeats(std::size_t n) {
  std::mt19937 rng(12);
  std::string block = Random(100, 13), s;
  while (s.size() < n) {
    std::string copy = block;
    copy[rng() % copy.size()] = static_cast<char>(rng());
    s += copy;
  }
  s.resize(n);
  return s;
}

}  // namespace

std::string Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string Text(std::size_t n, unsigned seed) {
  static const char* words[] = {"archive ",    "entry ", "the ",    "of ",
                                "compressed ", "data\n", "header ", "a "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += words[rng() % 8] + (rng() % 9 == 0 ? std::to_string(rng() % 1000) : "");
  s.resize(n);
  return s;
}

std::vector<DataKind> DataKinds() {
  // Each of the 600 repeated bytes lies exactly 32,768 back, Deflate's farthest distance; random
  // filler makes a long nearer match unlikely.
  std::string far = Random(32768, 5);
  return {
      {"empty", ""},
      {"one byte", "x"},
      {"258-byte runs", std::string(10000, 'a') + "b" + std::string(258 * 7, 'c')},
      {"distance of exactly 32,768", far + far.substr(0, 600)},
      {"random", Random(70000, 1)},
      {"text", Text(200000, 2)},
      {"binary", Binary(150000)},
      {"already deflated", Deflated(60000)},
      {"near repeats", NearRepeats(300000)},
      {"compressed data among text", Text(30000, 3) + Random(9000, 4) + Text(30000, 5)},
  };
}

}  // namespace klampakt_test
