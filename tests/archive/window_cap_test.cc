// Entries whose streams ask for a larger decoder window than they can need:
// pkunzip refuses them with the reason and pkzip keeps them as they are,
// while entries within the cap still decode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/zip/entry_decoder.h"
#include "tests/support/archivers.h"

namespace klampakt_test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// ASan reserves far more address space than any such limit allows.
constexpr const char* kMemoryLimit = "";
#else
// A limit that a 4 GiB window breaks and an entry of 1 KB never reaches.
constexpr const char* kMemoryLimit = "ulimit -v 1048576; ";
#endif

std::string Fixtures() {
  return "python3 " + Env("KLAMPAKT_SOURCE_DIR") + "/tests/archive/window_fixtures.py ";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowCap, EntriesAskingTooLargeAWindowAreKeptAndTheOthersDecode) {
  ScopedTempDir dir;
  ASSERT_EQ(Sh(Fixtures() + "in.zip && cp in.zip before.zip && mkdir w"), 0);
  EXPECT_EQ(Sh(std::string(kMemoryLimit) + Tool("pkunzip") + " in.zip w 2>err.txt"), 1);
  const std::string err = ReadText("err.txt");
  EXPECT_NE(err.find(archive::kWindowTooLarge), std::string::npos) << err;
  EXPECT_EQ(err.find("invalid"), std::string::npos) << err;
  // XZ and zstd claim 4 GiB and 2 GiB for 990 bytes; LZMA claims 4 GiB for 257 MiB.
  for (const char* refused : {"xz_huge.txt", "zstd_huge.txt", "lzma_huge.txt"})
    EXPECT_FALSE(std::filesystem::exists(std::string("w/") + refused)) << refused;
  // LZMA claiming 4 GiB for 990 bytes decodes with the window cut to 4 KiB.
  for (const char* decoded : {"lzma_4g.txt", "xz_ok.txt", "zstd_ok.txt", "lzma_ok.txt"})
    EXPECT_EQ(FileSize(std::string("w/") + decoded), 990) << decoded;

  ASSERT_EQ(Pkzip("-ex -k -m in.zip w\\*.*"), 0);
  EXPECT_EQ(Sh(Fixtures() + "kept before.zip in.zip"), 0);
  EXPECT_EQ(Sh("test -z \"$(ls -A w)\""), 0);
}

}  // namespace
}  // namespace klampakt_test
