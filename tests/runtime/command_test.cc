/*
 * Runs commands through the interpreter that COMSPEC names and checks what it was given, what
 * reached the screen and which errors end the program. A small shell script stands in for the
 * interpreter: it logs its arguments to calls.log and prints the OUTPUT variable. The environment
 * and the screen are shared by the whole process, so the fixture sets and unsets the variables and
 * WorkArea resets the screen where a test reads it.
 */
#include "src/runtime/command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "src/runtime/fatal.h"
#include "src/runtime/screen.h"
#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace klampakt {
namespace {

namespace fs = std::filesystem;
using klampakt_test::DosPath;
using klampakt_test::FatalNumber;
using klampakt_test::ReadHostFile;
using klampakt_test::ScratchDir;
using klampakt_test::WriteScript;

// The variable's name must match in full and in upper case, and the first match wins. An empty
// value counts as a match and does not fall back to the default.
TEST(InterpreterPathTest, FirstExactComspecEntry) {
  const struct {
    std::vector<std::string> env;
    const char* path;
  } cases[] = {
      {{}, "\\COMMAND.COM"},
      {{"PATH=/bin", "HOME=/root"}, "\\COMMAND.COM"},
      {{"COMSPEC=C:\\REC\\SHELL.SH"}, "C:\\REC\\SHELL.SH"},
      {{"comspec=C:\\LOWER", "Comspec=C:\\MIXED"}, "\\COMMAND.COM"},
      {{"COMSPEC2=C:\\X", "XCOMSPEC=C:\\Y"}, "\\COMMAND.COM"},
      {{"COMSPEC=C:\\FIRST", "COMSPEC=C:\\SECOND"}, "C:\\FIRST"},
      {{"COMSPEC="}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(InterpreterPath(c.env), c.path);
}

// Without a terminal (as here) the command's output comes through a pipe and
// lands on the screen model all the same.
class RunCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each argument is logged in brackets, so argument boundaries show. OUTPUT serves as the
    // printf format, which turns a written \r\n into real control characters.
    WriteScript(dir_ / "rec.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > " +
                                     (dir_ / "calls.log").string() + "\nprintf \"$OUTPUT\"\n");
    setenv("COMSPEC", DosPath(dir_ / "rec.sh").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("COMSPEC");
    unsetenv("OUTPUT");
  }
  std::string Calls() const { return ReadHostFile(dir_ / "calls.log"); }
  // The screen as the runs leave it: the work area, blank.
  static Screen& WorkArea() {
    Screen& s = TheScreen();
    s.SetWindow(12, 24);
    s.SetColors(0, 7);
    s.Clear();
    return s;
  }
  ScratchDir dir_;
};

TEST_F(RunCommandTest, AtMost124Characters) {
  RunCommand(std::string(124, 'x'));
  EXPECT_EQ(Calls(), "[/C][" + std::string(124, 'x') + "]");
  // The first call's log has to go, or its presence would hide whether the second call ran
  // anything.
  fs::remove(dir_ / "calls.log");
  EXPECT_EQ(FatalNumber([] { RunCommand(std::string(125, 'x')); }), 5);
  EXPECT_FALSE(fs::exists(dir_ / "calls.log")) << "nothing ran";
}

// A missing file, a directory and a name with a character DOS does not allow end in the same error
// 5.
TEST_F(RunCommandTest, InterpreterThatCannotStartIsIllegalFunctionCall) {
  for (const std::string& comspec :
       {DosPath(dir_ / "NOPE.COM"), DosPath(dir_.path()), std::string("C:\\A<B")}) {
    setenv("COMSPEC", comspec.c_str(), 1);
    EXPECT_EQ(FatalNumber([] { RunCommand("dir"); }), 5) << comspec;
  }
}

TEST_F(RunCommandTest, OutputLandsAtThePrintPosition) {
  Screen& s = WorkArea();
  // HELLO fills columns 5 to 9, so printing goes on at column 10.
  s.Locate(20, 5);
  setenv("OUTPUT", "HELLO", 1);
  RunCommand("hello");
  std::string row20;
  for (int col = 5; col <= 10; ++col) row20 += static_cast<char>(s.display().at(20, col).ch);
  EXPECT_EQ(row20, "HELLO ");
  EXPECT_EQ(s.row(), 20);
  EXPECT_EQ(s.col(), 10);
  EXPECT_EQ(s.display().cursor, console::CursorShape::kHidden);
}

TEST_F(RunCommandTest, OutputEndingOnRow25ScrollsTheWindow) {
  Screen& s = WorkArea();
  s.Locate(24, 1);
  s.Print("last", After::kNothing);
  // The line break leaves row 24, the window's last, so the window scrolls: "last" moves to row 23
  // and the print position returns to row 24, column 1.
  setenv("OUTPUT", "\\r\\nAB", 1);
  RunCommand("two rows");
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.display().at(23, 1).ch, 'l');  // the window moved up by one
}

}  // namespace
}  // namespace klampakt
