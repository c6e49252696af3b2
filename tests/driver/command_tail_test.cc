/*
 * Follows the command line from argv to the choice of mode: the arguments are joined into one
 * string, ReadCommandTail cuts and uppercases it, and ChooseMode picks a mode from the result.
 * NormalisePath is checked on its own.
 */
#include "src/driver/command_tail.h"

#include <gtest/gtest.h>

#include "src/driver/path_prompt.h"

namespace klampakt {
namespace {

// The program name in argv[0] is left out, and blanks inside an argument stay as they are.
TEST(CommandTailTest, JoinsArgumentsWithSingleBlanks) {
  const char* argv[] = {"klampakt", "c:\\dl\\*.*", "two  blanks"};
  EXPECT_EQ(JoinArguments(3, argv), "c:\\dl\\*.* two  blanks");
  EXPECT_EQ(JoinArguments(1, argv), "");
}

TEST(CommandTailTest, TailRule) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NUL inside "a\0b"; a plain literal would end at it and never test that
  // cut.
  const struct {
    std::string_view raw;
    std::string_view tail;
  } cases[] = {
      {"", ""},
      {"     ", ""},
      {"  c:\\dl\\*.*", "C:\\DL\\*.*"},
      {"\tfoo.zip", "\tFOO.ZIP"},  // only blanks are skipped
      {"foo.zip   ", "FOO.ZIP   "},
      {"a\rb", "A"},
      {"a\0b"sv, "A"},
      {"caf\x82.zip", "CAF\x82.ZIP"},
      {"[az]{AZ}`~", "[AZ]{AZ}`~"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadCommandTail(c.raw), c.tail) << c.raw;
}

// Trailing blanks are dropped for a directory run but kept in a single archive's text.
TEST(CommandTailTest, ModeChoice) {
  const struct {
    const char* tail;
    Mode::Kind kind;
    const char* text;
  } cases[] = {
      {"", Mode::kPathPrompt, ""},
      {"*.*", Mode::kDirectory, ""},
      {"C:\\DL\\*.*", Mode::kDirectory, "C:\\DL\\"},
      {"C:\\DL\\*.*   ", Mode::kDirectory, "C:\\DL\\"},
      {"C:\\DL", Mode::kSingleArchive, "C:\\DL"},
      {"C:\\DL\\*.ZIP", Mode::kSingleArchive, "C:\\DL\\*.ZIP"},
      {"FOO.ZIP  ", Mode::kSingleArchive, "FOO.ZIP  "},
      {"\tFOO.ZIP", Mode::kSingleArchive, "\tFOO.ZIP"},
  };
  for (const auto& c : cases) {
    Mode mode = ChooseMode(c.tail);
    EXPECT_EQ(mode.kind, c.kind) << c.tail;
    EXPECT_EQ(mode.text, c.text) << c.tail;
  }
}

// Only a backslash counts as a closing separator, so "c:/dl/" still gets one added.
TEST(PathTest, Normalisation) {
  const struct {
    const char* path;
    const char* normalised;
  } cases[] = {
      {"", "\\"},   {"c:\\dl", "C:\\DL\\"}, {"c:\\dl\\", "C:\\DL\\"},
      {"\\", "\\"}, {"c:/dl/", "C:/DL/\\"}, {"caf\x82", "CAF\x82\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalisePath(c.path), c.normalised) << c.path;
}

}  // namespace
}  // namespace klampakt
