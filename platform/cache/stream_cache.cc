#include "platform/cache/stream_cache.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cache/cache_folder.h"

namespace cache {
namespace {

// Bumped when the table changes; a file of another layout is emptied.
constexpr int kSchema = 1;

constexpr const char* kCreate =
    "DROP TABLE IF EXISTS streams;"
    "CREATE TABLE streams ("
    "  id INTEGER PRIMARY KEY,"
    "  digest BLOB NOT NULL,"
    "  method INTEGER NOT NULL,"
    "  engine INTEGER NOT NULL,"
    "  effort INTEGER NOT NULL,"
    "  used INTEGER NOT NULL,"  // the commit that last recorded it: the LRU order
    "  UNIQUE (digest, method, engine));"
    "CREATE INDEX streams_used ON streams (used);"
    "PRAGMA user_version = 1;";

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : rc_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() { return stmt_; }
  /// The next row: SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return rc_ == SQLITE_OK ? sqlite3_step(stmt_) : rc_; }
  /// Runs a statement that yields one whole number.
  int Number(std::int64_t* n) {
    int rc = Step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    *n = sqlite3_column_int64(stmt_, 0);
    return SQLITE_OK;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int Number(sqlite3* db, const char* sql, std::int64_t* n) { return Statement(db, sql).Number(n); }

bool Corrupt(int rc) { return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB; }

}  // namespace

std::string StreamCache::FileIn(const std::string& folder) { return folder + "/streams.sqlite"; }

StreamCache::StreamCache(const Settings& settings, std::ostream& messages)
    : settings_(settings), messages_(&messages) {
  if (settings_.folder.empty()) return;
  if (!MakeFolders(settings_.folder)) {
    PassOver(SQLITE_OK, settings_.folder + ": " + std::strerror(errno));
    return;
  }
  path_ = FileIn(settings_.folder);
  // A damaged file is of no use to anyone: it is removed and made anew, once.
  for (int attempt = 0;; ++attempt) {
    std::string why = "open";
    int rc =
        sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = Prepare(&why);
    if (rc == SQLITE_OK) return;
    if (attempt > 0 || !Corrupt(rc)) {
      PassOver(rc, why);
      return;
    }
    Close();
    RemoveFiles();
  }
}

StreamCache::~StreamCache() { Close(); }

void StreamCache::RemoveFiles() {
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path_ + suffix).c_str());
}

void StreamCache::Close() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

