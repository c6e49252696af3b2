#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/e2e/harness/pty_terminal.h"

namespace e2e {
namespace {

Launch Shell(const std::string& script) {
  return {{"/bin/sh", "-c", script}, "/", BaseEnvironment()};
}

TEST(PtyTerminal, ReadsTextColoursBlinkAndCursorBack) {
  PtyTerminal t(
      Shell("stty size; printf "
            "'\\033[0;93;44mHi\\033[0;31;46;5mX\\033[0m\\342\\226\\210\\033[?25l\\033[7;9H'; pwd "
            ">&2; exit 4"));
  const auto status = t.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 4);
  EXPECT_EQ(t.Row(1).substr(0, 6), "25 80 ");
  const ScreenCell hi = t.Cell(2, 1), x = t.Cell(2, 3), block = t.Cell(2, 4);
  EXPECT_EQ(hi.ch, 'H');
  EXPECT_EQ(hi.fg, 14);
  EXPECT_EQ(hi.bg, 1);
  EXPECT_FALSE(hi.blink);
  EXPECT_EQ(x.fg, 4);
  EXPECT_EQ(x.bg, 3);
  EXPECT_TRUE(x.blink);
  EXPECT_EQ(block.ch, 0xDB);
  EXPECT_EQ(block.fg, -1);
  EXPECT_EQ(block.bg, -1);
  EXPECT_FALSE(t.CursorVisible());
  // pwd wrote after the cursor move: the cwd was applied.
  EXPECT_EQ(t.Text(7, 9, 2), "/ ");
  EXPECT_EQ(t.CursorRow(), 8);
  EXPECT_TRUE(SameTermios(t.InitialTermios(), t.CurrentTermios()));
}

TEST(PtyTerminal, SendsKeysAndWaitsForText) {
  PtyTerminal t(Shell("read line; echo \"got $line\"; sleep 10"));
  t.Send(std::string("abc") + std::string(keys::kEnter));
  EXPECT_TRUE(t.WaitForText(2, 1, "got abc"));
  EXPECT_EQ(t.Text(1, 1, 4), "abc ");
  EXPECT_FALSE(t.WaitForText(3, 1, "never", std::chrono::milliseconds(100)));
  EXPECT_FALSE(t.WaitForExit(std::chrono::milliseconds(100)));
}

TEST(PtyTerminal, WaitsForTheCursorAndTypesAgainUntilTheProgramEnds) {
  // The first Enter is used up by the first read, as a prompt throws away
  // keys typed too early; only typing again ends the program.
  PtyTerminal t(Shell("printf '\\033[5;7H'; read a; read b; exit 3"));
  EXPECT_TRUE(t.WaitForCursor(5, 7));
  const auto status = t.SendUntilExit(keys::kEnter);
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 3);
}

}  // namespace
}  // namespace e2e
