// Writes the new archive of a plan into an open file, then reads it back and
// checks every entry: streams it wrote inflate to their CRC-32 and size,
// bytes it carried over are the bytes it read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pkzip/deflate_engine.h"
#include "platform/pkzip/rezip_plan.h"
#include "platform/pkzip/rezip_stats.h"
#include "platform/pkzip/stream_digests.h"
#include "platform/pkzip/thread_pool.h"
#include "platform/zip/host_file.h"

namespace archive {

/// Where an entry landed in the new archive.
struct WrittenEntry {
  std::uint64_t offset = 0;   ///< file position of its local header
  std::uint64_t length = 0;   ///< carried entries: bytes copied
  std::uint32_t raw_crc = 0;  ///< carried entries: CRC-32 of the bytes copied
  bool copied = false;
};

/// The new central records, end to end in one block in the order they were
/// made, each found by its place in the directory: 12 bytes an entry beside
/// its record, where a string of its own would cost three times that.
class NewDirectory {
 public:
  /// Room for `count` records, `bytes` long in all.
  void Reserve(std::size_t count, std::size_t bytes);
  /// Sets record `i` (a slot made by Resize or Append); once only.
  void Set(std::size_t i, std::string_view record);
  void Resize(std::size_t count) { at_.resize(count), length_.resize(count); }
  void Append(std::string_view record);
  std::size_t size() const { return at_.size(); }
  std::string_view operator[](std::size_t i) const { return {bytes_.data() + at_[i], length_[i]}; }

 private:
  std::string bytes_;
  std::vector<std::uint64_t> at_;
  std::vector<std::uint32_t> length_;
};

struct WriteResult {
  NewDirectory central;               ///< the new central records, in directory order
  std::vector<WrittenEntry> entries;  ///< same order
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
