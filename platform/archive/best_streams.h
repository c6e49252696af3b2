// What pkzip's writer asks of a memory of earlier runs: whether a compressed
// stream, known by the digest of its bytes, is already the engine's best at
// an effort, and which streams it chose this run. The writer digests the
// streams itself (platform/pkzip/stream_digests.h); whoever keeps the memory
// (the rerun cache, platform/cache) sees only digests. It lives below both,
// so that neither folder includes the other.
#pragma once

#include <array>

#include "platform/archive/effort.h"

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
  /// Around a run of IsBest calls that follow one another closely: the
  /// memory may answer them all from one look at its store.
  virtual void BeginLookups() {}
  virtual void EndLookups() {}
};

}  // namespace archive
