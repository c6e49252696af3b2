// Our optimal-parse Deflate encoder for one part of a stream. A part is
// searched for matches once; the passes of its parse, the search for its
// blocks and the choice of each block's kind all work from that one search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flate {

/// A piece of a Deflate bit stream: `bits` bits, least significant first,
/// as written from a byte boundary.
struct Stream {
  static constexpr std::uint64_t kNoStored = ~0ull;
  std::vector<unsigned char> bytes;
  std::uint64_t bits = 0;
  /// Where the first stored block's padding starts (just after its 3 header
  /// bits): the one place the stream's bits depend on where it starts.
  std::uint64_t first_stored = kNoStored;
};

struct EncodeOptions {
  int max_passes = 15;  ///< shortest-path passes per block, fewer when one stops paying
  /// False for data compressed already, where only headers and seams are
  /// left to win: one first parse, no passes under the block's own code.
  bool thorough = true;
};

/// data[history, size) as Deflate blocks (the last final when `last`), with
/// data[0, history) as the window before it. The same input gives the same
/// stream on any thread.
Stream Encode(const unsigned char* data, std::size_t history, std::size_t size, bool last,
              const EncodeOptions& options);

}  // namespace flate
