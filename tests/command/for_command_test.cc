/*
 * Checks FOR in three steps: parsing the line, expanding the set into items, and putting an item
 * in place of the variable. Only the expansion touches the disk.
 */
#include "platform/command/for_command.h"

#include <gtest/gtest.h>

#include "tests/support/host_files.h"
#include "tests/support/programs.h"
#include "tests/support/scratch_dir.h"

namespace command {
namespace {

using klampakt_test::ScopedTempDir;
using klampakt_test::WriteHostFile;

TEST(ParseFor, TakesVariableSetAndCommand) {
  ForCommand f;
  std::string err;
  ASSERT_TRUE(ParseFor("for %f in (.\\morvex\\*.*) do del %f > nul", &f, &err));
  EXPECT_EQ(f.variable, 'f');
  EXPECT_EQ(f.set, std::vector<std::string>{".\\morvex\\*.*"});
  EXPECT_EQ(f.command, "del %f > nul");

  // The same f is filled again, so parsing must replace the earlier set, not add to it.
  // Parentheses separate as blanks do, and the variable keeps its case.
  ASSERT_TRUE(ParseFor("FOR %A IN(a  b\tc)DO  prog %A", &f, &err));
  EXPECT_EQ(f.variable, 'A');
  EXPECT_EQ(f.set, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(f.command, "prog %A");
}

TEST(ParseFor, MalformedIsSyntaxError) {
  // DO needs a blank after it, so "dox" is refused, and a command of blanks counts as missing.
  for (const char* text : {"for", "for f in (a) do x", "for % in (a) do x", "for %fg in (a) do x",
                           "for %f (a) do x", "for %f in a do x", "for %f in (a do x",
                           "for %f in (a) x", "for %f in (a) dox", "for %f in (a) do  "}) {
    ForCommand f;
    std::string err;
    EXPECT_FALSE(ParseFor(text, &f, &err)) << text;
    EXPECT_EQ(err, "Syntax error");
  }
}

TEST(Substitute, ReplacesOnlyTheCaseSensitiveVariable) {
  EXPECT_EQ(Substitute("del %f > nul", 'f', ".\\morvex\\A.TXT"), "del .\\morvex\\A.TXT > nul");
  EXPECT_EQ(Substitute("x %f%f %F %g %", 'f', "1"), "x 11 %F %g %");
}

TEST(ExpandSet, WildcardItemsBecomeFolderAsWrittenPlusShortNamesOfFiles) {
  ScopedTempDir dir;
  std::filesystem::create_directory("work");
  WriteHostFile("work/a.txt", "");
  WriteHostFile("work/b", "");
  std::filesystem::create_directory("work/sub");

  std::vector<std::string> items = ExpandSet({"./Work\\*.*", "literal", "nosuch\\*.*"});
  // Matches may come in any order, so they are sorted; "literal" stays last, since items keep the
  // order of the set. It passes without a file of that name, while a pattern without matches adds
  // nothing.
  std::sort(items.begin(), items.end() - 1);
  EXPECT_EQ(items, (std::vector<std::string>{"./Work\\A.TXT", "./Work\\B", "literal"}));
}

}  // namespace
}  // namespace command
