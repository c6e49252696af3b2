// The Debian package of this build tree, as `make deb` makes it: lintian
// finds no error and no warning in it, and it holds what a user and
// Debian's policy expect.
#include "tests/e2e/runs/runs_e2e_support.h"

namespace e2e::runs {
namespace {

TEST(PackageTest, LintianFindsNoErrorAndNoWarning) {
  if (!Shell("command -v lintian > /dev/null && command -v cpack > /dev/null")) {
    GTEST_SKIP() << "lintian is not installed";
  }
  ScratchDir scratch;
  const fs::path deb = scratch / ("klampakt_" KLAMPAKT_VERSION "_amd64.deb");
  ASSERT_TRUE(Shell("cpack -G DEB --config " + std::string(KLAMPAKT_BUILD_DIR) +
                    "/CPackConfig.cmake -B " + Quote(scratch.path()) + " > " +
                    Quote(scratch / "cpack.log") + " 2>&1"))
      << ReadHostFile(scratch / "cpack.log");
  ASSERT_TRUE(fs::is_regular_file(deb)) << ReadHostFile(scratch / "cpack.log");

  ASSERT_TRUE(Shell("dpkg-deb -c " + Quote(deb) + " > " + Quote(scratch / "files.txt")));
  const std::string files = ReadHostFile(scratch / "files.txt");
  for (const char* file :
       {"./usr/share/doc/klampakt/copyright", "./usr/share/doc/klampakt/changelog.gz",
        "./usr/share/man/man1/klampakt.1.gz", "./usr/bin/klampakt-parallel"}) {
    EXPECT_NE(files.find(file), std::string::npos) << file << "\n" << files;
  }

  // Tags of the levels below warning (info, pedantic) may stay.
  Shell("lintian --tag-display-limit 0 " + Quote(deb) + " > " + Quote(scratch / "lintian.txt") +
        " 2> " + Quote(scratch / "lintian.err"));
  const std::string tags = ReadHostFile(scratch / "lintian.txt");
  EXPECT_EQ(tags.find("E: "), std::string::npos) << tags;
  EXPECT_EQ(tags.find("W: "), std::string::npos) << tags;
  EXPECT_EQ(ReadHostFile(scratch / "lintian.err").find("E: "), std::string::npos)
      << ReadHostFile(scratch / "lintian.err");
}

}  // namespace
}  // namespace e2e::runs
