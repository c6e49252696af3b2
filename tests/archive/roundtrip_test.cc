// pkunzip then pkzip, as the program runs them, over archives of many makers:
// every entry keeps its content and metadata, no archive grows, the work
// folder ends empty, and a second pass changes nothing.
#include <gtest/gtest.h>

#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

struct Fixture {
  const char* name;
  std::string make;  // shell command that writes in.zip
};

std::string Python(const char* kind) {
  return "python3 " + Env("KLAMPAKT_SOURCE_DIR") + "/tests/archive/fixtures.py " + kind + " in.zip";
}

const std::string kTree =
    "mkdir -p t/sub/deeper t/empty && seq 1 30000 > t/numbers.txt && cp "
    "/usr/share/common-licenses/Apache-2.0 t/sub/ && "
    "head -c 100000 /dev/urandom > t/sub/noise.bin && printf 'x' > t/sub/deeper/one && : > t/zero "
    "&& "
    "ln -s sub/noise.bin t/link && cd t && ";

TEST(Roundtrip, EveryMakersArchiveComesBackWholeAndNoLarger) {
  const Fixture fixtures[] = {
      {"infozip",
       kTree + "zip -q -r -y -6 ../in.zip . && echo 'kept comment' | zip -q -z ../in.zip"},
      {"infozip_descriptors", kTree + "zip -q -r -fd -9 ../in.zip ."},
      {"infozip_stored", kTree + "zip -q -r -0 ../in.zip ."},
      {"infozip_stdin", "seq 1 50000 | zip -q in.zip -"},
      {"python_mixed", Python("python_mixed")},
      {"zip64", Python("zip64")},
      {"many", Python("many")},
      {"prefixed", Python("prefixed")},
      {"prefixed_relative", Python("prefixed_relative")},
      {"descriptors", Python("descriptors")},
      {"hostile", Python("hostile")},
      {"xz_zstd", Python("xz_zstd")},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    ScopedTempDir dir;
    ASSERT_EQ(Sh("(" + f.make + ") >/dev/null"), 0);
    ASSERT_EQ(Sh("cp in.zip work.zip && mkdir morvex"), 0);
    Pkunzip("WORK.ZIP .\\MORVEX");
    ASSERT_EQ(Pkzip("-ex -k -m  WORK.ZIP .\\MORVEX\\*.*"), 0);
    EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
    EXPECT_EQ(Sh("unzip -tqq work.zip >/dev/null 2>&1"), Sh("unzip -tqq in.zip >/dev/null 2>&1"));
    EXPECT_EQ(Sh("test -z \"$(find morvex -type f)\""), 0) << "files left in the work folder";

    ASSERT_EQ(Sh("cp work.zip first.zip"), 0);
    Pkunzip("WORK.ZIP .\\MORVEX");
    ASSERT_EQ(Pkzip("-ex -k -m  WORK.ZIP .\\MORVEX\\*.*"), 0);
    EXPECT_EQ(Sh("cmp -s first.zip work.zip"), 0) << "second pass changed the archive";
  }
}

// A kept entry's local header is rewritten for its new stream, its own
// name with it, even where the central record names the entry otherwise.
TEST(Roundtrip, KeptLocalHeadersKeepTheirOwnNames) {
  ScopedTempDir dir;
  ASSERT_EQ(Sh(Python("local_names") + " && cp in.zip work.zip && mkdir morvex"), 0);
  Pkunzip("WORK.ZIP .\\MORVEX");
  ASSERT_EQ(Pkzip("-ex -k -m  WORK.ZIP .\\MORVEX\\*.*"), 0);
  EXPECT_LT(FileSize("work.zip"), FileSize("in.zip")) << "streams not recompressed";
  EXPECT_EQ(
      Sh("grep -a -o -e UPPER.txt -e longer-locally.txt work.zip | sort -u | wc -l | grep -qx 2"),
      0);
}

TEST(Roundtrip, ShrinksWhatInfoZipLeftRoom) {
  ScopedTempDir dir;
  ASSERT_EQ(Sh("(" + kTree + "zip -q -r -1 ../in.zip .) > /dev/null && cp in.zip work.zip"), 0);
  Pkunzip("work.zip MORVEX");
  ASSERT_EQ(Pkzip("-ex -k -m work.zip MORVEX\\*.*"), 0);
  EXPECT_LT(FileSize("work.zip"), FileSize("in.zip") * 9 / 10);
  EXPECT_EQ(Compare("in.zip", "work.zip"), 0);
}

}  // namespace
}  // namespace klampakt_test
