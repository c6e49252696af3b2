// What pkzip has decided about streams, remembered across runs: for a
// compressed stream (its method and the digest of its bytes), the strongest
// effort at which the engine of a given version kept or wrote it as the
// best it could do. A stream so recorded needs no compressing again.
//
// The cache only ever saves time. Any trouble with it (a file that cannot be
// made, read or written, a corrupt or locked database, a symbolic link where
// its files belong) turns it off for the rest of the run with at most one
// line of message; a corrupt file is removed so that the next run starts
// afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/archive/best_streams.h"
#include "platform/dos/dos.h"

struct sqlite3;
struct sqlite3_stmt;

namespace cache {

using archive::Effort;
using archive::StreamDigest;

class StreamCache : public archive::BestStreams {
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
  ~StreamCache() override;
  StreamCache(const StreamCache&) = delete;
  StreamCache& operator=(const StreamCache&) = delete;

  bool open() const override { return db_ != nullptr; }
  /// The database file in `folder`.
  static std::string FileIn(const std::string& folder);

  bool IsBest(const StreamDigest& digest, int method, Effort effort) override;
  /// One read transaction for the lookups between the two: a lookup of its
  /// own takes and drops the log's read lock each time.
  void BeginLookups() override;
  void EndLookups() override;
  /// Noted streams are written by Commit.
  void Note(const StreamDigest& digest, int method, Effort effort) override;
  /// Writes what was noted in one transaction, drops the least recently used
  /// records beyond the limit and compacts the file.
  void Commit();

  const Stats& stats() const { return stats_; }

 private:
  struct Pending {
    StreamDigest digest;
    int method;
    Effort effort;
  };
  dos::Status Open();
  dos::Status Configure();
  dos::Status MakeSchema();
  dos::Status PrepareStatements();
  dos::Status Record();
  dos::Status Prune(bool* pruned);
  dos::Status Exec(const std::string& sql, const char* why);
  /// Runs `body` inside BEGIN IMMEDIATE ... COMMIT, rolled back on failure.
  dos::Status Transaction(const char* why, const std::function<dos::Status()>& body);
  dos::Status Number(const char* sql, const char* why, std::int64_t* n);
  /// SQLite's result `rc` as a status whose message is `why` and SQLite's
  /// words; notes whether it says the file is damaged.
  dos::Status Result(int rc, const char* why);
  /// Says why (once a run), closes, and removes a damaged file.
  void PassOver(const dos::Status& why);
  void Close();
  void RemoveFiles();  // the database and its WAL companions

  Settings settings_;
  std::ostream* messages_ = nullptr;
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;  // the two statements every stream runs, prepared once
  sqlite3_stmt* put_ = nullptr;
  std::vector<Pending> pending_;
  Stats stats_;
  bool damaged_ = false;
  bool said_ = false;
};

}  // namespace cache
