/*
 * Checks which archive entry names are refused, each with a reason, and how the accepted ones
 * split into path parts.
 */
#include "platform/zip/entry_name.h"

#include <gtest/gtest.h>

namespace archive {
namespace {

TEST(EntryName, RefusesNamesThatLeaveTheFolderOrDoNotNameThemselves) {
  // A backslash counts as a separator where it could lead out of the folder, as in a\..\x. The
  // name with a NUL needs its length given, or it would end at the NUL.
  const std::string_view refused[] = {
      "",
      "/etc/passwd",
      "\\windows",
      "C:boot.ini",
      "c:\\x",
      "..",
      "../x",
      "a/../../x",
      "a\\..\\x",
      "a/..",
      std::string_view("a\0b", 3),
      "./a",
      "a//b",
      "a/./b",
      "//",
  };
  for (std::string_view name : refused) {
    std::vector<std::string> parts;
    std::string why;
    EXPECT_FALSE(SplitEntryName(name, &parts, &why)) << name;
    EXPECT_FALSE(why.empty()) << name;
  }
}

// A trailing slash adds no empty part, dots matter only when they are the whole part, and bytes
// that are not UTF-8 pass unchanged.
TEST(EntryName, SplitsAtSlashesOnlyAndKeepsTheBytes) {
  struct Case {
    std::string_view name;
    std::vector<std::string> parts;
  } cases[] = {
      {"a.txt", {"a.txt"}},
      {"dir/", {"dir"}},
      {"a/b/c.txt", {"a", "b", "c.txt"}},
      {"back\\slash.txt", {"back\\slash.txt"}},
      {"..dots../...", {"..dots..", "..."}},
      {"caf\xc3\xa9/\xff.bin", {"caf\xc3\xa9", "\xff.bin"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    std::string why;
    ASSERT_TRUE(SplitEntryName(c.name, &parts, &why)) << c.name << ": " << why;
    EXPECT_EQ(parts, c.parts) << c.name;
  }
}

}  // namespace
}  // namespace archive
