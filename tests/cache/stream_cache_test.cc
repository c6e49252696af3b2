#include "platform/cache/stream_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/cache/cache_folder.h"
#include "tests/support/scratch_dir.h"

namespace cache {
namespace {

using klampakt_test::ScopedTempDir;

// Stream i, as the cache knows it: a digest of its own.
StreamDigest Stream(int i) {
  StreamDigest d{};
  std::snprintf(reinterpret_cast<char*>(d.data()), d.size(), "stream %8d", i);
  return d;
}

StreamCache::Settings In(const std::string& folder, std::uint32_t engine = 1) {
  return {.folder = folder, .engine = engine};
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(StreamCache, ARecordHoldsForItsStreamMethodAndEngineAtItsEffortOrBelow) {
  struct Case {
    const char* what;
    int method;
    Effort effort;
    std::uint32_t engine;
    bool best;
  } cases[] = {
      {"as recorded", 8, Effort::kNormal, 1, true},
      {"a weaker effort", 8, Effort::kSuperFast, 1, true},
      {"a stronger effort", 8, Effort::kMaximum, 1, false},
      {"another method", 0, Effort::kNormal, 1, false},
      {"a newer engine", 8, Effort::kNormal, 2, false},
  };
  ScopedTempDir dir;
  std::ostringstream messages;
  {
    StreamCache c(In(dir / "c"), messages);
    c.Note(Stream(7), 8, Effort::kNormal);
    c.Commit();
    EXPECT_EQ(c.stats().recorded, 1u);
  }
  for (const Case& k : cases) {
    StreamCache c(In(dir / "c", k.engine), messages);
    EXPECT_EQ(c.IsBest(Stream(7), k.method, k.effort), k.best) << k.what;
    EXPECT_FALSE(c.IsBest(Stream(8), 8, Effort::kStore)) << "a stream never recorded";
  }
  // A record keeps its strongest effort when a weaker run keeps the stream.
  {
    StreamCache c(In(dir / "c"), messages);
    c.Note(Stream(7), 8, Effort::kSuperFast);
    c.Commit();
  }
  StreamCache c(In(dir / "c"), messages);
  EXPECT_TRUE(c.IsBest(Stream(7), 8, Effort::kNormal));
  EXPECT_EQ(messages.str(), "");
}

TEST(StreamCache, UncommittedNotesAreNotRecorded) {
  ScopedTempDir dir;
  std::ostringstream messages;
  {
    StreamCache c(In(dir / "c"), messages);
    c.Note(Stream(1), 8, Effort::kMaximum);
  }
  StreamCache c(In(dir / "c"), messages);
  EXPECT_FALSE(c.IsBest(Stream(1), 8, Effort::kMaximum));
}

TEST(StreamCache, BeyondItsLimitTheLeastRecentlyUsedGoAndTheFileShrinks) {
  ScopedTempDir dir;
  std::ostringstream messages;
  StreamCache::Settings s = In(dir / "c");
  s.limit = 64 * 1024;
  // Stream 0 is recorded again by every run, so it stays the most recent.
  for (int run = 0; run < 16; ++run) {
    StreamCache c(s, messages);
    c.Note(Stream(0), 8, Effort::kMaximum);
    for (int i = 1; i <= 250; ++i) c.Note(Stream(run * 250 + i), 8, Effort::kMaximum);
    c.Commit();
  }
  // The database and its log, which takes a sixteenth of the limit.
  off_t on_disk = 0;
  for (const char* suffix : {"", "-wal"}) {
    struct stat st;
    if (::stat((StreamCache::FileIn(dir / "c") + suffix).c_str(), &st) == 0) on_disk += st.st_size;
  }
  EXPECT_LE(on_disk, static_cast<off_t>(s.limit + s.limit / 16) + 8192);
  StreamCache c(s, messages);
  EXPECT_TRUE(c.IsBest(Stream(0), 8, Effort::kMaximum));
  EXPECT_TRUE(c.IsBest(Stream(15 * 250 + 1), 8, Effort::kMaximum)) << "the last run's records stay";
  EXPECT_FALSE(c.IsBest(Stream(1), 8, Effort::kMaximum)) << "the first run's records went";
  EXPECT_EQ(messages.str(), "");
}

// Trouble costs the run its cache and one line, never more; a damaged file
// is made anew for the next run.
TEST(StreamCache, TroubleIsPassedOverWithOneLine) {
  struct Case {
    const char* what;
    const char* folder;
    bool filled;        // a working cache with records first
    const char* spoil;  // then this, in the test's folder
    bool heals;         // whether the next run has a working cache
  } cases[] = {
      {"not a database", "c", false, "mkdir c && echo junk > c/streams.sqlite", true},
      {"damaged pages", "c", true,
       "head -c 16384 /dev/zero | tr '\\0' Z | dd of=c/streams.sqlite bs=4096 seek=1 conv=notrunc "
       "2>/dev/null",
       true},
      {"folder is a file", "c", false, "echo x > c", false},
      {"below a file", "top/c", false, "echo x > top", false},
  };
  for (const Case& k : cases) {
    ScopedTempDir dir;
    std::string folder = dir / k.folder;
    std::ostringstream messages;
    if (k.filled) {
      StreamCache c(In(folder), messages);
      for (int i = 0; i < 2000; ++i) c.Note(Stream(i), 8, Effort::kMaximum);
      c.Commit();
    }
    ASSERT_EQ(std::system(k.spoil), 0) << k.what;
    {
      StreamCache c(In(folder), messages);
      for (int i = 0; i < 2000; ++i) c.IsBest(Stream(i), 8, Effort::kMaximum);
      for (int i = 0; i < 10; ++i) c.Note(Stream(i), 8, Effort::kMaximum);
      c.Commit();
    }
    EXPECT_LE(Lines(messages.str()), 1) << k.what << ": " << messages.str();
    StreamCache again(In(folder), messages);
    EXPECT_EQ(again.open(), k.heals) << k.what << ": " << messages.str();
  }
}

// The cache's files are opened without following links: one planted at the
// database or a companion of it costs the run its cache and one line, and
// the file it points to stays as it was. A link on the way to the folder is
// taken.
TEST(StreamCache, ALinkAtItsFilesIsPassedOverAndNotWrittenThrough) {
  struct Case {
    const char* what;
    const char* link;  // made after a working cache with records, pointing at "target"
    bool open;
  } cases[] = {
      {"the database", "c/streams.sqlite", false},
      {"its log", "c/streams.sqlite-wal", false},
      {"its shared memory", "c/streams.sqlite-shm", false},
      {"the folder", "c", true},
  };
  for (const Case& k : cases) {
    ScopedTempDir dir;
    std::ostringstream messages;
    {
      StreamCache c(In(dir / "c"), messages);
      c.Note(Stream(1), 8, Effort::kMaximum);
      c.Commit();
    }
    std::string target = k.open ? "mv c target" : "echo precious > target";
    ASSERT_EQ(std::system((target + " && rm -rf " + k.link + " && ln -s " +
                           (dir / "target").string() + " " + k.link)
                              .c_str()),
              0)
        << k.what;
    {
      StreamCache c(In(dir / "c"), messages);
      EXPECT_EQ(c.open(), k.open) << k.what;
      EXPECT_EQ(c.IsBest(Stream(1), 8, Effort::kMaximum), k.open) << k.what;
      c.Note(Stream(2), 8, Effort::kMaximum);
      c.Commit();
    }
    EXPECT_EQ(Lines(messages.str()), k.open ? 0 : 1) << k.what << ": " << messages.str();
    if (!k.open) {
      std::ifstream in(dir / "target");
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, "precious\n") << k.what;
    }
  }
}

// A file made for another layout of the table (another user_version) is
// emptied and made anew for this one, without a word.
TEST(StreamCache, AFileOfAnotherSchemaVersionIsMadeAnew) {
  ScopedTempDir dir;
  std::ostringstream messages;
  {
    StreamCache c(In(dir / "c"), messages);
    c.Note(Stream(1), 8, Effort::kMaximum);
    c.Commit();
  }
  auto version = [&](int change) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(StreamCache::FileIn(dir / "c").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &q, nullptr);
    int v = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
    sqlite3_finalize(q);
    if (change != 0) {
      std::string set = "PRAGMA user_version = " + std::to_string(v + change);
      EXPECT_EQ(sqlite3_exec(db, set.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
    return v;
  };
  int made = version(+1);
  StreamCache c(In(dir / "c"), messages);
  EXPECT_TRUE(c.open());
  EXPECT_FALSE(c.IsBest(Stream(1), 8, Effort::kMaximum)) << "records of another layout went";
  EXPECT_EQ(version(0), made);
  EXPECT_EQ(messages.str(), "");
}

TEST(StreamCache, ALockHeldTooLongIsPassedOver) {
  ScopedTempDir dir;
  std::ostringstream messages;
  StreamCache::Settings s = In(dir / "c");
  s.busy_ms = 100;
  StreamCache c(s, messages);
  ASSERT_TRUE(c.open());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(StreamCache::FileIn(dir / "c").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  c.Note(Stream(1), 8, Effort::kMaximum);
  c.Commit();
  EXPECT_EQ(Lines(messages.str()), 1) << messages.str();
  EXPECT_NE(messages.str().find("cache passed over"), std::string::npos) << messages.str();
  EXPECT_FALSE(c.open());
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

TEST(CacheFolder, FollowsTheEnvironment) {
  struct Case {
    const char *xdg, *home, *mode;
    const char* folder;
  } cases[] = {
      {"/x", "/h", nullptr, "/x/klampakt"},      {nullptr, "/h", nullptr, "/h/.cache/klampakt"},
      {"", "/h", nullptr, "/h/.cache/klampakt"}, {"rel", "/h", nullptr, "/h/.cache/klampakt"},
      {nullptr, nullptr, nullptr, ""},           {"/x", "/h", "off", ""},
      {"/x", "/h", "on", "/x/klampakt"},
  };
  auto set = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  };
  std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const Case& k : cases) {
    set("XDG_CACHE_HOME", k.xdg);
    set("HOME", k.home);
    set("KLAMPAKT_CACHE", k.mode);
    EXPECT_EQ(CacheFolder(), k.folder) << (k.xdg ? k.xdg : "-") << " " << (k.home ? k.home : "-");
  }
  set("HOME", saved_home.empty() ? nullptr : saved_home.c_str());
  set("XDG_CACHE_HOME", nullptr);
  set("KLAMPAKT_CACHE", "off");
}

}  // namespace
}  // namespace cache
