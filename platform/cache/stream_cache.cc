#include "platform/cache/stream_cache.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/cache/cache_folder.h"

namespace cache {
namespace {

// Bumped when the table changes; a file of another layout is emptied.
constexpr int kSchema = 1;

std::string CreateSql() {
  return "DROP TABLE IF EXISTS streams;"
         "CREATE TABLE streams ("
         "  id INTEGER PRIMARY KEY,"
         "  digest BLOB NOT NULL,"
         "  method INTEGER NOT NULL,"
         "  engine INTEGER NOT NULL,"
         "  effort INTEGER NOT NULL,"
         "  used INTEGER NOT NULL,"  // the commit that last recorded it: the LRU order
         "  UNIQUE (digest, method, engine));"
         "CREATE INDEX streams_used ON streams (used);"
         "PRAGMA user_version = " +
         std::to_string(kSchema) + ";";
}

constexpr const char* kFind =
    "SELECT effort FROM streams WHERE digest = ?1 AND method = ?2 AND engine = ?3";
constexpr const char* kPut =
    "INSERT INTO streams (digest, method, engine, effort, used) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (digest, method, engine) DO UPDATE SET "
    "effort = max(effort, excluded.effort), used = excluded.used";

// The effort as the table holds it: higher is stronger, -ex the most.
int StoredEffort(Effort effort) {
  switch (effort) {
    case Effort::kMaximum: return 4;
    case Effort::kNormal: return 3;
    case Effort::kFast: return 2;
    case Effort::kSuperFast: return 1;
    case Effort::kStore: break;
  }
  return 0;
}

dos::Condition ConditionOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return dos::Condition::kSharingViolation;
    case SQLITE_FULL: return dos::Condition::kDiskFull;
    case SQLITE_READONLY: return dos::Condition::kWriteProtected;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return dos::Condition::kAccessDenied;
    default: return dos::Condition::kIoError;
  }
}

struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

int PrepareStatement(sqlite3* db, const char* sql, Statement* out) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  out->reset(s);
  return rc;
}

// The key of a record: the first three parameters of both statements.
int BindKey(sqlite3_stmt* s, const StreamDigest& digest, int method, std::uint32_t engine) {
  int rc = sqlite3_bind_blob(s, 1, digest.data(), static_cast<int>(digest.size()), SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 2, method);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(s, 3, engine);
  return rc;
}

}  // namespace

std::string StreamCache::FileIn(const std::string& folder) { return folder + "/streams.sqlite"; }

StreamCache::StreamCache(const Settings& settings, std::ostream& messages)
    : settings_(settings), messages_(&messages) {
  if (settings_.folder.empty()) return;
  if (!MakeFolders(settings_.folder)) {
    PassOver(dos::Status::Error(dos::Condition::kPathNotFound,
                                settings_.folder + ": " + std::strerror(errno)));
    return;
  }
  path_ = FileIn(settings_.folder);
  // A damaged file is of no use to anyone: it is removed and made anew, once.
  for (int attempt = 0;; ++attempt) {
    damaged_ = false;
    dos::Status s = Open();
    if (s.ok()) return;
    if (attempt > 0 || !damaged_) {
      PassOver(s);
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
  sqlite3_finalize(find_);
  sqlite3_finalize(put_);
  find_ = put_ = nullptr;
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

dos::Status StreamCache::Result(int rc, const char* why) {
  if (rc == SQLITE_OK) return dos::Status::Ok();
  if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) damaged_ = true;
  return dos::Status::Error(ConditionOf(rc), std::string(why) + ": " + sqlite3_errstr(rc));
}

dos::Status StreamCache::Exec(const std::string& sql, const char* why) {
  return Result(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), why);
}

dos::Status StreamCache::Number(const char* sql, const char* why, std::int64_t* n) {
  Statement s;
  int rc = PrepareStatement(db_, sql, &s);
  if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) {
    *n = sqlite3_column_int64(s.get(), 0);
    return dos::Status::Ok();
  }
  return Result(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, why);
}

