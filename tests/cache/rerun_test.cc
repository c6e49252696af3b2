// The rerun cache through the real archivers: pkunzip, then pkzip -ex -m,
// as the program runs them, with the cache in the test's own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

// Files of every kind a rezip meets: text Info-ZIP left at -1, an empty
// file, already-compressed data it stored, a nested folder.
void MakeArchive(const std::string& name, int lines = 20000) {
  std::string n = std::to_string(lines);
  // The second zip call replaces the c.gz entry of the first, this time stored. Zipping from
  // inside t keeps that folder out of the entry names.
  ASSERT_EQ(Sh("rm -rf t && mkdir -p t/sub && seq 1 " + n +
               " > t/a.txt && cp /usr/share/common-licenses/Apache-2.0 t/c && : > t/empty && "
               "gzip -c /usr/share/common-licenses/Apache-2.0 > t/c.gz && seq 7 " +
               n +
               " > t/sub/b && "
               "(cd t && zip -q -1 -r ../" +
               name + " . && zip -q -0 ../" + name + " c.gz)"),
            0);
}
// The files are a.txt, c, empty, c.gz and sub/b; the entry for the folder sub is not counted.
constexpr int kFiles = 5;

// The folder pkunzip fills for `archive`: a DOS name of its own.
std::string Folder(const std::string& archive) {
  // For example, w.zip is unpacked into wx.
  return archive.substr(0, archive.find('.')) + "x";
}

struct Outcome {
  int status = -1;
  // Reading with [] yields 0 for a name that was not printed.
  std::map<std::string, long long> stats;  // pkzip's stats line
  std::string messages;                    // everything else it said
};

constexpr const char* kCacheOff = "KLAMPAKT_CACHE=off";
// The shell that runs the command expands $PWD, so the cache lands in the test's folder.
constexpr const char* kScratchCache = "XDG_CACHE_HOME=\"$PWD/xdg\"";

// pkunzip and pkzip on `archive`, with `cache` saying where the cache is.
Outcome Rezip(const std::string& archive, const std::string& effort = "-ex",
              const std::string& cache = kScratchCache) {
  std::string folder = Folder(archive);
  // The -u drops any setting inherited from the caller before cache adds its own. The cache text
  // must stay ahead of the STATS assignment, because it may hold more -u options and env takes no
  // options after the first assignment.
  std::string e = "env -u KLAMPAKT_CACHE " + cache + " KLAMPAKT_CACHE_STATS=1 ";
  Outcome r;
  // pkzip runs only if pkunzip succeeded, so status covers both. The quotes keep the shell from
  // expanding the stars or eating the backslash, and only pkzip's error output is kept.
  r.status = Sh(e + Tool("pkunzip") + " " + archive + " " + folder + " >/dev/null 2>&1 && " + e +
                Tool("pkzip") + " " + effort + " -m " + archive + " '" + folder + "\\*.*' 2>" +
                archive + ".err");
  std::ifstream in(archive + ".err");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("pkzip stats:", 0) != 0) {
      r.messages += line + "\n";
      continue;
    }
    // The prefix "pkzip stats:" is 12 characters long; after it, a word such as found=5 becomes
    // stats["found"] = 5.
    std::istringstream words(line.substr(12));
    for (std::string w; words >> w;)
      r.stats[w.substr(0, w.find('='))] = std::stoll(w.substr(w.find('=') + 1));
  }
  return r;
}

