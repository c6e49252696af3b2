// Writes the new archive of a plan into an open file, then reads it back and
// checks every entry: streams it wrote inflate to their CRC-32 and size,
// bytes it carried over are the bytes it read.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/archive/content_digest.h"
#include "platform/pkzip/deflate_engine.h"
#include "platform/pkzip/rezip_plan.h"
#include "platform/pkzip/rezip_stats.h"
#include "platform/pkzip/stream_digests.h"
#include "platform/pkzip/thread_pool.h"
#include "platform/zip/host_file.h"

namespace archive {

/// Where and how an entry landed in the new archive: with the plan, all
/// that its new central record is made from once every entry is written,
/// so that the records are never held for all entries at once.
struct WrittenEntry {
  std::uint64_t offset = 0;  ///< file position of its local header
  std::uint64_t length = 0;  ///< carried: the bytes copied; else: its compressed size
  std::uint32_t crc = 0;     ///< carried: CRC-32 of the bytes copied; else: of its content
  std::uint16_t method = 0;  ///< not carried: its stream's method
  bool copied = false;       ///< its bytes carried as they were
};

struct WriteResult {
  std::vector<WrittenEntry> entries;  ///< in the order of the new directory
  Digest directory{};                 ///< of the new central directory's bytes
  std::uint64_t size = 0;             ///< length of the new archive
  bool changed = false;               ///< whether it differs from the old one
  RezipStats stats;
};

/// Writes `plan`'s archive into `out` (empty), reading carried bytes from
/// `old` (not open for a new archive). Entries whose stream `cache` (may be
/// null) records as the best are kept uncompressed; the streams chosen are
/// noted in it.
dos::Status WriteArchive(const Plan& plan, const File& old, File* out, Effort effort,
                         ThreadPool* pool, const RezipHooks& hooks, BestStreams* cache,
                         WriteResult* result);

/// Reads the new archive back and checks it against `result`.
dos::Status VerifyArchive(const File& out, const WriteResult& result, ThreadPool* pool);

}  // namespace archive
