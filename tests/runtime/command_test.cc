#include "src/runtime/command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/runtime/fatal.h"
#include "src/runtime/screen.h"

namespace klampakt {
namespace {

namespace fs = std::filesystem;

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
    char name[] = "/tmp/ksXXXXXX";  // a valid short name, so COMSPEC can reach it
    dir_ = mkdtemp(name);
    const std::string script = dir_ + "/rec.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '[%s]' \"$a\"; done > " << dir_
                          << "/calls.log\n"
                          << "printf \"$OUTPUT\"\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("COMSPEC", Dos(script).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("COMSPEC");
    unsetenv("OUTPUT");
    fs::remove_all(dir_);
  }
  static std::string Dos(std::string host) {
    for (char& c : host) c = c == '/' ? '\\' : c;
    return "C:" + host;
  }
  std::string Calls() const {
    std::ifstream in(dir_ + "/calls.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The screen as the runs leave it: the work area, blank.
  static Screen& WorkArea() {
    Screen& s = TheScreen();
    s.SetWindow(12, 24);
    s.SetColors(0, 7);
    s.Clear();
    return s;
  }
  static ErrorCode FatalCode(std::string_view command) {
    try {
      RunCommand(command);
    } catch (const FatalError& e) {
      return e.code;
    }
    ADD_FAILURE() << "no fatal error";
    return ErrorCode::kOverflow;
  }

  std::string dir_;
};

TEST_F(RunCommandTest, AtMost124Characters) {
  RunCommand(std::string(124, 'x'));
  EXPECT_EQ(Calls(), "[/C][" + std::string(124, 'x') + "]");
  fs::remove(dir_ + "/calls.log");
  EXPECT_EQ(FatalCode(std::string(125, 'x')), ErrorCode::kIllegalFunctionCall);
  EXPECT_FALSE(fs::exists(dir_ + "/calls.log")) << "nothing ran";
}

TEST_F(RunCommandTest, InterpreterThatCannotStartIsIllegalFunctionCall) {
  for (const std::string& comspec : {Dos(dir_) + "\\NOPE.COM", Dos(dir_), std::string("C:\\A<B")}) {
    setenv("COMSPEC", comspec.c_str(), 1);
    EXPECT_EQ(FatalCode("dir"), ErrorCode::kIllegalFunctionCall) << comspec;
  }
}

TEST_F(RunCommandTest, OutputLandsAtThePrintPosition) {
  Screen& s = WorkArea();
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
  setenv("OUTPUT", "\\r\\nAB", 1);
  RunCommand("two rows");
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.display().at(23, 1).ch, 'l');  // the window moved up by one
}

}  // namespace
}  // namespace klampakt
