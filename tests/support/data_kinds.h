// Kinds of data where a Deflate encoder's choices differ, made from fixed
// seeds: the table the encoder tests run every case over, and the makers of
// random bytes and text for tests of their own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace klampakt_test {

/// `n` random bytes.
std::string Random(std::size_t n, unsigned seed);
/// `n` bytes of text from a small vocabulary, with numbers now and then.
std::string Text(std::size_t n, unsigned seed);
/// `n` bytes of little-endian 32-bit numbers that climb slowly: binary
/// tables with structure, neither text nor random.
std::string Binary(std::size_t n);

struct DataKind {
  const char* what;
  std::string data;
};

/// Empty and one-byte data, longest runs, the farthest distance, random,
/// text, binary, already deflated, near repeats and a mixture.
std::vector<DataKind> DataKinds();

}  // namespace klampakt_test
