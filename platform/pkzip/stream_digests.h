// The digests pkzip's writer gives its memory of earlier runs
// (platform/archive/best_streams.h): of a stream's bytes as they lie in a
// file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/archive/best_streams.h"

namespace archive {

/// The digest of bytes [offset, offset + length) of `fd`; none when they
/// cannot all be read.
std::optional<StreamDigest> DigestOfRange(int fd, std::uint64_t offset, std::uint64_t length);

/// Reads ranges of a file that mostly follow one another through one window
/// (up to 1 MiB): the streams of an archive of small entries are digested
/// with one read for many of them rather than one each.
class WindowedReader {
 public:
  explicit WindowedReader(int fd) : fd_(fd) {}
  /// As DigestOfRange.
  std::optional<StreamDigest> DigestOf(std::uint64_t offset, std::uint64_t length);

 private:
  int fd_;
  std::vector<unsigned char> window_;
  std::uint64_t at_ = 0;  // where window_ begins in the file
};

/// Whether `book` (may be null) records the stream at [offset, offset +
/// length) of `file` as the best at `effort`.
bool IsRecordedBest(BestStreams* book, WindowedReader* file, std::uint64_t offset,
                    std::uint64_t length, int method, Effort effort);
/// Notes that stream in `book` (may be null).
void NoteBest(BestStreams* book, int fd, std::uint64_t offset, std::uint64_t length, int method,
              Effort effort);

}  // namespace archive