ino_t Inode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(Rerun, SecondRezipKeepsEveryEntryWithoutCompressingAndLeavesTheArchiveAsItWas) {
  ScopedTempDir dir;
  MakeArchive("w.zip");
  // Copied before the first run, so that the cached and uncached rezips start from the same bytes.
  ASSERT_EQ(Sh("cp w.zip off.zip"), 0);
  Outcome first = Rezip("w.zip");
  ASSERT_EQ(first.status, 0) << first.messages;
  EXPECT_EQ(first.stats["compressed"], kFiles);
  EXPECT_EQ(first.stats["recorded"], kFiles);
  EXPECT_EQ(first.messages, "");
  // The cache never changes an archive's bytes.
  ASSERT_EQ(Rezip("off.zip", "-ex", kCacheOff).status, 0);
  EXPECT_EQ(Sh("cmp -s w.zip off.zip"), 0);

  ASSERT_EQ(Sh("cp w.zip once.zip"), 0);
  // Replacing the archive with a new file of equal bytes would pass cmp, but it would change the
  // inode.
  ino_t inode = Inode("w.zip");
  Outcome second = Rezip("w.zip");
  ASSERT_EQ(second.status, 0) << second.messages;
  EXPECT_EQ(second.stats["compressed"], 0);
  EXPECT_EQ(second.stats["found"], kFiles);
  EXPECT_EQ(second.stats["kept"], kFiles);
  EXPECT_EQ(second.stats["recorded"], kFiles) << "kept streams are noted as used again";
  EXPECT_EQ(Sh("cmp -s w.zip once.zip && unzip -tqq w.zip >/dev/null"), 0);
  EXPECT_EQ(Inode("w.zip"), inode) << "an archive with nothing to change is not rewritten";
  EXPECT_EQ(Sh("test -z \"$(ls -A wx)\""), 0) << "-m still takes the files";
}

TEST(Rerun, ARecordCountsOnlyForItsEffortOrAWeakerOne) {
  struct Case {
    const char *first, *second;
    int compressed;  // on the second run
  } cases[] = {
      {"-en", "-ex", kFiles},
      {"-ex", "-en", 0},
      {"-ex", "-e0", 0},
  };
  for (const Case& k : cases) {
    // A fresh folder for each case also means an empty cache, so the second run can find only what
    // the first recorded.
    ScopedTempDir dir;
    MakeArchive("w.zip");
    ASSERT_EQ(Rezip("w.zip", k.first).status, 0);
    ASSERT_EQ(Sh("cp w.zip before.zip"), 0);
    Outcome second = Rezip("w.zip", k.second);
    ASSERT_EQ(second.status, 0) << second.messages;
    EXPECT_EQ(second.stats["compressed"], k.compressed) << k.first << " then " << k.second;
    EXPECT_EQ(Compare("before.zip", "w.zip"), 0);
  }
}

TEST(Rerun, RecordsOfAnotherEngineVersionArePassedOver) {
  ScopedTempDir dir;
  MakeArchive("w.zip");
  ASSERT_EQ(Rezip("w.zip").status, 0);
  // Relabels every record as made by a different engine version and leaves the rest of each row
  // alone, so only the version can cause the misses below.
  ASSERT_EQ(Sh("python3 -c \"import sqlite3; c = sqlite3.connect('xdg/klampakt/streams.sqlite'); "
               "c.execute('UPDATE streams SET engine = engine - 1'); c.commit()\""),
            0);
  ASSERT_EQ(Sh("cp w.zip once.zip"), 0);
  Outcome again = Rezip("w.zip");
  ASSERT_EQ(again.status, 0) << again.messages;
  EXPECT_EQ(again.stats["found"], 0);
  EXPECT_EQ(again.stats["compressed"], kFiles);
  EXPECT_EQ(Sh("cmp -s w.zip once.zip"), 0);
  EXPECT_EQ(Rezip("w.zip").stats["compressed"], 0) << "this version's records are made anew";
}

