// Archives that are not plain files with plain names: the archivers must
// neither hang on them nor give up on them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

TEST(OddFiles, FifoNamedLikeAnArchiveIsRefusedInsteadOfWaitedOn) {
  ScopedTempDir dir;
  ASSERT_EQ(Sh("mkfifo F.ZIP && mkdir w"), 0);
  // Opening a FIFO for reading would wait for a writer for ever.
  EXPECT_EQ(Sh("timeout 10 " + Tool("pkunzip") + " F.ZIP w >/dev/null 2>&1"), 2);
  EXPECT_NE(Sh("timeout 10 " + Tool("pkzip") + " -ex -k -m F.ZIP 'w\\*.*' >/dev/null 2>&1"), 124);
  EXPECT_EQ(Sh("test -p F.ZIP"), 0);
}

TEST(OddFiles, ArchiveWithTheLongestHostNameIsStillRezipped) {
  ScopedTempDir dir;
  const std::string name = std::string(251, 'L') + ".zip";  // 255 bytes, the most a name can have
  ASSERT_EQ(
      Sh("seq 1 50000 > a.txt && zip -q -1 in.zip a.txt && cp in.zip '" + name + "' && mkdir w"),
      0);
  ASSERT_EQ(Pkunzip("LLLLLL~1.ZIP w"), 0);
  ASSERT_EQ(Pkzip("-ex -k -m LLLLLL~1.ZIP w\\*.*"), 0);
  EXPECT_LT(FileSize(name), FileSize("in.zip"));
  EXPECT_EQ(Sh("unzip -tqq '" + name + "'"), 0);
  EXPECT_EQ(Sh("test -z \"$(ls -A w)\" && test -z \"$(ls -A | grep pkzip)\""), 0);
}

}  // namespace
}  // namespace klampakt_test
