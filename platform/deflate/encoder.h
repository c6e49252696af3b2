// Our optimal-parse Deflate encoder for one part of a stream: the stages
// of this folder put together (doc/deflate_encoder.md tells the whole).
// A part is searched for matches once; the passes of its parse, the search
// for its blocks and the choice of each block's kind all work from that one
// search. The plan is zopfli's: a first parse is cut into blocks, and each
// block is parsed again and again as the shortest path under the
// statistics of the parse before (iterated statistics), the smallest kept.
// What differs: two first parses, passes that stop once they stop paying,
// passes under the block's real code, a choice of kind per block, and
// parts that join at the bit, their seams re-decided.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/deflate/symbols.h"

namespace flate {

/// Edges of more symbols than this are not kept (two per part in flight).
inline constexpr std::size_t kMaxEdgeSymbols = 1u << 17;

/// A block at an end of a part, kept with the symbols it was written with
/// and its input so that the joiner can re-decide the two blocks meeting at
/// a seam as one. Absent (no bits) where the block is stored or too large.
struct Edge {
  Symbols symbols;
  std::uint64_t from = 0, to = 0;  ///< its bits in the part's stream
  /// Its input nearest the seam, as far as a seam's parse reaches: a head's
  /// first bytes, a tail's last ones with the window before them.
  std::vector<unsigned char> data;
  std::size_t window = 0;  ///< of data, the bytes before the block's

  bool present() const { return to > from; }
};

/// A piece of a Deflate bit stream: `bits` bits, least significant first,
/// as written from a byte boundary.
struct Stream {
  static constexpr std::uint64_t kNoStored = ~0ull;
  std::vector<unsigned char> bytes;
  std::uint64_t bits = 0;
  /// Where the first stored block's padding starts (just after its 3 header
  /// bits): the one place the stream's bits depend on where it starts.
  std::uint64_t first_stored = kNoStored;
  /// The first block, when the part follows another, and the last, when
  /// another follows. Where both are the one block of the part, its symbols
  /// are kept once, in the tail (`head_in_tail`): parts wait in memory.
  Edge head, tail;
  bool head_in_tail = false;
};

/// Shortest-path passes per block at most: zopfli's default number of
/// iterations, past which passes rarely win a byte.
inline constexpr int kDefaultMaxPasses = 15;
/// Passes in a row that do not pay before the passes under the statistics stop.
inline constexpr int kDefaultIdlePasses = 2;

struct EncodeOptions {
  int max_passes = kDefaultMaxPasses;    ///< per block, fewer when one stops paying
  int idle_passes = kDefaultIdlePasses;  ///< in a row that do not pay, before they stop
  /// Bytes of a stretch the first parse takes statistics of its own for
  /// (LocalStatisticsParse); 0 for one statistics over the part.
  std::size_t stats_stretch = 0;
  /// False for data compressed already, where only headers and seams are
  /// left to win: one first parse, no passes under the block's own code.
  bool thorough = true;
};

/// data[history, size) as Deflate blocks (the last final when `last`), with
/// data[0, history) as the window before it: a part following another when
/// history > 0. The same input gives the same stream on any thread.
Stream Encode(const unsigned char* data, std::size_t history, std::size_t size, bool last,
              const EncodeOptions& options);

/// Blocks `a` and `b`, the last of one part and the first of the next, as
/// one block re-parsed under one code, final when `final`: written to `bytes`
/// from bit 0 and described by `joined` (an edge again, for the next seam).
/// False, with nothing written, where that is not smaller than the two.
bool JoinEdges(const Edge& a, const Edge& b, bool final, std::vector<unsigned char>* bytes,
               Edge* joined);

}  // namespace flate
