/*
 * Pins down how dos::MatchWildcard compares a pattern with a file name, with the name and the
 * extension matched as separate fields.
 */
#include <gtest/gtest.h>

#include "platform/dos/dos.h"

namespace {

// A star fills the rest of its own field only: "F*O.ZIP" takes FAR.ZIP, while "*" has an empty
// extension and refuses FOO.ZIP. Three extension characters count, so "*.ZIP" takes FOO.ZIPX.
TEST(MatchWildcard, EightPlusThreeFieldsTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } const kCases[] = {
      {"*.*", "FOO.ZIP", true},
      {"*.*", "README", true},
      {"*.ZIP", "FOO.ZIP", true},
      {"*.ZIP", "FOO.ZIPX", true},
      {"*.ZIP", "FOO.ZI", false},
      {"*.ZIP", "FOO", false},
      {"*", "README", true},
      {"*", "FOO.ZIP", false},
      {"*.", "README", true},
      {"F*.Z*", "FOO.ZIP", true},
      {"F*O.ZIP", "FAR.ZIP", true},
      {"FOO?.ZIP", "FOO.ZIP", true},
      {"FOO?.ZIP", "FOOD.ZIP", true},
      {"FOO?.ZIP", "FOODS.ZIP", false},
      {"?.?", "A", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"foo.zip", "FOO.ZIP", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.ZIP", ".", false},
      {"MYARCH~1.ZIP", "MYARCH~1.ZIP", true},
      {"????????.???", "ABCDEFGH.XYZ", true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(dos::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