int StreamCache::Prepare(std::string* why) {
  sqlite3_busy_timeout(db_, settings_.busy_ms);
  // Each run is short: checkpointing (and syncing) the log as every run
  // ends would cost more wall time than the run's own cache work. The log
  // is checkpointed once it holds a sixteenth of the limit instead, and cut
  // back to that size, so the two files together stay within bounds.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::uint64_t log = settings_.limit / 16;
  // auto_vacuum takes only on a new file. WAL lets lookups run beside
  // another run's commit; with it NORMAL sync cannot corrupt the file, and
  // a commit lost to a power cut only costs time.
  *why = "set-up";
  std::string pragmas =
      "PRAGMA auto_vacuum = INCREMENTAL;"
      "PRAGMA journal_mode = WAL;"
      "PRAGMA synchronous = NORMAL;"
      "PRAGMA journal_size_limit = " +
      std::to_string(log) +
      ";"
      "PRAGMA wal_autocheckpoint = " +
      std::to_string(std::max<std::uint64_t>(log / 4096, 1)) + ";";
  int rc = Exec(db_, pragmas.c_str());
  if (rc != SQLITE_OK) return rc;
  *why = "schema";
  std::int64_t version = 0;
  rc = Number(db_, "PRAGMA user_version", &version);
  if (rc != SQLITE_OK || version == kSchema) return rc;
  rc = Exec(db_, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return rc;
  rc = Number(db_, "PRAGMA user_version", &version);  // another run may have made it meanwhile
  if (rc == SQLITE_OK && version != kSchema) rc = Exec(db_, kCreate);
  if (rc == SQLITE_OK) rc = Exec(db_, "COMMIT");
  if (rc != SQLITE_OK) Exec(db_, "ROLLBACK");
  return rc;
}

void StreamCache::PassOver(int rc, const std::string& what) {
  if (!said_) {
    *messages_ << settings_.name << ": cache passed over: " << (path_.empty() ? "" : path_ + ": ")
               << what;
    if (rc != SQLITE_OK) *messages_ << ": " << sqlite3_errstr(rc);
    *messages_ << "\n";
    said_ = true;
  }
  Close();
  if (Corrupt(rc) && !path_.empty()) RemoveFiles();
}

bool StreamCache::IsBest(int fd, std::uint64_t offset, std::uint64_t length, int method,
                         int strength) {
  bool found = false;
  std::optional<Digest> digest = db_ != nullptr ? DigestOfRange(fd, offset, length) : std::nullopt;
  if (digest) {
    Statement q(db_,
                "SELECT effort FROM streams WHERE digest = ?1 AND method = ?2 AND engine = ?3");
    sqlite3_bind_blob(q.get(), 1, digest->data(), static_cast<int>(digest->size()), SQLITE_STATIC);
    sqlite3_bind_int(q.get(), 2, method);
    sqlite3_bind_int64(q.get(), 3, settings_.engine);
    int rc = q.Step();
    if (rc == SQLITE_ROW) found = sqlite3_column_int(q.get(), 0) >= strength;
    else if (rc != SQLITE_DONE) PassOver(rc, "lookup");
  }
  ++(found ? stats_.found : stats_.missed);
  return found;
}

void StreamCache::Note(int fd, std::uint64_t offset, std::uint64_t length, int method,
                       int strength) {
  if (db_ == nullptr) return;
  std::optional<Digest> digest = DigestOfRange(fd, offset, length);
  if (digest) pending_.push_back({*digest, method, strength});
}

void StreamCache::Commit() {
  if (db_ == nullptr || pending_.empty()) return;
  int rc = Exec(db_, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return PassOver(rc, "commit");
  bool pruned = false;
  rc = Record();
  if (rc == SQLITE_OK) rc = Prune(&pruned);
  if (rc == SQLITE_OK) rc = Exec(db_, "COMMIT");
  if (rc != SQLITE_OK) {
    Exec(db_, "ROLLBACK");
    return PassOver(rc, "commit");
  }
  stats_.recorded += pending_.size();
  pending_.clear();
  // Freed pages leave the file at the checkpoint; another run reading at
  // that moment only delays it to a later commit.
  if (pruned) Exec(db_, "PRAGMA incremental_vacuum; PRAGMA wal_checkpoint(TRUNCATE);");
}

int StreamCache::Record() {
  std::int64_t clock = 0;
  int rc = Number(db_, "SELECT coalesce(max(used), 0) + 1 FROM streams", &clock);
  if (rc != SQLITE_OK) return rc;
  Statement put(
      db_,
      "INSERT INTO streams (digest, method, engine, effort, used) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (digest, method, engine) DO UPDATE SET "
      "effort = max(effort, excluded.effort), used = excluded.used");
  for (const Pending& p : pending_) {
    sqlite3_bind_blob(put.get(), 1, p.digest.data(), static_cast<int>(p.digest.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int(put.get(), 2, p.method);
    sqlite3_bind_int64(put.get(), 3, settings_.engine);
    sqlite3_bind_int(put.get(), 4, p.strength);
    sqlite3_bind_int64(put.get(), 5, clock);
    rc = put.Step();
    if (rc != SQLITE_DONE) return rc;
    sqlite3_reset(put.get());
  }
  return SQLITE_OK;
}

// Beyond the limit, the least recently used records go until a quarter of
// it is free again, so that pruning is rare.
int StreamCache::Prune(bool* pruned) {
  std::int64_t pages = 0, free_pages = 0, page_size = 0, rows = 0;
  int rc = Number(db_, "PRAGMA page_count", &pages);
  if (rc == SQLITE_OK) rc = Number(db_, "PRAGMA freelist_count", &free_pages);
  if (rc == SQLITE_OK) rc = Number(db_, "PRAGMA page_size", &page_size);
  if (rc != SQLITE_OK) return rc;
  auto used = static_cast<std::uint64_t>((pages - free_pages) * page_size);
  if (used <= settings_.limit) return SQLITE_OK;
  rc = Number(db_, "SELECT count(*) FROM streams", &rows);
  if (rc != SQLITE_OK) return rc;
  auto keep =
      static_cast<std::int64_t>(static_cast<long double>(rows) * (settings_.limit * 3 / 4) / used);
  Statement drop(db_,
                 "DELETE FROM streams WHERE id IN (SELECT id FROM streams ORDER BY used LIMIT ?1)");
  sqlite3_bind_int64(drop.get(), 1, std::max<std::int64_t>(rows - keep, 1));
  rc = drop.Step();
  *pruned = rc == SQLITE_DONE;
  return *pruned ? SQLITE_OK : rc;
}

}  // namespace cache
