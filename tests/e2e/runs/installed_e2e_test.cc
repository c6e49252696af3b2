// The program as a user gets it: installed below a prefix of its own and run
// from there without a terminal, its man page, and the two questions it
// answers before anything else.
#include <sys/wait.h>

#include "tests/e2e/runs/runs_e2e_support.h"

namespace e2e::runs {
namespace {

TEST(InstalledTest, RezipsFromAPrefixOfItsOwnAndNamesTheFolderWhenCompanionsAreMissing) {
  ScratchDir scratch;
  const fs::path prefix = scratch / "p";
  ASSERT_TRUE(Shell(std::string(KLAMPAKT_CMAKE) + " --install " + KLAMPAKT_BUILD_DIR +
                    " --prefix " + Quote(prefix) + " > /dev/null"));
  for (const char* file :
       {"bin/klampakt", "libexec/klampakt/command", "libexec/klampakt/pkunzip",
        "libexec/klampakt/pkzip", "libexec/klampakt/results-line", "bin/klampakt-parallel",
        "share/man/man1/klampakt.1.gz", "share/man/man1/klampakt-parallel.1.gz",
        "share/doc/klampakt/README.md", "share/doc/klampakt/parallel.md",
        "share/doc/klampakt/copyright", "share/doc/klampakt/changelog.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  }

  // Started through a link elsewhere, as from /usr/local/bin: the companions
  // are found from where the program really lies.
  fs::create_directories(scratch / "links");
  fs::create_symlink(prefix / "bin/klampakt", scratch / "links/klampakt");
  const fs::path source = scratch / "src", run = scratch / "run";
  WriteHostFile(source / "a.txt", CompressibleText(3000, 7));
  WriteHostFile(source / "sub/b.txt", CompressibleText(2000, 11));
  ZipFolder(source, run / "foo.zip");
  const auto before = fs::file_size(run / "foo.zip");
  ASSERT_TRUE(RunWithoutTerminal(run, scratch / "links/klampakt", "foo.zip"));
  ExpectSameContents(run / "foo.zip", source);
  EXPECT_LT(fs::file_size(run / "foo.zip"), before);
  EXPECT_EQ(ReadHostFile(run / "COMPARE.TXT"), "FOO.ZIP, " + std::to_string(before) + " , " +
                                                   std::to_string(fs::file_size(run / "foo.zip")) +
                                                   " \r\n");
  EXPECT_EQ(ReadHostFile(run / "err.txt"), "");

  // Without them: the fatal report as ever, and where they were looked for.
  fs::remove_all(prefix / "libexec");
  ASSERT_TRUE(RunWithoutTerminal(run, prefix / "bin/klampakt", "foo.zip"));
  EXPECT_TRUE(
      ReadHostFile(run / "out.txt").starts_with("\r\nIllegal function call in module KLAMPAKT"))
      << ReadHostFile(run / "out.txt");
  EXPECT_EQ(ReadHostFile(run / "err.txt"), "klampakt: companion programs not found in " +
                                               (prefix / "libexec/klampakt").string() + "\n");

  // The man pages render without a warning.
  ASSERT_TRUE(Shell("MANWIDTH=80 man --warnings -l " +
                    Quote(prefix / "share/man/man1/klampakt-parallel.1.gz") + " > /dev/null 2> " +
                    Quote(scratch / "man.err")));
  EXPECT_EQ(ReadHostFile(scratch / "man.err"), "");
  ASSERT_TRUE(Shell("MANWIDTH=80 man --warnings -l " +
                    Quote(prefix / "share/man/man1/klampakt.1.gz") + " > " +
                    Quote(scratch / "man.txt") + " 2> " + Quote(scratch / "man.err")));
  EXPECT_EQ(ReadHostFile(scratch / "man.err"), "");
  const std::string page = ReadHostFile(scratch / "man.txt");
  for (const char* part : {"SYNOPSIS", "DESCRIPTION", "EXAMPLES", "FILES", "ENVIRONMENT",
                           "EXIT STATUS", "COMSPEC", "COLORTERM", "klampakt " KLAMPAKT_VERSION}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

TEST(InstalledTest, HelpAndVersionMakeNoFileAndDrawNoScreen) {
  const struct {
    const char* arg;
    const char* shows;  // on the screen at the end (the usage scrolls past 25 rows)
  } cases[] = {
      {"--help", "  -V, --version    the version"},
      {"-h", "  -V, --version    the version"},
      {"--version", "klampakt " KLAMPAKT_VERSION},
      {"-V", "klampakt " KLAMPAKT_VERSION},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    auto t = StartProgram(fs::path(scratch.path()), {c.arg});
    std::optional<int> status = t->WaitForExit();
    ASSERT_TRUE(status.has_value()) << c.arg;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.arg;
    EXPECT_NE(t->Dump().find(c.shows), std::string::npos) << c.arg << "\n" << t->Dump();
    EXPECT_EQ(t->Dump().find('\xDB'), std::string::npos) << "no title drawn";
    EXPECT_TRUE(fs::is_empty(fs::path(scratch.path()))) << c.arg;
  }
}

}  // namespace
}  // namespace e2e::runs
