// The built interpreter, run on the command lines the program issues and on
// lines that try to be more than one command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/dos/dos.h"
#include "tests/support/host_files.h"
#include "tests/support/programs.h"
#include "tests/support/scratch_dir.h"

namespace klampakt_test {
namespace {

namespace fs = std::filesystem;

// A copy of the interpreter in a folder of its own beside two stand-in
// archivers that log their arguments, so the lookup in the interpreter's
// folder is what finds them (/proc/self/exe resolves symlinks, hence a copy).
class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test run has to set this variable. Without it the fatal check leaves SetUp, and gtest
    // then skips the test body.
    const char* libexec = std::getenv("KLAMPAKT_LIBEXEC_DIR");
    ASSERT_NE(libexec, nullptr);
    libexec_ = tools_ / "libexec";
    fs::create_directory(libexec_);
    fs::copy_file(std::string(libexec) + "/command", libexec_ + "/command");
    // Each stub logs its own name without the folder, then one argument per line. It also writes a
    // line to each output stream and ends with STUB_STATUS, so redirection and status can be told
    // apart.
    for (const char* name : {"pkunzip", "pkzip"}) {
      WriteScript(libexec_ + "/" + name,
                  "printf '%s\\n' \"${0##*/}\" \"$@\" >> \"$STUB_LOG\"\n"
                  "echo \"out of $0\"\necho \"err of $0\" >&2\nexit ${STUB_STATUS:-0}\n");
    }
    fs::current_path(work_.path());
    // Tests run one level below work_, which leaves room above for the stub log and lets a test
    // look for stray files in the parent.
    fs::create_directory("work");
    fs::current_path("work");
    here_ = fs::current_path();
  }

  // Runs the interpreter with "/C" and `text` as one argument.
  Outcome Command(const std::string& text, std::vector<std::string> env = {}) {
    env.push_back("PATH=/usr/bin:/bin");
    // Kept outside the current folder, so that the log does not turn up in listings or in
    // Names(".").
    env.push_back("STUB_LOG=" + (work_ / "stub.log").string());
    return RunBinary(libexec_ + "/command", {"/C", text}, env);
  }

  std::string StubLog() { return ReadHostFile(work_ / "stub.log"); }

  // Looks one level deep and includes folders, so one comparison shows both what went and what had
  // to stay. A set makes the directory's order irrelevant.
  std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  // The DOS name of this test's folder, for absolute command lines.
  std::string DosHere() { return dos::CurrentDirectory(); }

  // Programs live apart from the folder the commands run in, so a stub that runs was not found
  // through the current folder.
  ScopedTempDir tools_;
  ScopedTempDir work_;
  std::string libexec_;
  fs::path here_;
};

TEST_F(InterpreterTest, EmptyingForDeletesEveryFileDirectlyInTheWorkDirectory) {
  fs::create_directory("morvex");
  WriteHostFile("morvex/a.txt", "x");
  WriteHostFile("morvex/My Long Name.dat", "x");
  WriteHostFile("morvex/noext", "x");
  fs::create_directory("morvex/sub");
  WriteHostFile("morvex/sub/kept", "x");
  // FOR hands DEL short DOS names, so this also checks that such a name leads back to "My Long
  // Name.dat". The folder "sub" is not an item of the set, hence its file stays.
  Outcome o = Command("for %f in (.\\morvex\\*.*) do del %f > nul");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(Names("morvex"), std::set<std::string>{"sub"});
  EXPECT_EQ(Names("morvex/sub"), std::set<std::string>{"kept"});

  // With the folder gone the set expands to nothing, so no DEL runs and no message appears.
  fs::remove_all("morvex");
  o = Command("for %f in (.\\morvex\\*.*) do del %f > nul");
  EXPECT_EQ(o.out + o.err, "");
}