dos::Status StreamCache::Transaction(const char* why, const std::function<dos::Status()>& body) {
  dos::Status s = Exec("BEGIN IMMEDIATE", why);
  if (!s.ok()) return s;
  s = body();
  if (s.ok()) s = Exec("COMMIT", why);
  if (!s.ok()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return s;
}

// The database is opened where its folder really is, so that a symbolic
// link on the way to the folder is taken (a cache moved elsewhere is a real
// set-up), while the database, its log and its shared memory are opened
// without following links: one planted there would have the cache written
// through it into another file.
dos::Status StreamCache::Open() {
  std::unique_ptr<char, decltype(&std::free)> folder(::realpath(settings_.folder.c_str(), nullptr),
                                                     &std::free);
  if (folder == nullptr)
    return dos::Status::Error(dos::Condition::kPathNotFound,
                              std::string("open: ") + std::strerror(errno));
  int rc =
      sqlite3_open_v2(FileIn(folder.get()).c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  dos::Status s = Result(rc, "open");
  if (s.ok()) s = Configure();
  if (s.ok()) s = MakeSchema();
  if (s.ok()) s = PrepareStatements();
  return s;
}

dos::Status StreamCache::Configure() {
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
  return Exec(
      "PRAGMA auto_vacuum = INCREMENTAL;"
      "PRAGMA journal_mode = WAL;"
      "PRAGMA synchronous = NORMAL;"
      "PRAGMA journal_size_limit = " +
          std::to_string(log) +
          ";"
          "PRAGMA wal_autocheckpoint = " +
          std::to_string(std::max<std::uint64_t>(log / 4096, 1)) + ";",
      "set-up");
}

dos::Status StreamCache::MakeSchema() {
  std::int64_t version = 0;
  dos::Status s = Number("PRAGMA user_version", "schema", &version);
  if (!s.ok() || version == kSchema) return s;
  return Transaction("schema", [&] {
    // Another run may have made it meanwhile.
    dos::Status t = Number("PRAGMA user_version", "schema", &version);
    if (t.ok() && version != kSchema) t = Exec(CreateSql(), "schema");
    return t;
  });
}

dos::Status StreamCache::PrepareStatements() {
  Statement find, put;
  int rc = PrepareStatement(db_, kFind, &find);
  if (rc == SQLITE_OK) rc = PrepareStatement(db_, kPut, &put);
  find_ = find.release();
  put_ = put.release();
  return Result(rc, "set-up");
}

void StreamCache::PassOver(const dos::Status& why) {
  if (!said_) {
    *messages_ << settings_.name << ": cache passed over: " << (path_.empty() ? "" : path_ + ": ")
               << why.message() << "\n";
    said_ = true;
  }
  Close();
  if (damaged_ && !path_.empty()) RemoveFiles();
}

bool StreamCache::IsBest(const StreamDigest& digest, int method, Effort effort) {
  bool found = false;
  if (db_ != nullptr) {
    int rc = BindKey(find_, digest, method, settings_.engine);
    if (rc == SQLITE_OK) rc = sqlite3_step(find_);
    if (rc == SQLITE_ROW) found = sqlite3_column_int(find_, 0) >= StoredEffort(effort);
    // Reset at once: a statement left on a row holds a read of the log open.
    sqlite3_reset(find_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) PassOver(Result(rc, "lookup"));
  }
  ++(found ? stats_.found : stats_.missed);
  return found;
}

void StreamCache::BeginLookups() {
  if (db_ != nullptr) sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
}

// Ended at once after the run of lookups: a read held open through the
// compressing would keep other runs' checkpoints from cutting the log back.
void StreamCache::EndLookups() {
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0)
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

void StreamCache::Note(const StreamDigest& digest, int method, Effort effort) {
  if (db_ != nullptr) pending_.push_back({digest, method, effort});
}

void StreamCache::Commit() {
  if (db_ == nullptr || pending_.empty()) return;
  bool pruned = false;
  dos::Status s = Transaction("commit", [&] {
    dos::Status t = Record();
    if (t.ok()) t = Prune(&pruned);
    return t;
  });
  if (!s.ok()) return PassOver(s);
  stats_.recorded += pending_.size();
  pending_.clear();
  // Freed pages leave the file at the checkpoint; another run reading at
  // that moment only delays it to a later commit.
  if (pruned)
    sqlite3_exec(db_, "PRAGMA incremental_vacuum; PRAGMA wal_checkpoint(TRUNCATE);", nullptr,
                 nullptr, nullptr);
}

dos::Status StreamCache::Record() {
  std::int64_t clock = 0;
  dos::Status s = Number("SELECT coalesce(max(used), 0) + 1 FROM streams", "commit", &clock);
  for (auto p = pending_.begin(); s.ok() && p != pending_.end(); ++p) {
    int rc = BindKey(put_, p->digest, p->method, settings_.engine);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(put_, 4, StoredEffort(p->effort));
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(put_, 5, clock);
    if (rc == SQLITE_OK) rc = sqlite3_step(put_);
    sqlite3_reset(put_);
    if (rc != SQLITE_DONE) s = Result(rc, "commit");
  }
  return s;
}

// Beyond the limit, the least recently used records go until a quarter of
// it is free again, so that pruning is rare.
dos::Status StreamCache::Prune(bool* pruned) {
  std::int64_t pages = 0, free_pages = 0, page_size = 0, rows = 0;
  dos::Status s = Number("PRAGMA page_count", "commit", &pages);
  if (s.ok()) s = Number("PRAGMA freelist_count", "commit", &free_pages);
  if (s.ok()) s = Number("PRAGMA page_size", "commit", &page_size);
  if (!s.ok()) return s;
  auto used = static_cast<std::uint64_t>((pages - free_pages) * page_size);
  if (used <= settings_.limit) return dos::Status::Ok();
  s = Number("SELECT count(*) FROM streams", "commit", &rows);
  if (!s.ok()) return s;
  auto keep = static_cast<std::int64_t>(static_cast<long double>(rows) *
                                        static_cast<long double>(settings_.limit * 3 / 4) /
                                        static_cast<long double>(used));
  Statement drop;
  int rc = PrepareStatement(
      db_, "DELETE FROM streams WHERE id IN (SELECT id FROM streams ORDER BY used LIMIT ?1)",
      &drop);
  if (rc == SQLITE_OK)
    rc = sqlite3_bind_int64(drop.get(), 1, std::max<std::int64_t>(rows - keep, 1));
  if (rc == SQLITE_OK) rc = sqlite3_step(drop.get());
  *pruned = rc == SQLITE_DONE;
  return *pruned ? dos::Status::Ok() : Result(rc, "commit");
}

}  // namespace cache