// A cache in trouble costs one line and the time it would have saved; the
// archive comes out as it does with no cache.
TEST(Rerun, ACacheInTroubleIsPassedOverAndNeverChangesTheArchive) {
  // The first case puts plain text where the database belongs. The second puts an ordinary file
  // where the cache's parent folder should be, which stops even root from making it.
  struct Case {
    const char* what;
    const char* spoil;
    bool heals;  // whether the run after has a working cache again
  } cases[] = {
      {"corrupt file",
       "mkdir -p xdg/klampakt && head -c 20000 /usr/share/common-licenses/Apache-2.0 > "
       "xdg/klampakt/streams.sqlite",
       true},
      {"cache folder cannot be made", "echo x > xdg", false},
  };
  for (const Case& k : cases) {
    ScopedTempDir dir;
    MakeArchive("w.zip");
    ASSERT_EQ(Sh("cp w.zip off.zip"), 0);
    ASSERT_EQ(Rezip("off.zip", "-ex", kCacheOff).status, 0);
    ASSERT_EQ(Sh(k.spoil), 0);
    Outcome r = Rezip("w.zip");
    ASSERT_EQ(r.status, 0) << k.what << ": " << r.messages;
    EXPECT_EQ(Sh("cmp -s w.zip off.zip"), 0) << k.what;
    EXPECT_LE(std::count(r.messages.begin(), r.messages.end(), '\n'), 1)
        << k.what << ": " << r.messages;
    // With heals set, the records found here can only come from the run just before, so that run
    // must have replaced the corrupt file with a working cache.
    Outcome next = Rezip("w.zip");
    ASSERT_EQ(next.status, 0) << k.what;
    EXPECT_EQ(next.stats["found"], k.heals ? kFiles : 0) << k.what << ": " << next.messages;
    EXPECT_EQ(Sh("cmp -s w.zip off.zip"), 0) << k.what;
  }
}

TEST(Rerun, NoHomeMeansNoCache) {
  ScopedTempDir dir;
  MakeArchive("w.zip");
  // With both variables unset there is no place for a cache. That does not count as trouble: the
  // second run compresses everything again and prints nothing.
  ASSERT_EQ(Rezip("w.zip", "-ex", "-u XDG_CACHE_HOME -u HOME").status, 0);
  Outcome again = Rezip("w.zip", "-ex", "-u XDG_CACHE_HOME -u HOME");
  EXPECT_EQ(again.stats["compressed"], kFiles);
  EXPECT_EQ(again.messages, "");
}

TEST(Rerun, TwoRezipsAtOnceShareTheCache) {
  ScopedTempDir dir;
  MakeArchive("a.zip", 300000);
  // The line counts make a.txt and sub/b differ between the archives, while c, empty and c.gz are
  // the same in both. The two runs thus record some streams of their own and some in common.
  MakeArchive("b.zip", 200000);
  std::string both;
  // Each pair of commands runs in a background subshell. Statistics are not asked for, so anything
  // in an .err file is a complaint from pkzip.
  for (const char* name : {"a.zip", "b.zip"})
    both += "(env -u KLAMPAKT_CACHE XDG_CACHE_HOME=\"$PWD/xdg\" " + Tool("pkunzip") + " " + name +
            " " + Folder(name) +
            " >/dev/null && env -u KLAMPAKT_CACHE XDG_CACHE_HOME=\"$PWD/xdg\" " + Tool("pkzip") +
            " -ex -m " + name + " '" + Folder(name) + "\\*.*' 2>" + name + ".err) & ";
  // A bare wait returns 0 whatever the jobs returned, so the outcome is judged by the .err files
  // and the reruns below.
  ASSERT_EQ(Sh(both + "wait"), 0);
  EXPECT_EQ(Sh("test ! -s a.zip.err && test ! -s b.zip.err"), 0)
      << "no run had to pass the cache over";
  for (const char* name : {"a.zip", "b.zip"}) {
    // Run one after the other, each archive must now find all its streams, which shows that
    // neither run lost its records to the other.
    Outcome again = Rezip(name);
    EXPECT_EQ(again.stats["compressed"], 0) << name;
    EXPECT_EQ(Sh(std::string("unzip -tqq ") + name + " >/dev/null"), 0) << name;
  }
}

}  // namespace
}  // namespace klampakt_test
