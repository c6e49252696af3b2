// SIGINT, SIGQUIT, SIGTERM and SIGHUP at named moments of the real programs (stopped
// there through KLAMPAKT_ARCHIVE_STOP_AT, signalled, then continued), and
// SIGKILL: the archive must come out byte-identical or whole, no temporary
// may stay, and the work folder may keep only what the archive lacks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

// The regular files below `dir` but outside pkunzip's record, blank-separated, in name order.
std::string FilesIn(const std::string& dir) {
  std::string out;
  FILE* p = popen(
      ("cd " + dir + " && find . -path ./.pkunzip -prune -o -type f -print | sort | tr '\\n' ' '")
          .c_str(),
      "r");
  for (char buf[256]; fgets(buf, sizeof buf, p);) out += buf;
  pclose(p);
  return out;
}

class Interruption : public ::testing::Test {
 protected:
  void SetUp() override {
    // a.txt is extracted first; big.txt is large enough to be cut in the middle.
    ASSERT_EQ(Sh("mkdir t && cp /usr/share/common-licenses/Apache-2.0 t/a.txt && seq 1 600000 > "
                 "t/big.txt && "
                 "(cd t && zip -q -1 ../in.zip a.txt big.txt) && cp in.zip work.zip"),
              0);
  }

  ScopedTempDir dir_;
};

TEST_F(Interruption, PkunzipStoppedMidEntryLeavesOnlyCompleteFiles) {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    ASSERT_EQ(Sh("rm -rf w"), 0);
    int status = InterruptAt("pkunzip", {"work.zip", "w"}, "pkunzip-writing", sig);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    // The stop came while big.txt was written: a.txt is whole, big.txt absent.
    EXPECT_EQ(FilesIn("w"), "./a.txt ");
    EXPECT_EQ(Sh("cmp -s t/a.txt w/a.txt"), 0);
  }
  // What the program does next: put the folder back. Nothing may be lost.
  ASSERT_EQ(Pkzip("-en -k -m work.zip w/*.*"), 0);
  EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
  EXPECT_EQ(FilesIn("w"), "");
}

TEST_F(Interruption, PkzipDiscardsWhatAKilledPkunzipLeft) {
  ASSERT_TRUE(WIFSIGNALED(InterruptAt("pkunzip", {"work.zip", "w"}, "pkunzip-writing", SIGKILL)));
  // The entry cut short was written into a file without a name: the kill
  // leaves it nowhere.
  ASSERT_EQ(Sh("ls -A w | grep -q '^.pkunzip-part-'"), 1) << "a kill left a partial file";
  ASSERT_EQ(FilesIn("w"), "./a.txt ");
  ASSERT_EQ(Pkzip("-en -k -m work.zip w/*.*"), 0);
  EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
  EXPECT_EQ(Sh("unzip -Z1 work.zip | tr '\\n' ' ' | grep -qx 'a.txt big.txt '"), 0);
  EXPECT_EQ(Sh("test -z \"$(ls -A w)\""), 0);
}

TEST_F(Interruption, PkzipEndsAsAFailureBeforeTheRenameAndAsASuccessAfterIt) {
  struct Case {
    const char* point;
    int sig;
    bool committed;
  };
  for (const Case& c :
       {Case{"pkzip-started", SIGTERM, false}, Case{"pkzip-writing", SIGQUIT, false},
        Case{"pkzip-synced", SIGHUP, false}, Case{"pkzip-renamed", SIGTERM, true}}) {
    SCOPED_TRACE(c.point);
    ASSERT_EQ(Sh("rm -rf w && cp in.zip work.zip"), 0);
    ASSERT_EQ(Pkunzip("work.zip w"), 0);
    // One file the old archive does not hold, and one it holds changed: with
    // -m neither goes in.
    ASSERT_EQ(Sh("echo fresh > w/new.txt && echo 1 >> w/big.txt"), 0);
    int status = InterruptAt("pkzip", {"-en", "-k", "-m", "work.zip", "w/*.*"}, c.point, c.sig);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(Sh("ls -A | grep -q pkzip"), 1) << "temporary left behind";
    if (c.committed) {
      EXPECT_EQ(Sh("unzip -tq work.zip >/dev/null"), 0);
      EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
    } else {
      EXPECT_EQ(Sh("cmp -s in.zip work.zip"), 0);
    }
    // a.txt is in the archive as it stands, so it must not wait for the next
    // one; the other two never came out of it and are neither taken nor lost.
    EXPECT_EQ(FilesIn("w"), "./big.txt ./new.txt ");
    EXPECT_EQ(Sh("test -e w/.pkunzip"), 1) << "record left behind";
  }
}

}  // namespace
}  // namespace klampakt_test
