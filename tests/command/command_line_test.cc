/*
 * Checks how a command line is cut into words and redirections, and how the NUL device and a
 * line's first word are recognised. The tests are tables of texts that need no files or processes,
 * so a change in the cutting shows as a named case.
 */
#include "platform/command/command_line.h"

#include <gtest/gtest.h>

namespace command {
namespace {

using Kind = Redirection::Kind;

struct LineCase {
  const char* text;
  std::vector<std::string> words;
  std::vector<std::pair<Kind, std::string>> redirections;
};

// A redirection target ends at a blank or at the next sign: in "prog>>log<in\targ" the "<" ends
// "log", the tab ends "in", and "arg" is a word again.
TEST(ParseCommandLine, CutsRedirectionsAndSplitsWords) {
  const LineCase cases[] = {
      {"MKDIR  .\\morvex > NUL", {"MKDIR", ".\\morvex"}, {{Kind::kOutput, "NUL"}}},
      {"dir C:\\DL\\*.zip > names.tmp", {"dir", "C:\\DL\\*.zip"}, {{Kind::kOutput, "names.tmp"}}},
      {"PKZIP -ex -k -m  C:\\DL\\A.ZIP .\\MORVEX\\*.* >nul",
       {"PKZIP", "-ex", "-k", "-m", "C:\\DL\\A.ZIP", ".\\MORVEX\\*.*"},
       {{Kind::kOutput, "nul"}}},
      {"prog>>log<in\targ", {"prog", "arg"}, {{Kind::kAppend, "log"}, {Kind::kInput, "in"}}},
      {"dir>x foo", {"dir", "foo"}, {{Kind::kOutput, "x"}}},
      {"   ", {}, {}},
      // Nothing but redirection is syntax: these are plain characters of words.
      {"mkdir a & touch b | c ; $HOME \"q r\" 'x' `y`",
       {"mkdir", "a", "&", "touch", "b", "|", "c", ";", "$HOME", "\"q", "r\"", "'x'", "`y`"},
       {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    CommandLine line;
    std::string err;
    ASSERT_TRUE(ParseCommandLine(c.text, &line, &err));
    EXPECT_EQ(line.words, c.words);
    // The loop below indexes the parsed list by the expected count, so a differing count must stop
    // the test first.
    ASSERT_EQ(line.redirections.size(), c.redirections.size());
    for (std::size_t i = 0; i < c.redirections.size(); ++i) {
      EXPECT_EQ(line.redirections[i].kind, c.redirections[i].first);
      EXPECT_EQ(line.redirections[i].target, c.redirections[i].second);
    }
  }
}

TEST(ParseCommandLine, RedirectionWithoutNameIsSyntaxError) {
  // Blanks do not count as a name, nor does a second sign: in "dir < > x" the "<" is left without
  // one.
  for (const char* text : {"dir >", "dir >>  ", "dir < > x"}) {
    CommandLine line;
    std::string err;
    EXPECT_FALSE(ParseCommandLine(text, &line, &err)) << text;
    EXPECT_EQ(err, "Syntax error");
  }
}

TEST(IsNullDevice, AnyCaseFolderOrExtension) {
  for (const char* name : {"NUL", "nul", "Nul.txt", "C:\\X\\NUL", ".\\nul.dev", "a/nul"}) {
    EXPECT_TRUE(IsNullDevice(name)) << name;
  }
  // Only the last part of a path counts, so "nul\\x" is a file x in a folder.
  for (const char* name : {"NULL", "NUL2", "ANUL", "nul\\x", ""}) {
    EXPECT_FALSE(IsNullDevice(name)) << name;
  }
}

TEST(FirstWord, StopsAtBlankOrRedirection) {
  EXPECT_EQ(FirstWord("  for %f in"), "for");
  EXPECT_EQ(FirstWord("dir>x"), "dir");
  EXPECT_EQ(FirstWord(""), "");
}

}  // namespace
}  // namespace command
