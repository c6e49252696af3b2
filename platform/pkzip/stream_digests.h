// The digests pkzip's writer gives its memory of earlier runs
// (platform/archive/best_streams.h): of a stream's bytes as they lie in a
// file.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/archive/best_streams.h"
#include "platform/zip/host_file.h"

namespace archive {

/// The digest of bytes [offset, offset + length) of `file`; none when they
/// cannot all be read.
std::optional<StreamDigest> DigestOfRange(const File& file, std::uint64_t offset,
                                          std::uint64_t length);

/// The digest of bytes [offset, offset + length) of `file`.
dos::Status DigestThrough(FileWindow* file, std::uint64_t offset, std::uint64_t length,
                          StreamDigest* out);

/// Whether `book` (may be null) records the stream at [offset, offset +
/// length) of `file` as the best at `effort`.
bool IsRecordedBest(BestStreams* book, FileWindow* file, std::uint64_t offset, std::uint64_t length,
                    int method, Effort effort);
/// Notes that stream in `book` (may be null).
void NoteBest(BestStreams* book, const File& file, std::uint64_t offset, std::uint64_t length,
              int method, Effort effort);

}  // namespace archive
