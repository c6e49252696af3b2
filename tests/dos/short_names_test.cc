/*
 * Checks the two steps that give host files their short names. OwnShortName returns the upper-case
 * form of a name that already fits 8.3, or an empty string. AssignShortNames takes a sorted
 * directory and returns one unique short name for each entry, at the same index, making numbered
 * aliases for the names that don't fit or are taken.
 */
#include "platform/dos/short_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Nothing is cut to fit here: A.ZIPX needs an alias, although the same name typed by a user would
// be shortened to A.ZIP.
TEST(OwnShortName, ValidEightThreeNamesTable) {
  struct Case {
    const char* host;
    const char* own;  // "" when the name needs an alias
  } const kCases[] = {
      {"readme.txt", "README.TXT"},
      {"README", "README"},
      {"names.tmp", "NAMES.TMP"},
      {"klampaKT.rpt", "KLAMPAKT.RPT"},
      {"ABCDEFGH.ZIP", "ABCDEFGH.ZIP"},
      {"A$%'-_@{.}~`", "A$%'-_@{.}~`"},
      {"!#()&^", "!#()&^"},
      {"\x80\xff.\x90", "\x80\xff.\x90"},
      {"ABCDEFGHI", ""},
      {"A.ZIPX", ""},
      {"A.B.C", ""},
      {".profile", ""},
      {"FOO.", ""},
      {"my file", ""},
      {"a+b", ""},
      {"a[1]", ""},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(dos::OwnShortName(c.host), c.own) << "host: " << c.host;
}

// An alias drops blanks and leading dots, turns refused characters into '_' and keeps up to six
// characters before the number. So a+b[1].zip becomes A_B_1_ and then A_B_1_~1.ZIP.
TEST(AssignShortNames, AliasesTable) {
  struct Case {
    std::vector<std::string> host_names;  // sorted
    std::vector<std::string> shorts;
  } const kCases[] = {
      {{"My Archive 2024.zip"}, {"MYARCH~1.ZIP"}},
      {{"My Archive 2023.zip", "My Archive 2024.zip"}, {"MYARCH~1.ZIP", "MYARCH~2.ZIP"}},
      // A name that is its own short name is never given to an alias.
      {{"MYARCH~1.ZIP", "My Archive 2024.zip"}, {"MYARCH~1.ZIP", "MYARCH~2.ZIP"}},
      {{"My Archive 2024.zip", "myarch~1.zip"}, {"MYARCH~2.ZIP", "MYARCH~1.ZIP"}},
      // The first of two names equal but for letter case keeps the name.
      {{"README.TXT", "Readme.txt", "readme.txt"}, {"README.TXT", "README~1.TXT", "README~2.TXT"}},
      {{".bashrc"}, {"BASHRC~1"}},
      {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
      {{"a+b[1].zip"}, {"A_B_1_~1.ZIP"}},
      {{"report.html"}, {"REPORT~1.HTM"}},
      {{"..."}, {"_~1"}},
      {{"x y.zip"}, {"XY~1.ZIP"}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(dos::AssignShortNames(c.host_names), c.shorts) << "first: " << c.host_names[0];
  }
}

TEST(AssignShortNames, ManySimilarNamesStayUniqueAndShrinkTheBase) {
  std::vector<std::string> names;
  // Counting from 1000 keeps all numbers at four digits, so the list is in sorted order as built.
  for (int i = 0; i < 120; ++i) names.push_back("long name " + std::to_string(1000 + i) + ".zip");
  std::vector<std::string> shorts = dos::AssignShortNames(names);
  EXPECT_EQ(shorts[0], "LONGNA~1.ZIP");
  EXPECT_EQ(shorts[8], "LONGNA~9.ZIP");
  // Base and number share eight characters: ~10 leaves five for the base and ~100 four. The count
  // runs on when the base shrinks.
  EXPECT_EQ(shorts[9], "LONGN~10.ZIP");
  EXPECT_EQ(shorts[99], "LONG~100.ZIP");
  std::set<std::string> unique(shorts.begin(), shorts.end());
  EXPECT_EQ(unique.size(), names.size());
}

}  // namespace
