/*
 * Checks how DOS names are resolved to host files and how host directories are listed under short
 * names, using real files in a temporary directory. Resolving and searching by relative name start
 * at the working directory, so those tests create the temporary directory before the first lookup.
 * The expected short names depend on the listing order, because aliases are numbered in host byte
 * order. Conditions tell a missing directory from a missing last part, which is no error.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

using klampakt_test::ScopedTempDir;
using klampakt_test::WriteHostFile;

// Each name is followed by a blank, so comparing one string checks the names, their order and
// their number together. An empty list gives an empty string.
std::string ShortNames(const std::vector<dos::Entry>& entries) {
  std::string out;
  for (const dos::Entry& e : entries) out += e.short_name + " ";
  return out;
}

// Every row leads to an existing file, through either slash, through "." and ".." steps, or
// through an alias. The result must carry the host's own spelling, since the host path is what
// gets opened on a file system that tells letter case apart.
TEST(Resolve, FindsHostEntriesInAnyLetterCaseAndByAlias) {
  ScopedTempDir tmp;
  std::filesystem::create_directory(tmp / "Zips");
  WriteHostFile(tmp / "Zips/Readme.txt", "r");
  WriteHostFile(tmp / "Zips/My Archive 2024.zip", "a");
  struct Case {
    const char* dos_name;
    const char* host_suffix;
  } const kCases[] = {
      {"zips\\readme.txt", "/Zips/Readme.txt"},
      {"ZIPS\\README.TXT", "/Zips/Readme.txt"},
      {"Zips/myarch~1.zip", "/Zips/My Archive 2024.zip"},
      {".\\zips\\..\\ZIPS\\MYARCH~1.ZIP", "/Zips/My Archive 2024.zip"},
  };
  for (const Case& c : kCases) {
    dos::Resolved r;
    ASSERT_TRUE(dos::ResolveName(c.dos_name, dos::Wildcards::kRefuse, &r).ok()) << c.dos_name;
    EXPECT_TRUE(r.exists) << c.dos_name;
    EXPECT_FALSE(r.directory);
    EXPECT_EQ(r.host_path, tmp.path() + c.host_suffix);
    EXPECT_EQ(r.host_parent, tmp / "Zips");
  }
  // A directory as the last part is a success too; the caller has to look at `directory` to tell
  // it from a file.
  dos::Resolved dir;
  ASSERT_TRUE(dos::ResolveName("ZIPS", dos::Wildcards::kRefuse, &dir).ok());
  EXPECT_TRUE(dir.exists && dir.directory);
}

// Both files fold to COMPARE.TXT. 'C' sorts before 'c' in byte order, so the upper-case file keeps
// that short name and the other becomes COMPAR~1.TXT. Typing "compare.txt" therefore reaches
// COMPARE.TXT, even though a host file is spelled exactly that way.
TEST(Resolve, ExactHostNameWinsOverAnotherEntrysShortName) {
  ScopedTempDir tmp;
  WriteHostFile(tmp / "COMPARE.TXT", "mine");
  WriteHostFile(tmp / "compare.txt", "theirs");
  dos::Resolved r;
  ASSERT_TRUE(dos::ResolveName("compare.txt", dos::Wildcards::kRefuse, &r).ok());
  EXPECT_EQ(r.host_path, tmp / "COMPARE.TXT");
  ASSERT_TRUE(dos::ResolveName("compar~1.txt", dos::Wildcards::kRefuse, &r).ok());
  EXPECT_EQ(r.host_path, tmp / "compare.txt");
}

// A missing last part succeeds with `exists` false, so that the caller can create the file at
// `host_path`. Once it is there, another letter case must find the same file instead of naming a
// second one.
TEST(Resolve, MissingLastPartKeepsTheCallersLetterCase) {
  ScopedTempDir tmp;
  dos::Resolved r;
  ASSERT_TRUE(dos::ResolveName("klampaKT.rpt", dos::Wildcards::kRefuse, &r).ok());
  EXPECT_FALSE(r.exists);
  EXPECT_EQ(r.host_path, tmp / "klampaKT.rpt");
  WriteHostFile(r.host_path, "");
  ASSERT_TRUE(dos::ResolveName("KLAMPAKT.RPT", dos::Wildcards::kRefuse, &r).ok());
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.host_path, tmp / "klampaKT.rpt");
}

TEST(Resolve, MissingOrNonDirectoryPathIsPathNotFound) {
  ScopedTempDir tmp;
  WriteHostFile(tmp / "file", "x");
  // The parts before the last must be existing directories: here they are missing, a plain file,
  // or a wildcard. kAllow lets "*" get past the check of characters, so that the lookup of the
  // directory is what fails.
  for (const char* name : {"nodir\\a.txt", "file\\a.txt", "nodir\\sub\\a.txt", "*\\a.txt"}) {
    dos::Resolved r;
    dos::Status s = dos::ResolveName(name, dos::Wildcards::kAllow, &r);
    EXPECT_EQ(s.condition(), dos::Condition::kPathNotFound) << name;
  }
}

TEST(ReadDirectory, ListsShortNamesInHostByteOrderStably) {
  ScopedTempDir tmp;
  for (const char* n : {"b.zip", "My Archive 2024.zip", "My Archive 2023.zip", "A.ZIP"}) {
    WriteHostFile(tmp / n, "12345");
  }
  std::filesystem::create_directory(tmp / "sub");
  std::vector<dos::Entry> entries;
  ASSERT_TRUE(dos::ReadDirectory(tmp.path(), true, &entries).ok());
  // Byte order puts 'A' before 'M' and both before lower-case letters, so b.zip follows the
  // archives. Aliases are numbered in that order and not by creation: the 2023 file gets ~1
  // although it was written after the 2024 one.
  EXPECT_EQ(ShortNames(entries), ". .. A.ZIP MYARCH~1.ZIP MYARCH~2.ZIP B.ZIP SUB ");
  EXPECT_EQ(entries[3].host_name, "My Archive 2023.zip");
  EXPECT_EQ(entries[2].size, 5u);
  EXPECT_TRUE(entries[6].directory);
  EXPECT_FALSE(entries[5].directory);

  // Leaving out the dot entries must not change any alias.
  std::vector<dos::Entry> again;
  ASSERT_TRUE(dos::ReadDirectory(tmp.path(), false, &again).ok());
  EXPECT_EQ(ShortNames(again), "A.ZIP MYARCH~1.ZIP MYARCH~2.ZIP B.ZIP SUB ");
}

TEST(ReadDirectory, FlagsReadOnlyFilesAndMeasuresPastFourGiB) {
  ScopedTempDir tmp;
  WriteHostFile(tmp / "ro.txt", "x");
  chmod((tmp / "ro.txt").c_str(), 0444);
  WriteHostFile(tmp / "big.zip", "");
  // Extends the file to 5368709120 bytes without writing them. A size kept in 32 bits would come
  // back as 1 GiB.
  ASSERT_EQ(truncate((tmp / "big.zip").c_str(), 5LL << 30), 0);
  std::vector<dos::Entry> entries;
  ASSERT_TRUE(dos::ReadDirectory(tmp.path(), false, &entries).ok());
  ASSERT_EQ(ShortNames(entries), "BIG.ZIP RO.TXT ");
  EXPECT_EQ(entries[0].size, 5ULL << 30);
  EXPECT_FALSE(entries[0].read_only);
  EXPECT_TRUE(entries[1].read_only);
}

// Dot entries are asked for here, yet the root has no parent and must list none. The check for an
// empty list comes first because entries[0] is read after it.
TEST(ReadDirectory, RootHasNoDotEntries) {
  std::vector<dos::Entry> entries;
  ASSERT_TRUE(dos::ReadDirectory("/", true, &entries).ok());
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries[0].short_name, ".");
}

TEST(FindMatches, MatchesTheLastPartAgainstShortNames) {
  ScopedTempDir tmp;
  std::filesystem::create_directory(tmp / "zips");
  for (const char* n : {"one.zip", "Two Words.zip", "notes.txt", "three.ZIP"}) {
    WriteHostFile(tmp / "zips" / n, "");
  }
  std::string dir;
  std::vector<dos::Entry> matches;
  ASSERT_TRUE(dos::FindMatches("ZIPS\\*.zip", false, &dir, &matches).ok());
  EXPECT_EQ(dir, tmp / "zips");
  // "Two Words.zip" is matched and returned by its alias, and comes first because 'T' sorts before
  // 'o' and 't'. The mask ignores letter case, so three.ZIP matches as well.
  EXPECT_EQ(ShortNames(matches), "TWOWOR~1.ZIP ONE.ZIP THREE.ZIP ");
  ASSERT_TRUE(dos::FindMatches("zips\\notes.txt", false, &dir, &matches).ok());
  EXPECT_EQ(ShortNames(matches), "NOTES.TXT ");
  // No match is a success with an empty list, and the entries left in `matches` by the call before
  // must be gone. Only a missing directory is an error.
  ASSERT_TRUE(dos::FindMatches("zips\\*.arj", false, &dir, &matches).ok());
  EXPECT_TRUE(matches.empty());
  EXPECT_EQ(dos::FindMatches("nozips\\*.*", false, &dir, &matches).condition(),
            dos::Condition::kPathNotFound);
}

}  // namespace
