#include "platform/cache/stream_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/cache/cache_folder.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace cache {
namespace {

using klampakt_test::ScopedTempDir;
using klampakt_test::WriteHostFile;

constexpr std::uint64_t kStreamSize = 16;

// A file of distinct 16-byte "streams": stream i is [16 i, 16 i + 16).
class Streams {
 public:
  explicit Streams(const std::string& path, int count = 4096) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      char s[kStreamSize + 1];
      std::snprintf(s, sizeof s, "stream %9d", i);
      bytes.append(s, kStreamSize);
    }
    WriteHostFile(path, bytes);
    fd_ = ::open(path.c_str(), O_RDONLY);
  }
  ~Streams() { ::close(fd_); }
  bool IsBest(StreamCache& c, int i, int method, int strength) {
    return c.IsBest(fd_, kStreamSize * static_cast<std::uint64_t>(i), kStreamSize, method,
                    strength);
  }
  void Note(StreamCache& c, int i, int method, int strength) {
    c.Note(fd_, kStreamSize * static_cast<std::uint64_t>(i), kStreamSize, method, strength);
  }

 private:
  int fd_ = -1;
};

StreamCache::Settings In(const std::string& folder, std::uint32_t engine = 1) {
  return {.folder = folder, .engine = engine};
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(StreamCache, ARecordHoldsForItsStreamMethodAndEngineAtItsEffortOrBelow) {
  struct Case {
    const char* what;
    int method, strength;
    std::uint32_t engine;
    bool best;
  } cases[] = {
      {"as recorded", 8, 3, 1, true},        {"a weaker effort", 8, 1, 1, true},
      {"a stronger effort", 8, 4, 1, false}, {"another method", 0, 3, 1, false},
      {"a newer engine", 8, 3, 2, false},
  };
  ScopedTempDir dir;
  Streams streams(dir / "s");
  std::ostringstream messages;
  {
    StreamCache c(In(dir / "c"), messages);
    streams.Note(c, 7, 8, 3);
    c.Commit();
    EXPECT_EQ(c.stats().recorded, 1u);
  }
  for (const Case& k : cases) {
    StreamCache c(In(dir / "c", k.engine), messages);
    EXPECT_EQ(streams.IsBest(c, 7, k.method, k.strength), k.best) << k.what;
    EXPECT_FALSE(streams.IsBest(c, 8, 8, 0)) << "a stream never recorded";
  }
  // A record keeps its strongest effort when a weaker run keeps the stream.
  {
    StreamCache c(In(dir / "c"), messages);
    streams.Note(c, 7, 8, 1);
    c.Commit();
  }
  StreamCache c(In(dir / "c"), messages);
  EXPECT_TRUE(streams.IsBest(c, 7, 8, 3));
  EXPECT_EQ(messages.str(), "");
}

TEST(StreamCache, UncommittedNotesAreNotRecorded) {
  ScopedTempDir dir;
  Streams streams(dir / "s");
  std::ostringstream messages;
  {
    StreamCache c(In(dir / "c"), messages);
    streams.Note(c, 1, 8, 4);
  }
  StreamCache c(In(dir / "c"), messages);
  EXPECT_FALSE(streams.IsBest(c, 1, 8, 4));
}

TEST(StreamCache, BeyondItsLimitTheLeastRecentlyUsedGoAndTheFileShrinks) {
  ScopedTempDir dir;
  Streams streams(dir / "s");
  std::ostringstream messages;
  StreamCache::Settings s = In(dir / "c");
  s.limit = 64 * 1024;
  // Stream 0 is recorded again by every run, so it stays the most recent.
  for (int run = 0; run < 16; ++run) {
    StreamCache c(s, messages);
    streams.Note(c, 0, 8, 4);
    for (int i = 1; i <= 250; ++i) streams.Note(c, run * 250 + i, 8, 4);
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
  EXPECT_TRUE(streams.IsBest(c, 0, 8, 4));
  EXPECT_TRUE(streams.IsBest(c, 15 * 250 + 1, 8, 4)) << "the last run's records stay";
  EXPECT_FALSE(streams.IsBest(c, 1, 8, 4)) << "the first run's records went";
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
    Streams streams(dir / "s");
    std::string folder = dir / k.folder;
    std::ostringstream messages;
    if (k.filled) {
      StreamCache c(In(folder), messages);
      for (int i = 0; i < 2000; ++i) streams.Note(c, i, 8, 4);
      c.Commit();
    }
    ASSERT_EQ(std::system(k.spoil), 0) << k.what;
    {
      StreamCache c(In(folder), messages);
      for (int i = 0; i < 2000; ++i) streams.IsBest(c, i, 8, 4);
      for (int i = 0; i < 10; ++i) streams.Note(c, i, 8, 4);
      c.Commit();
    }
    EXPECT_LE(Lines(messages.str()), 1) << k.what << ": " << messages.str();
    StreamCache again(In(folder), messages);
    EXPECT_EQ(again.open(), k.heals) << k.what << ": " << messages.str();
  }
}

TEST(StreamCache, ALockHeldTooLongIsPassedOver) {
  ScopedTempDir dir;
  Streams streams(dir / "s");
  std::ostringstream messages;
  StreamCache::Settings s = In(dir / "c");
  s.busy_ms = 100;
  StreamCache c(s, messages);
  ASSERT_TRUE(c.open());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(StreamCache::FileIn(dir / "c").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  streams.Note(c, 1, 8, 4);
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
