// The natural Linux ways to start the program that end in a fatal report:
// the report, the files and the exit status stay as they were, and one line
// on standard error says what to type instead. An unknown option is a usage
// error, not a run.
#include <sys/wait.h>

#include "tests/e2e/runs/runs_e2e_support.h"

namespace e2e::runs {
namespace {

// A user's folder of archives beside the folder the program runs in.
struct UserFolders {
  UserFolders() {
    WriteHostFile(scratch / "run/keep.txt", "x");
    WriteHostFile(scratch / "src/a.txt", CompressibleText(500, 3));
    ZipFolder(scratch / "src", scratch / "zips/doc-python3.zip");
    ZipFolder(scratch / "src", scratch / "zips/b.zip");
    ZipFolder(scratch / "src", scratch / "My Downloads/a.zip");
  }
  ScratchDir scratch;
};

TEST(HintsE2eTest, AfterTheReportOneLineSaysWhatToType) {
  UserFolders user;
  const fs::path run = user.scratch / "run";
  const std::string zips = (user.scratch / "zips").string();
  const std::string dos_scratch = DosPath(user.scratch.path());
  const struct {
    std::string args;
    std::string report;  // the report's message, as ever
    std::string hint;
  } cases[] = {
      {Quote(zips), "Path/File access error",
       zips + " is a folder; to rezip its archives: klampakt '" + zips + "/*.*'"},
      {"'../zips/*.zip'", "Bad file name",
       "a folder run ends with *.* ('../zips/*.*'); it takes every .ZIP there"},
      {"../zips/doc-python3.zip", "Bad file name",
       "names longer than 8.3 go by their alias here: ../zips/DOC-PY~1.ZIP"},
      {"'../My Downloads/*.*'", "File not found",
       "a name with a blank goes by its alias here: klampakt '" + dos_scratch + "\\MYDOWN~1\\*.*'"},
      {"'../nowhere/*.*'", "File not found",
       "there is no folder " + user.scratch.path() + "/nowhere"},
      {"'../zips/b.zip/*.*'", "File not found", zips + "/b.zip is a file, not a folder"},
      // Unquoted, the shell makes several names of the wildcard.
      {"../zips/*.zip", "Bad file name",
       "one archive or one folder per run, not 2 names: klampakt '../zips/*.*' takes "
       "every .ZIP there (quoted, so that the shell leaves *.* alone)"},
  };
  const std::string archive_before = ReadHostFile(user.scratch / "zips/doc-python3.zip");
  for (const auto& c : cases) {
    ASSERT_TRUE(RunWithoutTerminal(run, fs::absolute(BinPath("klampakt")), c.args))
        << c.args;  // status 0
    // Without a terminal the screen's text comes first, then the report.
    const std::string out = ReadHostFile(run / "out.txt");
    const std::size_t report = out.find("\n" + c.report + " in module KLAMPAKT at address ");
    EXPECT_NE(report, std::string::npos) << c.args << out;
    EXPECT_EQ(out.find(" in module KLAMPAKT"), out.rfind(" in module KLAMPAKT")) << "once";
    EXPECT_EQ(ReadHostFile(run / "err.txt"), "klampakt: " + c.hint + "\n") << c.args;
  }
  // Two folders, or a file and a name that is not there: nothing is sure.
  for (const char* args : {"../zips ../src", "../zips/b.zip ../zips/nowhere.zip"}) {
    ASSERT_TRUE(RunWithoutTerminal(run, fs::absolute(BinPath("klampakt")), args)) << args;
    EXPECT_EQ(ReadHostFile(run / "err.txt"), "") << args;
  }
  EXPECT_EQ(ReadHostFile(user.scratch / "zips/doc-python3.zip"), archive_before);
}

TEST(HintsE2eTest, OnATerminalTheHintComesBelowTheReportOnceTheScreenIsGivenBack) {
  UserFolders user;
  const std::string zips = (user.scratch / "zips").string();
  auto t = StartProgram(user.scratch / "run", {zips});
  const std::string screen = AnswerKeyPrompt(*t);
  EXPECT_NE(screen.find("Path/File access error in module KLAMPAKT"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("is a folder"), std::string::npos) << "not across the screen";
  t->Pump(milliseconds(200));
  const std::string after = t->Dump();
  const std::size_t prompt = after.rfind("Hit any key to return to system");
  const std::size_t hint = after.find("klampakt: " + zips + " is a folder; to rezip its archives");
  ASSERT_NE(hint, std::string::npos) << after;
  EXPECT_LT(prompt, hint) << after;
}

TEST(HintsE2eTest, AnUnknownOptionIsAUsageErrorAndRunsNothing) {
  ScratchDir scratch;
  const std::string command = "cd " + Quote(scratch.path()) + " && " +
                              fs::absolute(BinPath("klampakt")).string() +
                              " --frobnicate < /dev/null > out.txt 2> err.txt";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(ReadHostFile(scratch / "out.txt"), "");
  const std::string err = ReadHostFile(scratch / "err.txt");
  EXPECT_TRUE(err.starts_with("klampakt: unknown option --frobnicate\nUsage: klampakt ")) << err;
  fs::remove(scratch / "out.txt");
  fs::remove(scratch / "err.txt");
  EXPECT_TRUE(fs::is_empty(fs::path(scratch.path())));

  // A file of such a name is an archive like any other.
  WriteHostFile(scratch / "src/a.txt", CompressibleText(500, 3));
  ZipFolder(scratch / "src", scratch / "--x.zip");
  ASSERT_TRUE(RunWithoutTerminal(scratch.path(), fs::absolute(BinPath("klampakt")), "--x.zip"));
  EXPECT_EQ(ReadHostFile(scratch / "err.txt"), "");
  EXPECT_TRUE(fs::is_regular_file(scratch / "COMPARE.TXT"));

  // After "--" even a name that is an option's is a name.
  fs::rename(scratch / "--x.zip", scratch / "--help");
  ASSERT_TRUE(RunWithoutTerminal(scratch.path(), fs::absolute(BinPath("klampakt")), "-- --help"));
  EXPECT_EQ(ReadHostFile(scratch / "out.txt").find("Usage:"), std::string::npos);
  EXPECT_EQ(ReadHostFile(scratch / "err.txt"), "");
  EXPECT_NE(ReadHostFile(scratch / "COMPARE.TXT").find("--HELP"), std::string::npos);
}

}  // namespace
}  // namespace e2e::runs
