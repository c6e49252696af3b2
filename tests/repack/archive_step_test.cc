/*
 * Tests the repacking of one archive: the two command lines, the size measurement, the line added
 * to COMPARE.TXT and the running total on screen. The small pieces are called directly. The
 * fixture runs the whole of RunArchiveStep with a shell script in COMSPEC standing in for the
 * command interpreter, so an archive's new size is whatever the test wrote beside it. RunValues
 * carries the totals from one archive to the next.
 */
#include "src/repack/archive_step.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/console/events.h"
#include "platform/console/timer.h"
#include "platform/dos/dos.h"
#include "src/repack/size_measurement.h"
#include "src/runtime/console.h"
#include "src/runtime/fatal.h"
#include "src/runtime/files.h"
#include "src/runtime/step.h"
#include "tests/support/host_files.h"
#include "tests/support/instant_pauses.h"
#include "tests/support/screen_text.h"
#include "tests/support/work_dir.h"

namespace klampakt {
namespace {

using klampakt_test::ReadHostFile;
using klampakt_test::RowText;
using klampakt_test::ScopedWorkDir;
using klampakt_test::WriteHostFile;

TEST(ArchiveStepTest, CommandLines) {
  EXPECT_EQ(UnzipCommand("C:\\DL\\FOO.ZIP"), "PKUNZIP C:\\DL\\FOO.ZIP .\\MORVEX > nul");
  EXPECT_EQ(RezipCommand("C:\\DL\\FOO.ZIP"),
            "PKZIP -ex -k -m  C:\\DL\\FOO.ZIP .\\MORVEX\\*.* >nul");
}

// Sizes print with at most seven significant digits: 9999999 is written out, 10000000 becomes
// 1E+07, and 16777217 becomes 1.677722E+07. Ctrl-Z bytes at the end of an earlier log are removed
// before the new line is added. An empty `earlier` means that no log exists yet.
TEST(ArchiveStepTest, ResultsLineBytes) {
  const struct {
    const char* earlier;
    const char* name;
    std::uint64_t before, after;
    const char* log;
  } cases[] = {
      {"", "C:\\DL\\FOO.ZIP", 123456, 120000, "C:\\DL\\FOO.ZIP, 123456 , 120000 \r\n"},
      {"", "A.ZIP", 10000000, 12000000, "A.ZIP, 1E+07 , 1.2E+07 \r\n"},
      {"", "A.ZIP", 16777217, 9999999, "A.ZIP, 1.677722E+07 , 9999999 \r\n"},
      {"", "a b.zip ", 0, 0, "a b.zip , 0 , 0 \r\n"},
      {"OLD, 1 , 2 \r\n", "A.ZIP", 5, 4, "OLD, 1 , 2 \r\nA.ZIP, 5 , 4 \r\n"},
      {"OLD, 1 , 2 \r\n\x1a\x1a", "A.ZIP", 5, 4, "OLD, 1 , 2 \r\nA.ZIP, 5 , 4 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    ScopedWorkDir dir;
    if (*c.earlier) WriteHostFile(dir / "COMPARE.TXT", c.earlier);
    AppendResultsLine(c.name, FromLength(c.before), FromLength(c.after));
    EXPECT_EQ(ReadHostFile(dir / "COMPARE.TXT"), c.log);
  }
}

// Kept outside the test because the frame hook below captures nothing.
int g_boundaries_before_quit = 0;

// F10 pressed at any step boundary of the results line's step leaves the log
// with the whole line or none of it, never a line without its end, which the
// savings report would misread.
TEST(ArchiveStepTest, QuitRequestNeverTearsTheResultsLine) {
  const std::string line = "C:\\DL\\FOO.ZIP, 123456 , 120000 \r\n";
  int ended = 0;
  // Moves the key press one boundary later on each pass. The hook posts a new due frame until its
  // countdown reaches zero, then posts the quit. The first pass that finishes without ProgramEnd
  // must have the whole line, and ends the loop.
  for (int at = 0;; ++at) {
    SCOPED_TRACE(at);
    ScopedWorkDir dir;
    // Each boundary draws a due frame: the hook counts them and presses F10
    // at boundary `at`.
    g_boundaries_before_quit = at;
    SetFrameHook([] {
      console::PostEvent(g_boundaries_before_quit-- == 0 ? console::kQuitRequested
                                                         : console::kFrameDue);
    });
    console::PostEvent(console::kFrameDue);
    bool quit = false;
    try {
      AppendResultsLine("C:\\DL\\FOO.ZIP", 123456, 120000);
    } catch (const ProgramEnd&) {
      quit = true;
      CloseAll();  // as program end does, writing out what was printed
    }
    // The hook and the events outlast the pass, so a leftover quit would end the next one early.
    SetFrameHook(nullptr);
    console::ClearEvent(console::kFrameDue | console::kQuitRequested);
    const std::string log =
        std::filesystem::exists(dir / "COMPARE.TXT") ? ReadHostFile(dir / "COMPARE.TXT") : "";
    if (!quit) {
      EXPECT_EQ(log, line);
      break;
    }
    ++ended;
    EXPECT_TRUE(log.empty() || log == line) << log;
  }
  // Without one interrupted pass the loop would have shown nothing about tearing.
  EXPECT_GT(ended, 0);
}

// The lower-case name finds A.ZIP. 5 << 30 is 5368709120, which a float holds exactly; a length
// cut to 32 bits would give 1073741824.
TEST(SizeMeasurementTest, MissingFileIsCreatedEmpty) {
  ScopedWorkDir dir;
  WriteHostFile(dir / "A.ZIP", std::string(1234, 'x'));
  EXPECT_EQ(MeasureSize("a.zip"), 1234);
  EXPECT_EQ(MeasureSize("NEW.ZIP"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "NEW.ZIP"));
  // Lengths past 4 GiB are measured whole (a sparse file costs no space).
  std::filesystem::resize_file(dir / "A.ZIP", 5ull << 30);
  EXPECT_EQ(MeasureSize("A.ZIP"), 5368709120.f);
}

// At about 18.2 ticks a second the result is rounded, not cut: 3 seconds are 54.6 ticks and give
// 55.
TEST(PauseTest, TwoSecondsAreThirtySixTicks) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 18}, {2, 36}, {3, 55}, {4, 73}, {5, 91}};
  for (auto [seconds, ticks] : cases) EXPECT_EQ(SecondsToTicks(seconds), ticks) << seconds;
}

