// Faults injected through pkzip's seams: the old archive must come through
// every one of them byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "platform/archive/rezip.h"
#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Sh("mkdir t && seq 1 300000 > t/a.txt && cp /usr/share/common-licenses/Apache-2.0 t/c && "
                 "(cd t && zip -q -1 ../in.zip a.txt c) && cp in.zip work.zip"),
              0);
    ASSERT_EQ(Pkunzip("work.zip w"), 0);
    options_.archive = dir_ / "work.zip";
    options_.dir = dir_ / "w";
    options_.move = true;
    options_.effort = archive::Effort::kNormal;
  }

  ScopedTempDir dir_;
  archive::RezipOptions options_;
  std::ostringstream messages_;
};

TEST_F(Faults, WriteErrorMidArchiveLeavesTheOldOne) {
  options_.hooks.before_write = [](std::uint64_t offset, std::size_t) {
    return offset > 20000 ? dos::Status::Error(dos::Condition::kDiskFull, "disk full")
                          : dos::Status::Ok();
  };
  EXPECT_NE(archive::Rezip(options_, messages_), 0);
  EXPECT_NE(messages_.str().find("disk full"), std::string::npos);
  EXPECT_EQ(Sh("cmp -s in.zip work.zip"), 0);
  EXPECT_EQ(Sh("test -z \"$(ls -A | grep pkzip)\""), 0) << "temporary left behind";
  // Its content is still in the old archive, so -m lets it go.
  EXPECT_EQ(Sh("test -e w/a.txt"), 1);
}

// A file edited after pkzip took it is the user's now: it stays in the folder.
TEST_F(Faults, AFileEditedWhilePkzipRunsIsNotDeleted) {
  options_.hooks.before_rename = [] { WriteHostFile("w/c", "my edit\n"); };
  EXPECT_EQ(archive::Rezip(options_, messages_), 0) << messages_.str();
  EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
  EXPECT_EQ(ReadHostFile("w/c"), "my edit\n");
  EXPECT_EQ(Sh("test -e w/a.txt"), 1);
}

TEST_F(Faults, KillBetweenWriteAndRenameLeavesTheOldOneAndTheNextRunCleansUp) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    options_.hooks.before_rename = [] { _exit(9); };
    archive::Rezip(options_, messages_);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 9);
  EXPECT_EQ(Sh("cmp -s in.zip work.zip"), 0);
  EXPECT_EQ(Sh("test -f w/a.txt"), 0);
  ASSERT_EQ(Sh("test -n \"$(ls -A | grep pkzip)\""), 0) << "the killed run left its temporary";

  EXPECT_EQ(archive::Rezip(options_, messages_), 0) << messages_.str();
  EXPECT_EQ(Sh("test -z \"$(ls -A | grep pkzip)\""), 0);
  EXPECT_LT(FileSize("work.zip"), FileSize("in.zip"));
  EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
}

}  // namespace
}  // namespace klampakt_test
