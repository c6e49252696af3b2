// What pkzip has decided about streams, remembered across runs: for a
// compressed stream (its method and the digest of its bytes), the strongest
// effort at which the engine of a given version kept or wrote it as the
// best it could do. A stream so recorded needs no compressing again.
//
// The cache only ever saves time. Any trouble with it (a file that cannot be
// made, read or written, a corrupt or locked database) turns it off for the
// rest of the run with at most one line of message; a corrupt file is
// removed so that the next run starts afresh.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cache/stream_digest.h"

struct sqlite3;

namespace cache {

class StreamCache {
 public:
  struct Settings {
    std::string folder;              ///< empty: no cache
    std::uint32_t engine = 0;        ///< records of other versions are passed over
    std::uint64_t limit = 64 << 20;  ///< bytes on disk before the least used go
    int busy_ms = 5000;              ///< how long to wait for another run's write
    std::string name = "pkzip";      ///< begins the message line
  };
  struct Stats {
    std::uint64_t found = 0;     ///< lookups that found the stream recorded
    std::uint64_t missed = 0;    ///< lookups that did not
    std::uint64_t recorded = 0;  ///< streams written by Commit
  };

  /// No cache: every lookup misses, nothing is recorded.
  StreamCache() = default;
  /// Opens (making it when needed) the cache in `settings.folder`; trouble
  /// goes to `messages` as one line and leaves no cache.
  StreamCache(const Settings& settings, std::ostream& messages);
  ~StreamCache();
  StreamCache(const StreamCache&) = delete;
  StreamCache& operator=(const StreamCache&) = delete;

  bool open() const { return db_ != nullptr; }
  /// The database file in `folder`.
  static std::string FileIn(const std::string& folder);

  /// Whether the stream at [offset, offset + length) of `fd` is recorded as
  /// the best at `strength` or above (higher is stronger).
  bool IsBest(int fd, std::uint64_t offset, std::uint64_t length, int method, int strength);
  /// Notes that stream as the best at `strength`, for Commit.
  void Note(int fd, std::uint64_t offset, std::uint64_t length, int method, int strength);
  /// Writes what was noted in one transaction, drops the least recently used
  /// records beyond the limit and compacts the file.
  void Commit();

  const Stats& stats() const { return stats_; }

 private:
  struct Pending {
    Digest digest;
    int method;
    int strength;
  };
  int Prepare(std::string* why);
  int Record();
  int Prune(bool* pruned);
  /// Says why (once a run), closes, and removes a corrupt file. `rc` is
  /// SQLite's code, SQLITE_OK when the trouble is not the database's.
  void PassOver(int rc, const std::string& what);
  void Close();
  void RemoveFiles();  // the database and its WAL companions

  Settings settings_;
  std::ostream* messages_ = nullptr;
  std::string path_;
  sqlite3* db_ = nullptr;
  std::vector<Pending> pending_;
  Stats stats_;
  bool said_ = false;
};

}  // namespace cache
