/*
 * Feeds WriteSavingsReport a results log, COMPARE.TXT, in a scratch directory and compares the
 * report it leaves in klampaKT.rpt byte for byte. A log record is a name, the size before and the
 * size after; the report has a header, the records and a total line, and the sums come back in
 * SavingsTotals. The tests of failing logs call CloseAll before they read the report.
 */
#include "src/report/savings_report.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/screen_text.h"
#include "tests/support/work_dir.h"

namespace klampakt {
namespace {

using klampakt_test::FatalNumber;
using klampakt_test::ReadHostFile;
using klampakt_test::RowText;
using klampakt_test::ScopedWorkDir;
using klampakt_test::WriteHostFile;

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Names take 24 characters, and the sizes start at columns 25 and 43. The leading 3 is the count
// passed in, so a test that compares with this header as it stands must pass 3.
const std::string kHeader = " 3" + Blanks(12) + "Files Processed\r\n\r\nFILENAME" + Blanks(16) +
                            "BEGIN BYTES" + Blanks(7) + "END BYTES\r\n";

class SavingsReportTest : public ::testing::Test {
 protected:
  void SetUp() override { klampakt_test::SetUpWorkArea(); }
  // The log must be in place before the call, because WriteSavingsReport is given only the count.
  // That count goes into the header and need not match the records.
  std::string Report(const std::string& log, Number processed, SavingsTotals* totals = nullptr) {
    WriteHostFile(dir_ / "COMPARE.TXT", log);
    SavingsTotals result = WriteSavingsReport(processed);
    if (totals != nullptr) *totals = result;
    return ReadHostFile(dir_ / "klampaKT.rpt");
  }
  ScopedWorkDir dir_;
};

TEST_F(SavingsReportTest, ListsEveryRecordAndTheTotal) {
  SavingsTotals totals;
  std::string report =
      Report("A.ZIP, 500 , 400 \r\nB.ZIP, 100 , 150 \r\nC.ZIP, 10 , 10 \r\n", 3, &totals);
  EXPECT_EQ(report, kHeader + "A.ZIP" + Blanks(19) + " 500 " + Blanks(13) +
                        " 400 \r\n"
                        "B.ZIP" +
                        Blanks(19) + " 100 " + Blanks(13) +
                        " 150 \r\n"
                        "C.ZIP" +
                        Blanks(19) + " 10 " + Blanks(14) +
                        " 10 \r\n"
                        "\r\n"
                        "Total Bytes Saved:  50 \r\n");
  // 500 + 100 + 10 = 610 before and 400 + 150 + 10 = 560 after; B.ZIP grew, so its 50 is taken off
  // the 100 that A.ZIP saved.
  EXPECT_EQ(totals.before, 610);
  EXPECT_EQ(totals.after, 560);
  EXPECT_EQ(totals.Saved(), 50);
  EXPECT_EQ(RowText(18, 10, 27), "Creating Report...");
  EXPECT_EQ(klampakt_test::ForegroundAt(18, 10), 8);
}

TEST_F(SavingsReportTest, LongNamesGetALineOfTheirOwnAndSizesReadBackRounded) {
  SavingsTotals totals;
  std::string report =
      Report("C:\\DOWNLOAD\\ARCHIVES\\LONGNAME.ZIP, 1.677722E+07 , 9876543 \r\n", 1, &totals);
  // The first 14 characters of kHeader are its count and padding, replaced here because one file
  // was processed.
  EXPECT_EQ(report, " 1" + Blanks(12) + kHeader.substr(14) +
                        "C:\\DOWNLOAD\\ARCHIVES\\LONGNAME.ZIP\r\n" + Blanks(24) + " 1.677722E+07 " +
                        Blanks(4) +
                        " 9876543 \r\n"
                        "\r\n"
                        "Total Bytes Saved:  6900677 \r\n");
  // The log holds seven significant digits, so the sum starts from 16777220, and 16777220 -
  // 9876543 = 6900677.
  EXPECT_EQ(totals.before, 16777220);
}

// The second size goes to the next 14-column print zone. After 24 + 3 characters " 5 " is followed
// by column 29, while " 500 " ends at 29 characters and pushes it on to column 43. A name of 25
// characters no longer fits its field and gets its own line.
TEST_F(SavingsReportTest, RecordLineLayout) {
  const struct {
    const char* what;
    std::string log;
    std::string line;
  } cases[] = {
      {"name of 24 characters", std::string(24, 'N') + ", 500 , 400 \r\n",
       std::string(24, 'N') + " 500 " + Blanks(13) + " 400 \r\n"},
      {"name of 25 characters", std::string(25, 'N') + ", 500 , 400 \r\n",
       std::string(25, 'N') + "\r\n" + Blanks(24) + " 500 " + Blanks(13) + " 400 \r\n"},
      {"one-digit before value", "A.ZIP, 5 , 4 \r\n", "A.ZIP" + Blanks(19) + " 5   4 \r\n"},
      {"a record spanning lines", "A.ZIP\r\n 5 , 4 \r\n", "A.ZIP" + Blanks(19) + " 5   4 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string report = Report(c.log, 3);
    EXPECT_EQ(report.substr(kHeader.size(), c.line.size()), c.line);
  }
}

// A loss puts its minus sign where a gain has a blank. Ctrl-Z ends the log, so B.ZIP behind it is
// not counted; with it the total would be 49.
TEST_F(SavingsReportTest, TotalLine) {
  const struct {
    const char* log;
    Number processed;
    const char* first_line;
    const char* total_line;
  } cases[] = {
      {"", 0, " 0            Files Processed\r\n", "Total Bytes Saved:  0 \r\n"},
      {"A.ZIP, 100 , 150 \r\n", 1, " 1            Files Processed\r\n",
       "Total Bytes Saved: -50 \r\n"},
      {"A.ZIP, 100 , 50 \r\n\x1a"
       "B.ZIP, 1 , 2 \r\n",
       1, " 1            Files Processed\r\n", "Total Bytes Saved:  50 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    std::string report = Report(c.log, c.processed);
    EXPECT_TRUE(report.starts_with(c.first_line)) << report;
    EXPECT_TRUE(report.ends_with(std::string("\r\n\r\n") + c.total_line)) << report;
  }
}

TEST_F(SavingsReportTest, MissingLogLeavesTheEarlierReportIntact) {
  WriteHostFile(dir_ / "klampaKT.rpt", "the last good report\r\n");
  EXPECT_EQ(FatalNumber([] { WriteSavingsReport(1); }), 53);
  // Closing comes before reading, so that anything written to the report would show on disk.
  CloseAll();
  EXPECT_EQ(ReadHostFile(dir_ / "klampaKT.rpt"), "the last good report\r\n");
  EXPECT_EQ(RowText(18, 10, 27), "Creating Report...");
}

TEST_F(SavingsReportTest, RecordCutShortIsInputPastEndWithTheRecordsBefore) {
  WriteHostFile(dir_ / "COMPARE.TXT", "A.ZIP, 5 , 4 \r\nB.ZIP, 7 \r\n");
  EXPECT_EQ(FatalNumber([] { WriteSavingsReport(2); }), 62);
  CloseAll();
  std::string report = ReadHostFile(dir_ / "klampaKT.rpt");
  // The report ends with A.ZIP's line: neither B.ZIP's name nor a total line follows, since a
  // record is read whole before it is printed.
  EXPECT_TRUE(report.ends_with("\r\nA.ZIP" + Blanks(19) + " 5   4 \r\n")) << report;
}

}  // namespace
}  // namespace klampakt