// An interpreter that records every command line and plays the rezip: the
// archive takes the size written in "<name>.new", or vanishes for "gone".
constexpr char kInterpreter[] = R"sh(#!/bin/sh
shift
printf '%s\n' "$*" >> commands.log
case "$*" in
  PKZIP*)
    set -- $*
    if [ -f "$5.new" ]; then
      if [ "$(cat "$5.new")" = gone ]; then rm -f "$5"; else truncate -s "$(cat "$5.new")" "$5"; fi
    fi ;;
esac
)sh";

class ArchiveStepRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    klampakt_test::SetUpWorkArea();
    WriteHostFile(dir_ / "REC", kInterpreter);
    chmod((dir_ / "REC").c_str(), 0755);
    // The script is named by its DOS path in the current directory, which dir_ has already set.
    setenv("COMSPEC", (dos::CurrentDirectory() + "\\REC").c_str(), 1);
  }
  void TearDown() override { unsetenv("COMSPEC"); }

  // Does the caller's part: creates the archive with `before` bytes, measures it and runs the
  // step. `after` is the size the script will give it, or "gone". The script finds the archive as
  // the fifth word of the PKZIP line, so a change to RezipCommand's switches must be matched
  // there. Index, count and total are left alone and carry over between calls.
  void Repack(RunValues& run, const char* name, int before, const char* after) {
    WriteHostFile(dir_ / name, std::string(static_cast<std::size_t>(before), 'z'));
    WriteHostFile(dir_ / (std::string(name) + ".new"), after);
    run.archive_name = name;
    run.size_before = MeasureSize(name);
    RunArchiveStep(run);
  }
  ScopedWorkDir dir_;
  klampakt_test::InstantPauses pauses_;  // the two-second pause, passed at once
};

