/*
 * Checks that a console line is read as exactly one text field, with outer blanks or enclosing
 * quotes removed, and refused when anything more follows.
 */
#include "src/runtime/console_line.h"

#include <gtest/gtest.h>

namespace klampakt {
namespace {

TEST(SplitTextFieldTest, OneTextField) {
  const struct {
    const char* line;
    // An empty field and a refused line differ: blanks alone give an empty string, a comma outside
    // quotes gives nullopt.
    std::optional<std::string> field;
  } cases[] = {
      {"", ""},
      {"    ", ""},
      {"  c:\\zips\\  ", "c:\\zips\\"},
      {"\t c:\\zips", "c:\\zips"},
      {"MiXeD", "MiXeD"},
      {"a\t", "a\t"},  // only blanks are trailing
      {"\"c:\\zips\"", "c:\\zips"},
      {"\"a,b\"", "a,b"},
      {"\" spaced \"  \t", " spaced "},
      {"\"unclosed", "unclosed"},
      {"\"\"", ""},
      {"c:\\a,b", std::nullopt},
      {"a,", std::nullopt},
      {",", std::nullopt},
      {"\"c:\\zips\" x", std::nullopt},
      {"\"c:\\zips\",", std::nullopt},
      {"ab\"cd", "ab\"cd"},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTextField(c.line), c.field) << '[' << c.line << ']';
}

}  // namespace
}  // namespace klampakt
