/*
 * Checks how a typed line becomes one text field, and how the prompt repeats until it does.
 * SplitTextField is tested alone; ReadConsoleLine is tested with standard input replaced by a
 * pipe, and its prompts are read back from the screen. The fixture keeps a copy of the real
 * standard input and puts it back after each test.
 */
#include "src/runtime/console_line.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "src/runtime/fatal.h"
#include "src/runtime/screen.h"

namespace klampakt {
namespace {

// nullopt means the line is not exactly one field, which is different from an empty field. A comma
// outside quotes or text after a closing quote causes it; a quote counts as one only at the start
// of the field.
TEST(SplitTextFieldTest, OneTextField) {
  const struct {
    const char* line;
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

// Without a terminal the lines come from standard input.
class HeadlessConsoleLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_stdin_ = dup(STDIN_FILENO);
    Screen& s = TheScreen();
    s.SetWindow(12, 24);
    s.SetColors(0, 7);
    s.Clear();
    s.Locate(18, 10);
  }
  void TearDown() override {
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
  }
  // Standard input from now on: `text`, then its end.
  static void Input(std::string_view text) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nothing reads the pipe yet, so the text must fit its buffer or this write would block.
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // Without closing the write end the reader would wait for more instead of seeing the end of
    // input.
    close(fds[1]);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
  }
  static std::string Text(int row, int col, int len) {
    std::string out;
    for (int c = col; c < col + len; ++c)
      out += static_cast<char>(TheScreen().display().at(row, c).ch);
    return out;
  }

  int saved_stdin_ = -1;
};

TEST_F(HeadlessConsoleLineTest, RedoFromStartUntilTheLineSplits) {
  // The comma makes the first line fail; the second is quoted and padded, and splits.
  Input("c:\\a,b\r\n  \"c:\\zips\"  \n");
  EXPECT_EQ(ReadConsoleLine("Path"), "c:\\zips");
  EXPECT_EQ(Text(18, 10, 6), "Path? ");
  EXPECT_EQ(Text(19, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Text(20, 1, 16), "Redo from start ");
  EXPECT_EQ(Text(21, 1, 6), "Path? ");
  EXPECT_EQ(TheScreen().row(), 22);
  EXPECT_EQ(TheScreen().col(), 1);
}

TEST_F(HeadlessConsoleLineTest, EndOfInputIsCtrlBreak) {
  // The only line is refused, so the second prompt, on row 21, meets the end of input.
  Input("a,b\n");
  EXPECT_THROW(ReadConsoleLine("Path"), ProgramEnd);
  EXPECT_EQ(Text(21, 1, 14), "Path? *Break* ");
}

}  // namespace
}  // namespace klampakt