TEST_F(InterpreterTest, MkdirCreatesAsWrittenAndStaysSilentWhenItExists) {
  Outcome o = Command("MKDIR  .\\morvex > NUL");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out + o.err, "");
  EXPECT_EQ(Names("."), std::set<std::string>{"morvex"});

  // MKDIR writes its refusal to standard output, so "> NUL" swallows it and only the status tells
  // that the folder was already there.
  o = Command("MKDIR  .\\morvex > NUL");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out + o.err, "");

  // Unredirected, the refusal shows; also for a missing parent.
  for (const char* line : {"md morvex", "MKDIR nosuch\\deeper"}) {
    o = Command(line);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Unable to create directory\r\n") << line;
  }
}

TEST_F(InterpreterTest, RmdirRemovesOnlyAnEmptyFolder) {
  // Unlike MKDIR's refusal, this one goes to standard error. The same text serves for a folder
  // with contents, a missing one and a plain file.
  const std::string refusal = "Invalid path, not directory,\r\nor directory not empty\r\n";
  fs::create_directory("morvex");
  WriteHostFile("morvex/left", "");
  Outcome o = Command("rmdir .\\MORVEX");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, refusal);
  EXPECT_TRUE(fs::exists("morvex/left"));

  fs::remove("morvex/left");
  o = Command("rmdir .\\MORVEX");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out + o.err, "");
  EXPECT_FALSE(fs::exists("morvex"));

  WriteHostFile("file", "");
  for (const char* line : {"rd .\\MORVEX", "RD file"}) {
    o = Command(line);
    EXPECT_EQ(o.err, refusal) << line;
  }
  EXPECT_TRUE(fs::exists("file"));
}

// What the archive list builder makes of a listing: every line that is not
// empty and does not begin with a blank or "." gives base "." extension.
std::vector<std::string> ListedNames(const std::string& listing) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "listing line without CR LF";
    // Without this, end + 2 would wrap around from npos to 1 and the loop would go over the same
    // text forever.
    if (end == std::string::npos) end = listing.size();
    // Only the 12 name columns matter: "MYARCH~1 ZIP" gives the base "MYARCH~1" from the first 8
    // and the extension "ZIP" from the last 3.
    std::string line = listing.substr(start, std::min<std::size_t>(end - start, 12));
    start = end + 2;
    // This drops the heading and the totals, which begin with a blank, and the entries "." and
    // "..".
    if (line.empty() || line[0] == ' ' || line[0] == '.') continue;
    std::string base = line.substr(0, 8);
    base.erase(base.find_last_not_of(' ') + 1);
    names.push_back(base + "." + (line.size() < 3 ? line : line.substr(line.size() - 3)));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(InterpreterTest, ListingIntoNamesTmpGivesOneNamePerArchive) {
  fs::create_directory("dl");
  for (const char* name : {"a.zip", "B.ZIP", "My Archive 2024.zip", "my archive 2025.zip",
                           "averylongname.zip", "notes.txt", "zip"}) {
    WriteHostFile(std::string("dl/") + name, std::string(1500, 'x'));
  }
  fs::create_directory("dl/sub");
  std::string dl = DosHere() + "\\DL\\";
  // The pattern must pass over "notes.txt", the file "zip" that has no extension, and the folder.
  // The folder "dl" is found though the line says "DL".
  Outcome o = Command("dir " + dl + "*.zip > names.tmp");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out + o.err, "");
  std::string listing = ReadHostFile("names.tmp");
  // Both "My Archive" names shorten to MYARCH once the blank is dropped, so they are numbered ~1
  // and ~2.
  EXPECT_EQ(ListedNames(listing), (std::vector<std::string>{"A.ZIP", "AVERYL~1.ZIP", "B.ZIP",
                                                            "MYARCH~1.ZIP", "MYARCH~2.ZIP"}));
  // Searching backwards from position 0 can only match at the very start, so the heading must open
  // the listing.
  EXPECT_EQ(listing.rfind("\r\n Volume in drive C has no label\r\n"
                          " Volume Serial Number is 0000-0000\r\n"
                          " Directory of " +
                              dl.substr(0, dl.size() - 1) + "\r\n\r\n",
                          0),
            0u)
      << listing;
  EXPECT_NE(listing.find("A        ZIP         1,500 "), std::string::npos) << listing;
  // Five archives of 1,500 bytes make 7,500; files outside the pattern are not in the totals.
  EXPECT_NE(listing.find("\r\n        5 file(s)          7,500 bytes\r\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find(" bytes free\r\n"), std::string::npos) << listing;
}

TEST_F(InterpreterTest, DirWithoutPatternShowsDotsAndFolders) {
  fs::create_directory("sub");
  WriteHostFile("f.txt", "");
  Outcome o = Command("DIR");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("\r\n.            <DIR>"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\r\n..           <DIR>"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\r\nSUB          <DIR>"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\r\nF        TXT             0 "), std::string::npos) << o.out;
  // A folder named alone lists what is in it.
  o = Command("dir sub");
  EXPECT_NE(o.out.find(" Directory of " + DosHere() + "\\SUB\r\n"), std::string::npos) << o.out;
}

TEST_F(InterpreterTest, NothingToListIsFileNotFoundInTheListing) {
  fs::create_directory("empty");
  for (std::string line : {"dir " + DosHere() + "\\EMPTY\\*.zip > names.tmp",
                           "dir " + DosHere() + "\\NOSUCH\\*.zip > names.tmp"}) {
    Outcome o = Command(line);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out + o.err, "");
    std::string listing = ReadHostFile("names.tmp");
    EXPECT_TRUE(listing.ends_with("\r\n\r\nFile not found\r\n")) << listing;
    // The message stands in the listing like an entry, so the builder reads it as one: "File not
    // found" is cut to "File not fou", which gives "File not" and "fou".
    EXPECT_EQ(ListedNames(listing), std::vector<std::string>{"File not.fou"});
  }
}

TEST_F(InterpreterTest, ArchiverLinesRunTheProgramsBesideTheInterpreter) {
  fs::create_directory("morvex");
  std::string archive = DosHere() + "\\A.ZIP";
  Outcome o = Command("PKUNZIP " + archive + " .\\MORVEX > nul");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  // "> nul" takes the stub's standard output only; its error line still comes through, and its
  // path shows which copy ran.
  EXPECT_EQ(o.err, "err of " + libexec_ + "/pkunzip\n");
  // The archiver's exit status must come back as the interpreter's own, here 3.
  o = Command("PKZIP -ex -k -m  " + archive + " .\\MORVEX\\*.* >nul", {"STUB_STATUS=3"});
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.out, "");
  // The log holds both runs, since the stubs append. Wildcards arrive unexpanded, the double blank
  // makes no empty argument, and the redirection is not passed on.
  EXPECT_EQ(StubLog(), "pkunzip\n" + archive +
                           "\n.\\MORVEX\n"
                           "pkzip\n-ex\n-k\n-m\n" +
                           archive + "\n.\\MORVEX\\*.*\n");
}

