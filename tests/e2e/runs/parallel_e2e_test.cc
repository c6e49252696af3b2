// klampakt-parallel: a batch of archives rezipped by GNU parallel jobs on
// this machine as if on several (-S :), two at a time, each job in its own
// work folder; every archive stays whole and the program's savings report
// totals the whole batch from the gathered lines.
#include <algorithm>

#include "tests/e2e/runs/runs_e2e_support.h"

namespace e2e::runs {
namespace {

TEST(ParallelE2eTest, EveryArchiveRezippedAndTheReportTotalsTheBatch) {
  if (!Shell("command -v parallel > /dev/null")) GTEST_SKIP() << "GNU parallel is not installed";
  ScratchDir scratch;
  const fs::path src = scratch / "src", zips = scratch / "zips", run = scratch / "run";
  WriteHostFile(src / "a.txt", CompressibleText(3000, 7));
  WriteHostFile(src / "sub/b.txt", CompressibleText(1000, 13));
  WriteHostFile(src / "noise.bin", RandomBytes(5000, 3));
  // Names that need aliases, in a folder that needs one too.
  const std::vector<fs::path> archives = {zips / "one.zip", zips / "Long Name Archive.zip",
                                          zips / "sub dir/x.zip", zips / "two.zip"};
  for (const fs::path& archive : archives) ZipFolder(src, archive);
  fs::create_directories(run / "none");
  const std::string dos_zips = DosPath(zips);
  const std::vector<std::string> names = {dos_zips + "\\ONE.ZIP", dos_zips + "\\LONGNA~1.ZIP",
                                          dos_zips + "\\SUBDIR~1\\X.ZIP", dos_zips + "\\TWO.ZIP"};
  std::vector<std::uintmax_t> before;
  std::string args;
  for (const fs::path& archive : archives) {
    before.push_back(fs::file_size(archive));
    args += " " + Quote(archive);
  }

  ASSERT_TRUE(Shell("cd " + Quote(run) + " && " +
                    fs::absolute(BinPath("klampakt-parallel")).string() + " -j2 -S :" + args +
                    " 2> err.txt"))
      << ReadHostFile(run / "err.txt");
  std::string expected_log;
  std::uintmax_t saved = 0;
  for (std::size_t i = 0; i < archives.size(); ++i) {
    ExpectSameContents(archives[i], src);
    const std::uintmax_t after = fs::file_size(archives[i]);
    EXPECT_LT(after, before[i]) << archives[i];
    expected_log +=
        names[i] + ", " + std::to_string(before[i]) + " , " + std::to_string(after) + " \r\n";
    saved += before[i] - after;
  }
  EXPECT_EQ(ReadHostFile(run / "COMPARE.TXT"), expected_log);
  EXPECT_EQ(ReadHostFile(run / "err.txt"),
            "klampakt-parallel: 4 of 4 archives rezipped; their lines are in COMPARE.TXT\n");

  // A folder run over a folder without archives reports the batch.
  ASSERT_TRUE(RunWithoutTerminal(run, fs::absolute(BinPath("klampakt")), "'./none/*.*'"));
  const std::string report = ReadHostFile(run / "klampaKT.rpt");
  for (const std::string& name : names) EXPECT_NE(report.find(name), std::string::npos) << name;
  EXPECT_NE(report.find("Total Bytes Saved:  " + std::to_string(saved) + " \r\n"),
            std::string::npos)
      << report;
  EXPECT_FALSE(fs::exists(run / "COMPARE.TXT"));
}

TEST(ParallelE2eTest, AMissingArchiveIsNamedAndFailsTheBatch) {
  if (!Shell("command -v parallel > /dev/null")) GTEST_SKIP() << "GNU parallel is not installed";
  ScratchDir scratch;
  WriteHostFile(scratch / "src/a.txt", CompressibleText(500, 5));
  ZipFolder(scratch / "src", scratch / "a.zip");
  EXPECT_FALSE(Shell("cd " + Quote(scratch.path()) + " && " +
                     fs::absolute(BinPath("klampakt-parallel")).string() +
                     " -j2 a.zip gone.zip 2> err.txt"));
  const std::string err = ReadHostFile(scratch / "err.txt");
  EXPECT_NE(err.find("no line for " + (scratch / "gone.zip").string()), std::string::npos) << err;
  EXPECT_NE(err.find("1 of 2 archives rezipped"), std::string::npos) << err;
  ExpectSameContents(scratch / "a.zip", scratch / "src");
  const std::string log = ReadHostFile(scratch / "COMPARE.TXT");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

}  // namespace
}  // namespace e2e::runs
