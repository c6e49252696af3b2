// Two rezips of one archive at once, and a rezip during which another
// program changes the archive: whichever is stopped or killed where, the
// archive stays valid with exactly its entries, and at most one run
// rewrites it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/archive/test_support.h"

namespace klampakt_test {
namespace {

const char* const kStops[] = {"pkzip-started", "pkzip-writing", "pkzip-synced", "pkzip-renamed"};
const std::vector<std::string> kMove = {"-en", "-k", "-m", "work.zip", "w/*.*"};
const std::vector<std::string> kTake = {"-en", "-k", "work.zip", "w/*.*"};

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string Words(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += " '" + a + "'";
  return line;
}

class ConcurrentRezip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Sh("mkdir t && cp /etc/services t/a.txt && seq 1 600000 > t/big.txt && "
                 "(cd t && zip -q -1 ../in.zip a.txt big.txt)"),
              0);
  }

  void Fresh() {
    ASSERT_EQ(Sh("rm -rf w err && cp in.zip work.zip"), 0);
    ASSERT_EQ(Pkunzip("work.zip w"), 0);
  }

  // The archive is whole, holds exactly its entries, has not grown, and no
  // temporary is left beside it.
  void ExpectWhole() {
    EXPECT_EQ(Sh("unzip -tqq work.zip"), 0);
    EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
    EXPECT_LE(FileSize("work.zip"), FileSize("in.zip"));
    EXPECT_EQ(Sh("ls -A | grep -q pkzip"), 1) << "temporary left behind";
  }

  ScopedTempDir dir_;
};

TEST_F(ConcurrentRezip, TwoRunsOnOneArchiveNeverLoseItAndOnlyOneRewritesIt) {
  struct Case {
    const char* first_stop;
    int first_end;            // 0: it goes on
    const char* second_stop;  // "" runs through
    bool second_moves;
  };
  std::vector<Case> cases;
  for (const char* stop : kStops) {
    for (int end : {SIGKILL, SIGTERM, 0})
      for (bool moves : {false, true}) cases.push_back({stop, end, "", moves});
    for (const char* second : kStops) cases.push_back({stop, 0, second, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first_stop) + " end " + std::to_string(c.first_end) + " / " +
                 c.second_stop + (c.second_moves ? " -m" : ""));
    Fresh();
    std::vector<ino_t> seen{InodeOf("work.zip")};
    int status = 0;
    pid_t first = StartUntilStopped("pkzip", kMove, c.first_stop, &status, true);
    ASSERT_GT(first, 0) << status;
    const std::vector<std::string>& args = c.second_moves ? kMove : kTake;
    if (*c.second_stop) {
      pid_t second = StartUntilStopped("pkzip", args, c.second_stop, &status, true);
      if (second > 0) Resume(second, SIGKILL);
    } else {
      status = Sh(Tool("pkzip") + Words(args) + " 2>err");
      // The first holds the lock from reading to renaming.
      std::string stop = c.first_stop;
      if (stop == "pkzip-writing" || stop == "pkzip-synced") {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(Sh("grep -q 'work.zip: another rezip is working on it; archive left unchanged' "
                     "err"),
                  0)
            << ReadHostFile("err");
      }
    }
    seen.push_back(InodeOf("work.zip"));
    Resume(first, c.first_end);
    seen.push_back(InodeOf("work.zip"));
    EXPECT_LE((seen[0] != seen[1]) + (seen[1] != seen[2]), 1) << "rewritten twice";
    ExpectWhole();
  }
}

// Info-ZIP zip adds an entry while pkzip waits: pkzip must see that the
// archive is no longer the one it read, fail, and leave zip's work in place.
// Also where the temporary must have a name from the start (no /proc to
// link an unnamed file in through).
TEST_F(ConcurrentRezip, AnEntryAddedMeanwhileSurvives) {
  // pkzip with /proc hidden, in a mount namespace of its own.
  WriteHostFile(
      "hidden-proc",
      "#!/bin/sh\nexec unshare -m sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"' " +
          Tool("pkzip") + " \"$@\"\n");
  ASSERT_EQ(Sh("chmod +x hidden-proc"), 0);
  bool can_hide_proc = Sh("unshare -m sh -c 'mount -t tmpfs none /proc' 2>/dev/null") == 0;
  for (const char* stop : {"pkzip-writing", "pkzip-synced"}) {
    for (bool named : {false, true}) {
      if (named && !can_hide_proc) continue;
      SCOPED_TRACE(std::string(stop) + (named ? " named" : ""));
      Fresh();
      ASSERT_EQ(Sh("echo mine > mine.txt && printf mine > .work.zip.pkzip-new"), 0);
      int status = 0;
      pid_t run = StartUntilStopped(named ? (dir_ / "hidden-proc").string() : "pkzip", kMove, stop,
                                    &status, true);
      ASSERT_GT(run, 0) << status;
      if (named) {
        EXPECT_EQ(Sh("ls -A | grep -q '^.work.zip.pkzip-[0-9]*-'"), 0) << "no named temporary";
      }
      ASSERT_EQ(Sh("zip -q work.zip mine.txt"), 0);
      status = Resume(run, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      EXPECT_EQ(Sh("unzip -tqq work.zip"), 0);
      EXPECT_EQ(Sh("test \"$(unzip -Z1 work.zip | tr '\\n' ' ')\" = 'a.txt big.txt mine.txt '"), 0);
      EXPECT_EQ(Sh("unzip -p work.zip big.txt | cmp -s - t/big.txt"), 0);
      EXPECT_EQ(Sh("test \"$(ls -A | grep pkzip)\" = .work.zip.pkzip-new"), 0)
          << "a temporary left, or one not the run's deleted";
      EXPECT_EQ(ReadHostFile(".work.zip.pkzip-new"), "mine");
    }
  }
}

}  // namespace
}  // namespace klampakt_test
