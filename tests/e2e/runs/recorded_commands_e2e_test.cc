// The exact command lines of the runs, seen by an interpreter that records
// them instead of running them.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/runs/runs_e2e_support.h"

namespace e2e::runs {
namespace {

// Records each command line; for the listing command it writes the canned
// listing where the redirection points. Nothing else is done, so every
// archive keeps its size.
constexpr char kRecorder[] = R"sh(#!/bin/sh
shift
printf '%s\n' "$*" >> commands.log
case "$*" in
  dir*) cp LISTING names.tmp ;;
esac
)sh";

// COMSPEC points the program at the recorder and the program starts in dir_, so the script's
// relative names (commands.log, LISTING, names.tmp) are files the test can write beforehand and
// read afterwards.
class RecordedCommandsTest : public ::testing::Test {
 protected:
  // REC is executed as the interpreter, so it needs the execute bit as well as its contents.
  void SetUp() override {
    WriteHostFile(dir_ / "REC", kRecorder);
    fs::permissions(dir_ / "REC", fs::perms::owner_all);
  }
  std::unique_ptr<PtyTerminal> Start(const std::vector<std::string>& args) {
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("COMSPEC=" + DosPath(dir_ / "REC"));
    return StartProgram(dir_.path(), args, env);
  }
  // The script drops its first argument and joins the rest, so each interpreter call gives one
  // line, in call order.
  std::string Commands() { return ReadHostFile(dir_ / "commands.log"); }
  ScratchDir dir_;
};

// Both tests expect these two commands first: empty the work folder, then create it. The
// comparison is exact, so doubled spaces and letter case count.
constexpr char kStart[] =
    "for %f in (.\\morvex\\*.*) do del %f > nul\n"
    "MKDIR  .\\morvex > NUL\n";

TEST_F(RecordedCommandsTest, SingleArchive) {
  // The content does not matter, as the recorder unpacks nothing. The argument is typed in lower
  // case, yet the commands must name FOO.ZIP.
  WriteHostFile(dir_ / "FOO.ZIP", "not really an archive");
  auto terminal = Start({"foo.zip"});
  ASSERT_TRUE(terminal->WaitForExit(kRunPatience).has_value()) << terminal->Dump();
  EXPECT_EQ(Commands(), std::string(kStart) +
                            "PKUNZIP FOO.ZIP .\\MORVEX > nul\n"
                            "PKZIP -ex -k -m  FOO.ZIP .\\MORVEX\\*.* >nul\n");
}

TEST_F(RecordedCommandsTest, DirectoryRunOverACannedListing) {
  // ZED and A are the two entries that count as archives: NOTES has another extension, and LOWER
  // is passed over for its lower-case one. ZED stands before A so that the run has to sort them.
  WriteHostFile(dir_ / "LISTING",
                "\r\n"
                " Volume in drive C has no label\r\n"
                " Directory of C:\\ZIPS\r\n"
                "\r\n"
                ".            <DIR>     01-02-24  3:04p\r\n"
                "..           <DIR>     01-02-24  3:04p\r\n"
                "ZED      ZIP        10 01-02-24  3:04p\r\n"
                "LOWER    zip        10 01-02-24  3:04p\r\n"
                "A        ZIP        12 01-02-24  3:04p\r\n"
                "NOTES    TXT        10 01-02-24  3:04p\r\n"
                "        4 file(s)         42 bytes\r\n");
  // The sizes on disk match the listing, 10 and 12 bytes.
  WriteHostFile(dir_ / "zips/ZED.ZIP", "0123456789");
  WriteHostFile(dir_ / "zips/A.ZIP", "012345678901");
  auto terminal = Start({"zips\\*.*"});
  // Four names were listed, two of them archives.
  EXPECT_TRUE(terminal->WaitForText(13, 32, "PROCESSING 2 OF 4", kRunPatience));
  ASSERT_TRUE(terminal->WaitForExit(kRunPatience).has_value()) << terminal->Dump();

  // A comes before ZED, unlike in the listing. Each PKZIP is followed by a new MKDIR, and rmdir
  // ends the run; the single-archive run has neither.
  EXPECT_EQ(Commands(), std::string(kStart) +
                            "dir ZIPS\\*.zip > names.tmp\n"
                            "PKUNZIP ZIPS\\A.ZIP .\\MORVEX > nul\n"
                            "PKZIP -ex -k -m  ZIPS\\A.ZIP .\\MORVEX\\*.* >nul\n"
                            "MKDIR  .\\morvex > NUL\n"
                            "PKUNZIP ZIPS\\ZED.ZIP .\\MORVEX > nul\n"
                            "PKZIP -ex -k -m  ZIPS\\ZED.ZIP .\\MORVEX\\*.* >nul\n"
                            "MKDIR  .\\morvex > NUL\n"
                            "rmdir .\\MORVEX\n");
  // The padding fills a name column of 24: ZIPS\A.ZIP is 10 characters plus 14 blanks,
  // ZIPS\ZED.ZIP 12 plus 12, FILENAME 8 plus 16.
  const std::string b12(12, ' '), b14(14, ' ');
  EXPECT_EQ(ReadHostFile(dir_ / "klampaKT.rpt"), " 2" + b12 +
                                                     "Files Processed\r\n\r\n"
                                                     "FILENAME" +
                                                     std::string(16, ' ') + "BEGIN BYTES" +
                                                     std::string(7, ' ') +
                                                     "END BYTES\r\n"
                                                     "ZIPS\\A.ZIP" +
                                                     b14 + " 12 " + b14 +
                                                     " 12 \r\n"
                                                     "ZIPS\\ZED.ZIP" +
                                                     b12 + " 10 " + b14 +
                                                     " 10 \r\n"
                                                     "\r\n"
                                                     "Total Bytes Saved:  0 \r\n");
  // The recorder did create names.tmp during the run, so its absence shows that the program
  // removed it.
  EXPECT_FALSE(fs::exists(dir_ / "names.tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "names.srt"));
  EXPECT_FALSE(fs::exists(dir_ / "COMPARE.TXT"));
  EXPECT_EQ(terminal->Text(19, 10, 21), "Total Bytes Saved:  0");
  // The label starts at column 10 and is 18 characters long; after two blanks the figure stands at
  // column 30, in its own colour.
  EXPECT_EQ(terminal->Cell(19, 10).fg, 0);
  EXPECT_EQ(terminal->Cell(19, 30).fg, 4);
}

}  // namespace
}  // namespace e2e::runs
