// A single-archive run through the real interpreter and archivers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/runs/runs_e2e_support.h"

namespace e2e::runs {
namespace {

// Sources go into src/ or noise/ beside run/, the program's working folder, so run/ holds just the
// archive and what the program leaves there.
class SingleArchiveTest : public ::testing::Test {
 protected:
  // FOO.ZIP in run/, made with zip -1 of texts in nested folders.
  std::uintmax_t MakeCompressible(const fs::path& archive) {
    WriteHostFile(dir_ / "src/readme.txt", CompressibleText(3000, 7));
    WriteHostFile(dir_ / "src/docs/notes.txt", CompressibleText(2000, 13));
    // ZipFolder also creates the archive's parent folder, so an archive has to be made before a
    // program can start in run/.
    ZipFolder(dir_ / "src", archive);
    return fs::file_size(archive);
  }
  // Random bytes give deflate nothing to shorten, so rezipping cannot gain. The seed is fixed,
  // which keeps the data the same from run to run.
  std::uintmax_t MakeIncompressible(const fs::path& archive, std::size_t size) {
    WriteHostFile(dir_ / "noise/noise.bin", RandomBytes(size, 5));
    ZipFolder(dir_ / "noise", archive);
    return fs::file_size(archive);
  }
  ScratchDir dir_;
};

TEST_F(SingleArchiveTest, RezipsSmallerWithTheSameContentsAndLogsBothSizes) {
  const fs::path archive = dir_ / "run/FOO.ZIP";
  const std::uintmax_t before = MakeCompressible(archive);
  auto terminal = StartProgram(dir_ / "run", {"foo.zip"});
  ASSERT_TRUE(terminal->WaitForExit(kRunPatience).has_value()) << terminal->Dump();

  const std::uintmax_t after = fs::file_size(archive);
  // This has to stop the test on failure: the sizes are unsigned, and before - after below would
  // wrap around if the archive had grown.
  ASSERT_LT(after, before);
  ExpectSameContents(archive, dir_ / "src");
  EXPECT_EQ(ReadHostFile(dir_ / "run/COMPARE.TXT"),
            "FOO.ZIP, " + std::to_string(before) + " , " + std::to_string(after) + " \r\n");
  // A single-archive run empties its work folder but leaves it standing, and writes no report.
  EXPECT_TRUE(fs::is_directory(dir_ / "run/morvex"));
  EXPECT_TRUE(fs::is_empty(dir_ / "run/morvex"));
  EXPECT_FALSE(fs::exists(dir_ / "run/klampaKT.rpt"));

  EXPECT_EQ(terminal->Text(13, 32, 17), "PROCESSING 1 OF 1");
  // Column 43 is 32 plus the 11 characters of "PROCESSING ", so this is the first figure.
  EXPECT_EQ(terminal->Cell(13, 43).fg, 4);
  EXPECT_EQ(RowTrimmed(*terminal, 15), "");
  const std::string analysing = "FOO.ZIP " + std::to_string(before) + " BYTES";
  // 11 is the length of "REZIPPING: ". With a five-digit size the whole line has 11 + 19 = 30
  // characters and starts at column 40 - 15 = 25; the name follows at column 36 in another colour.
  const int col18 = CentredAt(11 + analysing.size());
  EXPECT_EQ(terminal->Text(18, col18, 11 + static_cast<int>(analysing.size())),
            "REZIPPING: " + analysing);
  EXPECT_EQ(terminal->Cell(18, col18).fg, 4);
  EXPECT_EQ(terminal->Cell(18, col18 + 11).fg, 0);
  const std::string saving = std::to_string(before - after);
  const std::string outcome = "SAVINGS:  " + saving + "  Bytes";
  // The centring counts 6 for the seven characters of "  Bytes". This matters: a five-digit saving
  // gives 21, and 40 - 10.5 = 29.5 rounds to the even 30, where the full 22 would give 29.
  const int col20 = CentredAt(10 + saving.size() + 6);
  EXPECT_EQ(terminal->Text(20, col20, static_cast<int>(outcome.size())), outcome);
  EXPECT_EQ(terminal->Cell(20, col20).fg, 15);
  EXPECT_EQ(terminal->Cell(20, col20).bg, 7);
}

TEST_F(SingleArchiveTest, ArchiveThatCannotShrinkStaysAsItIs) {
  const fs::path archive = dir_ / "run/NOISE.ZIP";
  const std::uintmax_t before = MakeIncompressible(archive, 20000);
  auto terminal = StartProgram(dir_ / "run", {"NOISE.ZIP"});
  ASSERT_TRUE(terminal->WaitForExit(kRunPatience).has_value()) << terminal->Dump();
  EXPECT_EQ(fs::file_size(archive), before);
  ExpectSameContents(archive, dir_ / "noise");
  // The column is written out because CentredAt(26) would give 27, not 28.
  EXPECT_EQ(terminal->Text(20, 28, 26), "ALREADY COMPRESSED TO MAX!");
  EXPECT_EQ(terminal->Cell(20, 28).fg, 1);
  const std::string size = std::to_string(before);
  // A run without gain is still logged, with the same size twice.
  EXPECT_EQ(ReadHostFile(dir_ / "run/COMPARE.TXT"), "NOISE.ZIP, " + size + " , " + size + " \r\n");
}

TEST_F(SingleArchiveTest, KeyEndsThePauseEarly) {
  MakeCompressible(dir_ / "run/FOO.ZIP");
  auto terminal = StartProgram(dir_ / "run", {"FOO.ZIP"});
  ASSERT_TRUE(WaitForRowWith(*terminal, 20, "SAVINGS:")) << terminal->Dump();
  // The line can show a moment before the pause begins, and a key typed
  // before then does not count: typing again until the end keeps that
  // moment out of what is measured.
  auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(terminal->SendUntilExit("x", kRunPatience).has_value());
  // The bound proves an early end just as long as it stays below the full length of the pause.
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, milliseconds(1500));
  // An ordinary key cuts the pause short but the results line is still written, unlike with F10 in
  // the next test.
  EXPECT_TRUE(ReadHostFile(dir_ / "run/COMPARE.TXT").starts_with("FOO.ZIP, "));
}

TEST_F(SingleArchiveTest, QuitKeyInThePauseEndsBeforeTheResultsLine) {
  const std::uintmax_t before = MakeCompressible(dir_ / "run/FOO.ZIP");
  auto terminal = StartProgram(dir_ / "run", {"FOO.ZIP"});
  ASSERT_TRUE(WaitForRowWith(*terminal, 20, "SAVINGS:")) << terminal->Dump();
  // By the time SAVINGS: shows, the archive has already been replaced, so quitting here can drop
  // the log line but not the rezipping.
  terminal->Send(keys::kF10);
  ASSERT_TRUE(terminal->WaitForExit(kRunPatience).has_value());
  // Rezipped, but never logged.
  EXPECT_LT(fs::file_size(dir_ / "run/FOO.ZIP"), before);
  EXPECT_FALSE(fs::exists(dir_ / "run/COMPARE.TXT"));
}

TEST_F(SingleArchiveTest, LongestNameFillsTheAnalysingLineAndOneMoreStops) {
  // 5 folders of 8 characters and a name of 9: 54 characters.
  const std::string folders = "DIRECT01\\DIRECT02\\DIRECT03\\DIRECT04\\DIRECT05\\";
  const fs::path host_folder = dir_ / "run/DIRECT01/DIRECT02/DIRECT03/DIRECT04/DIRECT05";
  // The line is 11 + 54 + 1 + 6 + 1 + 5 = 78 characters and starts at column 40 - 39 = 1. One more
  // makes 79, and 40 - 39.5 = 0.5 rounds to the even 0, off the screen. The sum needs a size of
  // six digits, hence the two checks below.
  const std::uintmax_t size = MakeIncompressible(host_folder / "A1234.ZIP", 150000);
  ASSERT_GE(size, 100000u);
  ASSERT_LT(size, 1000000u);
  // A copy keeps the size equal, so the two runs differ by one character of the name and nothing
  // else.
  fs::copy_file(host_folder / "A1234.ZIP", host_folder / "A12345.ZIP");

  auto fits = StartProgram(dir_ / "run", {folders + "A1234.ZIP"});
  ASSERT_TRUE(fits->WaitForExit(kRunPatience).has_value()) << fits->Dump();
  EXPECT_EQ(fits->Text(18, 1, 80),
            "REZIPPING: " + folders + "A1234.ZIP " + std::to_string(size) + " BYTES  ");

  // Both are read before the second run, to show that the stop changes neither the archive nor the
  // log of the first run.
  const std::string log = ReadHostFile(dir_ / "run/COMPARE.TXT");
  const std::string untouched = ReadHostFile(host_folder / "A12345.ZIP");
  auto stops = StartProgram(dir_ / "run", {folders + "A12345.ZIP"});
  std::string screen = AnswerKeyPrompt(*stops);
  EXPECT_NE(screen.find("Illegal function call in module KLAMPAKT at address"), std::string::npos)
      << screen;
  EXPECT_EQ(ReadHostFile(host_folder / "A12345.ZIP"), untouched);
  EXPECT_EQ(ReadHostFile(dir_ / "run/COMPARE.TXT"), log);
  // The stop also leaves nothing unpacked in the work folder.
  EXPECT_TRUE(fs::is_empty(dir_ / "run/morvex"));
}

// On 80 x 24 the progress screen stands as on 80 x 25 without its empty
// last row, cell by cell.
TEST_F(SingleArchiveTest, ProgressScreenOnTwentyFourRows) {
  MakeCompressible(dir_ / "run/FOO.ZIP");
  // Copied before either program starts, so both begin with the same archive, and neither shares a
  // work folder or log with the other.
  fs::copy(dir_ / "run", dir_ / "run24", fs::copy_options::recursive);
  std::unique_ptr<PtyTerminal> runs[2];
  for (int i = 0; i < 2; ++i) {
    // Launch is filled in by hand because StartProgram has no way to set the number of rows.
    Launch launch;
    launch.argv = {BinPath("klampakt"), "FOO.ZIP"};
    launch.cwd = (dir_ / (i == 0 ? "run" : "run24")).string();
    launch.env = BaseEnvironment();
    launch.rows = i == 0 ? 25 : 24;
    runs[i] = std::make_unique<PtyTerminal>(launch);
  }
  for (auto& run : runs) {
    ASSERT_TRUE(WaitForRowWith(*run, 20, "SAVINGS:")) << run->Dump();
    ASSERT_TRUE(run->WaitForExit(kRunPatience).has_value());
  }
  // Compares the first 24 rows, with the 25-row run as the reference; an empty string means no
  // difference.
  EXPECT_EQ(FirstDifference(*runs[1], *runs[0], 24), "");
  // Two blank screens would also be equal, so this checks that the progress line was really drawn.
  EXPECT_NE(runs[1]->Row(18).find("REZIPPING: FOO.ZIP"), std::string::npos) << runs[1]->Dump();
}

}  // namespace
}  // namespace e2e::runs