// Row 15 shows the total from before the current archive, and stays blank while that is 0. The
// total goes 100, then 50 after B grows by 50, 50 after C, and 350 after D. Savings of zero or
// less get the "already compressed" line. The step itself advances the index, as "4 OF 1" shows.
TEST_F(ArchiveStepRunTest, RunningTotalFollowsEverySaving) {
  RunValues run;
  Repack(run, "A.ZIP", 1000, "900");
  EXPECT_EQ(RowText(13, 32, 48), "PROCESSING 1 OF 1");
  EXPECT_EQ(RowText(15), std::string(80, ' '));
  EXPECT_EQ(RowText(20, 30, 49), "SAVINGS:  100  Bytes");
  EXPECT_EQ(run.running_total, 100);

  Repack(run, "B.ZIP", 1000, "1050");  // grew: the saving decides, not the total
  EXPECT_EQ(RowText(15, 29, 50), "TOTAL BYTES SAVED: 100");
  EXPECT_EQ(RowText(20, 28, 53), "ALREADY COMPRESSED TO MAX!");
  EXPECT_EQ(run.running_total, 50);

  Repack(run, "C.ZIP", 500, "500");
  EXPECT_EQ(RowText(20, 28, 53), "ALREADY COMPRESSED TO MAX!");
  EXPECT_EQ(run.running_total, 50);

  Repack(run, "D.ZIP", 300, "gone");  // measured again, so created empty
  EXPECT_EQ(RowText(13, 32, 48), "PROCESSING 4 OF 1");
  EXPECT_EQ(RowText(15, 30, 50), "TOTAL BYTES SAVED: 50");
  EXPECT_EQ(RowText(20, 30, 49), "SAVINGS:  300  Bytes");
  EXPECT_EQ(run.running_total, 350);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "D.ZIP"), 0u);

  EXPECT_EQ(
      ReadHostFile(dir_ / "COMPARE.TXT"),
      "A.ZIP, 1000 , 900 \r\nB.ZIP, 1000 , 1050 \r\nC.ZIP, 500 , 500 \r\nD.ZIP, 300 , 0 \r\n");
  const std::string commands = ReadHostFile(dir_ / "commands.log");
  EXPECT_TRUE(commands.starts_with(
      "PKUNZIP A.ZIP .\\MORVEX > nul\nPKZIP -ex -k -m  A.ZIP .\\MORVEX\\*.* >nul\n"))
      << commands;
  EXPECT_EQ(std::count(commands.begin(), commands.end(), '\n'), 8);
  // Each archive paused 36 ticks on its outcome line.
  EXPECT_NEAR(std::chrono::duration<double>(pauses_.paused()).count(),
              4 * 36 / console::kTicksPerSecond, 1e-6);
}

// Index 1 is shown as 2. Both rows read 3456 for different reasons: row 15 is the total brought
// in, row 20 is 123456 - 120000, and together they make 6912.
TEST_F(ArchiveStepRunTest, NameCountAboveZeroIsShownAsItIs) {
  RunValues run;
  run.name_count = 5;
  run.archive_index = 1;
  run.running_total = 3456;
  Repack(run, "FOO.ZIP", 123456, "120000");
  EXPECT_EQ(RowText(13, 32, 48), "PROCESSING 2 OF 5");
  EXPECT_EQ(RowText(15, 28, 50), "TOTAL BYTES SAVED: 3456");
  EXPECT_EQ(RowText(18, 24, 54), "REZIPPING: FOO.ZIP 123456 BYTES");
  EXPECT_EQ(RowText(20, 30, 50), "SAVINGS:  3456  Bytes");
  EXPECT_EQ(run.running_total, 6912);
  EXPECT_EQ(run.name_count, 5);
}

}  // namespace
}  // namespace klampakt