// Ctrl+C typed while a command runs reaches the whole terminal; a program
// that cleans up before it ends must still be waited for.
TEST_F(InterpreterTest, InterruptedProgramIsWaitedFor) {
  // "kill -INT 0" signals the whole process group, interpreter included. The trap takes 0.3
  // seconds before it writes the marker, so an interpreter that returned early would leave no
  // marker to read.
  WriteScript(libexec_ + "/late",
              "trap 'sleep 0.3; echo done > marker; exit 0' INT\n"
              "kill -INT 0\n"
              "while :; do sleep 0.05; done\n");
  const std::string interpreter = libexec_ + "/command";
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // the interrupt is for this group only, not the test's
    execl(interpreter.c_str(), interpreter.c_str(), "/C", "late", nullptr);
    // Reached only if execl fails; _exit keeps the child from running the test program's exit
    // handlers and flushing its buffers a second time.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "the interpreter outlives the interrupt";
  EXPECT_EQ(ReadHostFile("marker"), "done\n") << "and ends after its program";
}

TEST_F(InterpreterTest, DelDeletesFilesOnlyAndSaysWhatItCouldNot) {
  WriteHostFile("a.tmp", "");
  WriteHostFile("b.tmp", "");
  WriteHostFile("keep.txt", "");
  fs::create_directory("dir.tmp");
  Outcome o = Command("ERASE *.TMP");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out + o.err, "");
  EXPECT_EQ(Names("."), (std::set<std::string>{"dir.tmp", "keep.txt"}));

  // Only the folder "dir.tmp" still matches, and a folder does not count as a file to delete.
  o = Command("del *.tmp");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "File not found\r\n");

  // Linux lets a read-only file be removed if its folder is writable, so the refusal has to come
  // from DEL looking at the file's own mode.
  fs::permissions("keep.txt", fs::perms::owner_read);
  o = Command("del keep.txt");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Access denied\r\n");
  EXPECT_TRUE(fs::exists("keep.txt"));
}

