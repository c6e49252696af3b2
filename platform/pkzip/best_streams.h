// What the writer asks of a memory of earlier runs: whether a compressed
// stream, known by the digest of its bytes, is already the engine's best at
// an effort, and which streams it chose this run. The writer digests the
// streams itself; whoever keeps the memory (pkzip's rerun cache) sees only
// digests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/pkzip/deflate_engine.h"

namespace archive {

/// XXH3-128 of a stream's bytes.
using StreamDigest = std::array<unsigned char, 16>;

class BestStreams {
 public:
  virtual ~BestStreams() = default;
  /// False once there is no memory to ask: then nothing is worth digesting.
  virtual bool open() const = 0;
  /// Whether the stream (compressed by `method`) is recorded as the best at
  /// `effort` or a stronger one.
  virtual bool IsBest(const StreamDigest& digest, int method, Effort effort) = 0;
  /// Notes the stream as the best at `effort`.
  virtual void Note(const StreamDigest& digest, int method, Effort effort) = 0;
};

/// The digest of bytes [offset, offset + length) of `fd`; none when they
/// cannot all be read.
std::optional<StreamDigest> DigestOfRange(int fd, std::uint64_t offset, std::uint64_t length);

/// Whether `book` (may be null) records the stream at [offset, offset +
/// length) of `fd` as the best at `effort`.
bool IsRecordedBest(BestStreams* book, int fd, std::uint64_t offset, std::uint64_t length,
                    int method, Effort effort);
/// Notes that stream in `book` (may be null).
void NoteBest(BestStreams* book, int fd, std::uint64_t offset, std::uint64_t length, int method,
              Effort effort);

}  // namespace archive
