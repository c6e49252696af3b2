// Length-limited Huffman code lengths and Deflate's canonical codes.
// Deflate caps code lengths at 15 bits (7 for the code-length code), and a
// plain Huffman code over skewed counts goes deeper. Where it does, the
// optimal limited lengths come from package-merge (Larmore and Hirschberg,
// the method zopfli uses too; libdeflate and zlib adjust an unlimited code
// instead, which is not always optimal). The plain code is built first, in
// linear time from sorted counts with two queues (van Leeuwen), since most
// blocks need no limit.
#pragma once

#include <cstdint>

namespace flate {

/// Optimal code lengths of at most `limit` bits for freq[0, n) (package-merge),
/// zero for unused symbols. Where just one symbol is used, the lowest unused
/// one gets a bit too, so that the code is complete; where none is, every
/// length is zero (the empty code Deflate sends for a block of literals
/// alone: one distance length, zero).
/// REQUIRES: n <= 320, (1 << limit) >= n.
void CodeLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths);

/// CodeLengths where the used symbols of freq[0, n) are known: used[0, m),
/// ascending.
void CodeLengthsOfUsed(const std::uint32_t* freq, const std::uint16_t* used, int m, int n,
                       int limit, std::uint8_t* lengths);

/// The canonical codes of `lengths`, bit-reversed for writing LSB first.
void CanonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes);

}  // namespace flate