TEST_F(InterpreterTest, Redirections) {
  // The byte 0x1a is the DOS end-of-file mark. Appending has to drop it, so that "head" is
  // followed directly by the listing's first "\r\n".
  WriteHostFile("log", "head\x1a");
  Command("dir nosuch.* >> log");
  EXPECT_TRUE(ReadHostFile("log").starts_with("head\r\n Volume in drive C")) << ReadHostFile("log");

  WriteHostFile("log", std::string(100, 'x'));
  Command("dir nosuch.* > log");
  EXPECT_TRUE(ReadHostFile("log").starts_with("\r\n Volume in drive C")) << ReadHostFile("log");

  WriteHostFile("input", "hello");
  WriteScript(libexec_ + "/cat", "exec /bin/cat\n");
  Outcome o = Command("cat < input");
  EXPECT_EQ(o.out, "hello");
  o = Command("cat < missing");
  EXPECT_EQ(o.err, "File not found\r\n");
  o = Command("dir > nosuch\\out");
  EXPECT_EQ(o.err, "File creation error\r\n");
}

TEST_F(InterpreterTest, NoLineBecomesASecondCommand) {
  // A program planted in the current folder must not run, whatever PATH holds.
  WriteScript("touch", "echo planted > pwned\n");
  WriteScript("planted", "echo planted > pwned\n");
  // Separators, pipes and substitutions must stay plain characters of the first command's words.
  // The last three name the planted program itself: bare, with an extension, and as the command of
  // a FOR.
  const char* lines[] = {
      "mkdir a & touch pwned", "mkdir a;touch pwned",      "mkdir a|touch pwned",
      "mkdir $(touch pwned)",  "mkdir `touch pwned`",      "mkdir \"a b\"",
      "dir | touch pwned",     "del x ; touch pwned",      "planted",
      "PLANTED.EXE",           "for %f in (a) do planted",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // This PATH names the current folder twice, as "." and as the empty entry after the colon.
    Command(line, {"PATH=.:"});
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(here_.parent_path() / "pwned"));
  }
  Outcome o = Command("planted");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Bad command or file name\r\n");

  // Arguments reach a program exactly as typed: no variables, no globbing.
  WriteScript(libexec_ + "/echoargs", "printf '[%s]' \"$@\"\n");
  // printf repeats its format for each argument, so the brackets show where arguments end. Quotes
  // do not group: 'a b' arrives as two arguments, each with its quote mark.
  o = Command("echoargs $HOME * 'a b' \"c\" %PATH% a&b");
  EXPECT_EQ(o.out, "[$HOME][*]['a][b'][\"c\"][%PATH%][a&b]");
}

TEST_F(InterpreterTest, Invocation) {
  // Arguments after "/C" are joined into one command line, so a caller may pass them split. "/C"
  // alone is an empty line and succeeds, while a call without "/C" gets the usage text and status
  // 2.
  Outcome o = RunBinary(libexec_ + "/command", {"/C", "MKDIR", ".\\spread"}, {});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(fs::is_directory("spread"));
  EXPECT_EQ(RunBinary(libexec_ + "/command", {"/C"}, {}).status, 0);
  o = RunBinary(libexec_ + "/command", {"dir"}, {});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Usage: command /C text\r\n");
  o = Command("FOR %f in (x) do for %g in (y) do dir");
  EXPECT_EQ(o.err, "FOR cannot be nested\r\n");
  o = Command("for %f in x do dir");
  EXPECT_EQ(o.err, "Syntax error\r\n");
}

}  // namespace
}  // namespace klampakt_test
