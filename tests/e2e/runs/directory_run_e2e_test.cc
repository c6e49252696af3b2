// Directory runs through the real interpreter and archivers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/e2e/runs/runs_e2e_support.h"

namespace e2e::runs {
namespace {

// A record line of the report: the name, blanks up to column 24, the before
// item, blanks up to the next 14-column zone, the after item.
std::string ReportLine(const std::string& name, std::uintmax_t before, std::uintmax_t after) {
  std::string line = name;
  // A name of more than 24 characters gets a line to itself and the numbers start below it at
  // column 24. One of exactly 24 gets no padding, and ALPHA.ZIP, with 9, gets 15 blanks.
  line += name.size() > 24 ? "\r\n" + std::string(24, ' ') : std::string(24 - name.size(), ' ');
  line += " " + std::to_string(before) + " ";
  // The 2 stands for the blanks around the number. With a before of 2500 the column is 24 + 4 + 2
  // = 30, 30 % 14 is 2, and 12 blanks lead to column 42. A column already on a multiple of 14 gets
  // 14 more blanks, never none.
  std::size_t column = 24 + std::to_string(before).size() + 2;
  line += std::string(14 - column % 14, ' ');
  return line + " " + std::to_string(after) + " \r\n";
}

struct Archive {
  std::string listed;  // the name the run lists it by
  fs::path host;       // where it is
  fs::path source;     // what it holds
  std::uintmax_t before = 0;
};

// GoogleTest builds a new fixture for each test, so no test sees the archives or work files of
// another. The program is started in "run" below the scratch folder.
class DirectoryRunTest : public ::testing::Test {
 protected:
  // Zips `source` as it stands, so its files must be written first, and takes the size at once, so
  // the call must come before the program starts. `listed` only goes into the expected report; it
  // has no part in where the archive is put.
  Archive Make(const std::string& listed, const std::string& host_name, const fs::path& source) {
    Archive archive{listed, dir_ / "run/zips" / host_name, source};
    ZipFolder(source, archive.host);
    archive.before = fs::file_size(archive.host);
    return archive;
  }
  ScratchDir dir_;
};

TEST_F(DirectoryRunTest, RezipsEveryArchiveInNameOrderAndReports) {
  WriteHostFile(dir_ / "nested/top.txt", CompressibleText(2000, 3));
  WriteHostFile(dir_ / "nested/a/b/deep.txt", CompressibleText(1500, 11));
  WriteHostFile(dir_ / "plain/only.txt", CompressibleText(2500, 17));
  WriteHostFile(dir_ / "noise/noise.bin", RandomBytes(30000, 9));
  // Made in an order unlike the name order.
  std::vector<Archive> archives = {
      Make("ZIPS\\RANDOM.ZIP", "RANDOM.ZIP", dir_ / "noise"),
      Make("ZIPS\\MYARCH~1.ZIP", "My Archive 2024.zip", dir_ / "nested"),
      Make("ZIPS\\BETA.ZIP", "beta.zip", dir_ / "plain"),
  };
  // The loop below builds the expected report in this order, and the check after it takes the last
  // one to be RANDOM.
  std::swap(archives[0], archives[2]);  // BETA, MYARCH~1, RANDOM

  auto terminal = StartProgram(dir_ / "run", {"ZIPS\\*.*"});
  ASSERT_TRUE(terminal->WaitForExit(kRunPatience).has_value()) << terminal->Dump();

  // The columns agree with ReportLine: FILENAME and 16 blanks make 24, and BEGIN BYTES with 7 more
  // reaches 42, where the after item's zone starts for sizes of 3 to 15 digits.
  std::string expected = " 3" + std::string(12, ' ') + "Files Processed\r\n\r\nFILENAME" +
                         std::string(16, ' ') + "BEGIN BYTES" + std::string(7, ' ') +
                         "END BYTES\r\n";
  long long saved = 0;
  for (const Archive& archive : archives) {
    SCOPED_TRACE(archive.listed);
    // The sizes come from the disk after the run, so the report is held against what really
    // happened to the files.
    const std::uintmax_t after = fs::file_size(archive.host);
    EXPECT_LE(after, archive.before);
    ExpectSameContents(archive.host, archive.source);
    expected += ReportLine(archive.listed, archive.before, after);
    saved += static_cast<long long>(archive.before - after);
  }
  // Random bytes leave nothing to gain, so this archive must keep its exact size and adds 0 to the
  // total.
  EXPECT_EQ(fs::file_size(archives[2].host), archives[2].before);
  EXPECT_GT(saved, 0);
  expected += "\r\nTotal Bytes Saved:  " + std::to_string(saved) + " \r\n";
  // The whole file is compared, which also proves the name order and that no extra record slipped
  // in.
  EXPECT_EQ(ReadHostFile(dir_ / "run/klampaKT.rpt"), expected);

  EXPECT_EQ(RowTrimmed(*terminal, 19), "         Total Bytes Saved:  " + std::to_string(saved));
  // Nine blanks and the 20 characters of the label with its two blanks fill columns 1 to 29, so
  // column 30 holds the first digit of the total.
  EXPECT_EQ(terminal->Cell(19, 29 + 1).fg, 4);
  for (const char* gone : {"names.tmp", "names.srt", "COMPARE.TXT", "morvex"}) {
    EXPECT_FALSE(fs::exists(dir_ / "run" / gone)) << gone;
  }
}

TEST_F(DirectoryRunTest, ResultsLogOfASingleArchiveRunJoinsTheNextReport) {
  WriteHostFile(dir_ / "one/one.txt", CompressibleText(2000, 5));
  WriteHostFile(dir_ / "two/two.txt", CompressibleText(2000, 19));
  ZipFolder(dir_ / "one", dir_ / "run/ALPHA.ZIP");
  // The host folder is "zips" and the run below is given lower case too, yet the record is
  // expected in capitals.
  const Archive two = Make("ZIPS\\TWO.ZIP", "TWO.ZIP", dir_ / "two");
  const std::uintmax_t alpha_before = fs::file_size(dir_ / "run/ALPHA.ZIP");

  // This run must end before the next starts: its results line has to be in the log for the
  // directory run to pick up.
  auto single = StartProgram(dir_ / "run", {"ALPHA.ZIP"});
  ASSERT_TRUE(single->WaitForExit(kRunPatience).has_value()) << single->Dump();
  auto run = StartProgram(dir_ / "run", {"zips\\*.*"});
  ASSERT_TRUE(run->WaitForExit(kRunPatience).has_value()) << run->Dump();

  const std::uintmax_t alpha_after = fs::file_size(dir_ / "run/ALPHA.ZIP");
  const std::uintmax_t two_after = fs::file_size(two.host);
  const std::string report = ReadHostFile(dir_ / "run/klampaKT.rpt");
  // The count covers the directory run's own archive only, although two records follow and the
  // total takes in both.
  EXPECT_TRUE(report.starts_with(" 1" + std::string(12, ' ') + "Files Processed\r\n")) << report;
  EXPECT_NE(report.find(ReportLine("ALPHA.ZIP", alpha_before, alpha_after) +
                        ReportLine("ZIPS\\TWO.ZIP", two.before, two_after)),
            std::string::npos)
      << report;
  const auto saved = (alpha_before - alpha_after) + (two.before - two_after);
  EXPECT_TRUE(report.ends_with("Total Bytes Saved:  " + std::to_string(saved) + " \r\n"));
  EXPECT_FALSE(fs::exists(dir_ / "run/COMPARE.TXT"));
}

TEST_F(DirectoryRunTest, WorkDirectoryLeftNonEmptyShowsTheRemovalComplaint) {
  WriteHostFile(dir_ / "plain/only.txt", CompressibleText(500, 23));
  Make("ZIPS\\ONLY.ZIP", "ONLY.ZIP", dir_ / "plain");
  // A folder survives the emptying at start, which deletes files only; what
  // it holds is neither taken into the archive nor deleted.
  WriteHostFile(dir_ / "run/morvex/KEEP/mine.txt", "the user's own\n");
  auto terminal = StartProgram(dir_ / "run", {"ZIPS\\*.*"});
  std::optional<int> status = terminal->WaitForExit(kRunPatience);
  ASSERT_TRUE(status.has_value()) << terminal->Dump();
  // The complaint about the folder does not change the exit status.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(terminal->Text(19, 10, 19), "Total Bytes Saved: ");
  EXPECT_NE(terminal->Row(20).find("Invalid path"), std::string::npos) << terminal->Dump();
  EXPECT_EQ(ReadHostFile(dir_ / "run/morvex/KEEP/mine.txt"), "the user's own\n");
  ExpectSameContents(dir_ / "run/zips/ONLY.ZIP", dir_ / "plain");
  // Exactly two entries may remain, KEEP and mine.txt, so the files unpacked during the run were
  // cleared away.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir_ / "run/morvex"), {}), 2);
}

TEST_F(DirectoryRunTest, AnArchivePkzipRefusesLeavesNothingForTheNextOne) {
  // Two central records share one entry: pkunzip refuses to extract it and
  // pkzip to rewrite it.
  fs::create_directories(dir_ / "run/zips");
  // A.ZIP sorts before B.ZIP, so the refused archive comes first and anything it left in the work
  // directory would end up in B.
  const fs::path bad = dir_ / "run/zips/A.ZIP";
  ASSERT_TRUE(
      Shell("python3 " +
            Quote(fs::path(std::getenv("KLAMPAKT_SOURCE_DIR")) / "tests/archive/fixtures.py") +
            " overlap " + Quote(bad)));
  const std::string bad_bytes = ReadHostFile(bad);
  WriteHostFile(dir_ / "good/b.txt", CompressibleText(1500, 7));
  const Archive good = Make("ZIPS\\B.ZIP", "B.ZIP", dir_ / "good");

  auto terminal = StartProgram(dir_ / "run", {"ZIPS\\*.*"});
  ASSERT_TRUE(terminal->WaitForExit(kRunPatience).has_value()) << terminal->Dump();
  EXPECT_EQ(ReadHostFile(bad), bad_bytes);
  ExpectSameContents(good.host, good.source);
  EXPECT_LT(fs::file_size(good.host), good.before);
  EXPECT_FALSE(fs::exists(dir_ / "run/morvex")) << terminal->Dump();
}

TEST_F(DirectoryRunTest, EmptyFolderEndsWithFileNotFoundAndKeepsTheLastReport) {
  fs::create_directories(dir_ / "run/empty");
  WriteHostFile(dir_ / "run/klampaKT.rpt", "the last good report\r\n");
  auto terminal = StartProgram(dir_ / "run", {"EMPTY\\*.*"});
  // A fatal report waits for a key, so the prompt must be answered for the program to end.
  std::string screen = AnswerKeyPrompt(*terminal);
  EXPECT_NE(screen.find("File not found in module KLAMPAKT at address"), std::string::npos)
      << screen;
  EXPECT_EQ(ReadHostFile(dir_ / "run/klampaKT.rpt"), "the last good report\r\n");
  // The run ends at the error, before the clean-up that removes these two in a complete run.
  EXPECT_TRUE(fs::exists(dir_ / "run/names.tmp"));
  EXPECT_TRUE(fs::is_directory(dir_ / "run/morvex"));
}

}  // namespace
}  // namespace e2e::runs
