// The program in a terminal from start-up to every way out: the title, the
// path prompt and its line editor, the start commands, *Break*, a fatal
// report, and the terminal's settings afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/driver/title_picture.h"
#include "tests/e2e/harness/pty_terminal.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtyTerminal;
namespace keys = e2e::keys;
using klampakt_test::DosPath;
using klampakt_test::ReadHostFile;
using klampakt_test::ScratchDir;
using klampakt_test::WriteScript;

const std::string kPrompt = "Path for ZIP files [c:\\download\\]? ";

// An interpreter that records its arguments, one "[arg]" each per line, and
// runs `extra` (shell) afterwards.
std::string RecordingInterpreter(const ScratchDir& dir, const std::string& extra = "") {
  const std::string calls = dir.path() + "/calls.log";
  WriteScript(dir / "rec.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> " + calls +
                                  "\necho >> " + calls + "\n" + extra + "\n");
  return DosPath(dir / "rec.sh");
}

e2e::Launch InDir(const ScratchDir& dir) {
  e2e::Launch launch;
  launch.argv = {e2e::BinPath("klampakt")};
  launch.cwd = dir.path();
  launch.env = e2e::BaseEnvironment();
  return launch;
}

std::unique_ptr<PtyTerminal> Start(const ScratchDir& dir, const std::string& comspec = "") {
  e2e::Launch launch = InDir(dir);
  if (!comspec.empty()) launch.env.push_back("COMSPEC=" + comspec);
  return std::make_unique<PtyTerminal>(launch);
}

// Waits for the program's end and checks that it left the terminal as it
// found it.
void ExpectCleanExit(PtyTerminal& t) {
  std::optional<int> status = t.WaitForExit();
  ASSERT_TRUE(status.has_value()) << t.Dump();
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(e2e::SameTermios(t.InitialTermios(), t.CurrentTermios()));
  EXPECT_TRUE(t.CursorVisible());
}

void AwaitPrompt(PtyTerminal& t) { ASSERT_TRUE(t.WaitForText(18, 10, kPrompt)) << t.Dump(); }

// Ends a prompting program the quiet way: the quit key, then the answer.
void QuitAtPrompt(PtyTerminal& t) {
  t.Send(keys::kF10);
  t.Send(keys::kEnter);
  ExpectCleanExit(t);
}

// The title above the work area with the prompt and `typed` after it, cell
// by cell in every colour, on the first `rows` rows; on all 25, the cursor
// after the text.
void ExpectTitleAndPrompt(const PtyTerminal& t, const std::string& typed, int rows = 25) {
  console::TextDisplay want = klampakt_test::TitleAfterStartUp();
  const std::string line = kPrompt + typed;
  for (int col = 10; col < 10 + static_cast<int>(line.size()); ++col) {
    want.at(18, col).ch = static_cast<std::uint8_t>(line[static_cast<std::size_t>(col - 10)]);
  }
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const e2e::ScreenCell got = t.Cell(row, col);
      const console::Cell& w = want.at(row, col);
      ASSERT_EQ(got.ch, w.ch) << "row " << row << " col " << col << "\n" << t.Dump();
      ASSERT_EQ(got.fg, w.attr & 0x0F) << "row " << row << " col " << col;
      ASSERT_EQ(got.bg, (w.attr >> 4) & 0x07) << "row " << row << " col " << col;
      ASSERT_FALSE(got.blink);
    }
  }
  if (rows < 25) return;
  EXPECT_EQ(t.CursorRow(), 18);
  EXPECT_EQ(t.CursorCol(), 45 + static_cast<int>(typed.size()));
}

TEST(StartUpTest, TitleWorkAreaAndPrompt) {
  ScratchDir dir;
  auto t = Start(dir);
  AwaitPrompt(*t);
  ExpectTitleAndPrompt(*t, "");
  EXPECT_TRUE(t->CursorVisible());
  EXPECT_TRUE(fs::is_directory(dir.path() + "/morvex")) << "the start commands ran";
  QuitAtPrompt(*t);
}

TEST(StartUpTest, StartCommandsExactlyAndQuitKeyAtThePrompt) {
  ScratchDir dir;
  auto t = Start(dir, RecordingInterpreter(dir));
  AwaitPrompt(*t);
  t->Send(keys::kF10);
  t->Send("c:\\dl\\");
  ASSERT_TRUE(t->WaitForText(18, 45, "c:\\dl\\")) << "F10 never reaches the line";
  t->Pump(std::chrono::milliseconds(200));
  ASSERT_FALSE(t->WaitForExit(std::chrono::milliseconds(0)).has_value())
      << "the prompt keeps waiting after F10";
  t->Send(keys::kEnter);
  ExpectCleanExit(*t);
  EXPECT_EQ(t->CursorRow(), 19);
  EXPECT_EQ(t->CursorCol(), 1);
  // Nothing ran after the answer: the directory was never listed.
  EXPECT_EQ(ReadHostFile(dir.path() + "/calls.log"),
            "[/C][for %f in (.\\morvex\\*.*) do del %f > nul]\n"
            "[/C][MKDIR  .\\morvex > NUL]\n");
}

TEST(StartUpTest, LineEditorKeys) {
  ScratchDir dir;
  auto t = Start(dir);
  AwaitPrompt(*t);
  const struct {
    std::string keys;
    const char* shown;  // from column 45
    int cursor_col;
  } steps[] = {
      {"c:\\zips", "c:\\zips ", 52},
      {std::string(keys::kHome) + std::string(keys::kIns) + "X", "Xc:\\zips ", 46},
      {std::string(keys::kCtrlRight), "Xc:\\zips ", 49},
      {std::string(keys::kDel), "Xc:\\ips ", 49},
      {std::string(keys::kEnd) + std::string(keys::kBackspace), "Xc:\\ip ", 51},
      {std::string(keys::kCtrlLeft) + std::string(keys::kCtrlEnd), "Xc:\\   ", 49},
      {std::string(keys::kLeft) + "Y", "Xc:Y   ", 49},
      {std::string(keys::kTab), "Xc:Y     ", 53},
      {std::string(keys::kUp) + std::string(keys::kF1) + keys::Alt('q'), "Xc:Y     ", 53},
      {std::string(keys::kEsc), "          ", 45},
  };
  for (const auto& step : steps) {
    t->Send(step.keys);
    const std::string shown = step.shown;
    EXPECT_TRUE(t->WaitForText(18, 45, shown)) << step.shown << "\n" << t->Dump();
    EXPECT_TRUE(t->WaitForCursor(18, step.cursor_col))
        << step.shown << ": cursor at " << t->CursorRow() << "," << t->CursorCol();
  }
  QuitAtPrompt(*t);
}

TEST(StartUpTest, RedoFromStartPromptsAgainBelow) {
  ScratchDir dir;
  auto t = Start(dir);
  AwaitPrompt(*t);
  t->Send("c:\\a,b");
  t->Send(keys::kEnter);
  ASSERT_TRUE(t->WaitForText(20, 1, "Redo from start")) << t->Dump();
  ASSERT_TRUE(t->WaitForText(21, 1, kPrompt)) << t->Dump();
  EXPECT_EQ(t->Text(18, 45, 6), "c:\\a,b");
  EXPECT_EQ(t->Row(19), std::string(80, ' '));
  EXPECT_EQ(t->CursorRow(), 21);
  EXPECT_EQ(t->CursorCol(), 1 + static_cast<int>(kPrompt.size()));
  QuitAtPrompt(*t);
}

TEST(StartUpTest, CtrlCAndCtrlBreakEndWithBreak) {
  const struct {
    std::string_view key;
    const char* row18;  // from column 45
    std::string_view any_key;
  } cases[] = {
      {keys::kCtrlC, "abcdef*Break*", "x"},          // at the end of the text
      {keys::kCtrlBreak, "abc*Break*", keys::kF10},  // where the cursor stood
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    auto t = Start(dir);
    AwaitPrompt(*t);
    t->Send(std::string("abcdef") + std::string(keys::kLeft) + std::string(keys::kLeft) +
            std::string(keys::kLeft));
    ASSERT_TRUE(t->WaitForText(18, 45, "abcdef"));
    t->Send(c.key);
    EXPECT_TRUE(t->WaitForText(18, 45, c.row18)) << t->Dump();
    EXPECT_TRUE(t->WaitForText(19, 1, "Hit any key to return to system")) << t->Dump();
    // Keys typed during the prompt's delay are thrown away.
    t->SendUntilExit(c.any_key);
    ExpectCleanExit(*t);
  }
}

TEST(StartUpTest, CommandOutputLandsAtThePrintPosition) {
  ScratchDir dir;
  // Each command writes one word; the second then waits until the test has
  // looked (the file "seen"), however long that takes, up to a minute.
  const std::string seen = dir.path() + "/seen";
  const std::string extra = "if [ \"$(wc -l < " + dir.path() +
                            "/calls.log)\" -eq 1 ]; then printf HELLO; "
                            "else printf WORLD; for i in $(seq 1200); do [ -e " +
                            seen +
                            " ] && break; sleep 0.05; "
                            "done; fi";
  auto t = Start(dir, RecordingInterpreter(dir, extra));
  ASSERT_TRUE(t->WaitForText(1, 1, "HELLOWORLD")) << t->Dump();
  EXPECT_TRUE(t->CursorVisible()) << "shown while the command runs";
  EXPECT_EQ(t->CursorRow(), 1);
  EXPECT_EQ(t->CursorCol(), 11);
  std::ofstream{seen};
  AwaitPrompt(*t);
  QuitAtPrompt(*t);
}

TEST(StartUpTest, MissingInterpreterIsIllegalFunctionCallThenKeyPrompt) {
  ScratchDir dir;
  auto t = Start(dir, DosPath(dir.path()) + "\\NOPE.COM");
  ASSERT_TRUE(t->WaitForText(2, 1, "Illegal function call in module KLAMPAKT at address "))
      << t->Dump();
  ASSERT_TRUE(t->WaitForText(4, 1, "Hit any key to return to system")) << t->Dump();
  EXPECT_FALSE(fs::exists(dir.path() + "/morvex"));
  t->SendUntilExit(" ");
  ExpectCleanExit(*t);
}

TEST(StartUpTest, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    ScratchDir dir;
    auto t = Start(dir);
    AwaitPrompt(*t);
    kill(t->pid(), sig);
    std::optional<int> status = t->WaitForExit();
    ASSERT_TRUE(status.has_value()) << sig;
    EXPECT_TRUE(e2e::SameTermios(t->InitialTermios(), t->CurrentTermios())) << sig;
  }
}

// A fatal report written to a pipe whose reader is gone must not end the
// program before program end has given the terminal back.
TEST(StartUpTest, BrokenPipeOnStandardOutputStillRestoresTheTerminal) {
  ScratchDir dir;
  e2e::Launch launch;
  // The reader is gone before the program starts: its report hits a broken
  // pipe. SIGPIPE as a shell leaves it, whatever Python does with it.
  launch.argv = {"/usr/bin/env",
                 "python3",
                 "-c",
                 "import os, signal, sys\n"
                 "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                 "r, w = os.pipe()\n"
                 "os.close(r)\n"
                 "os.dup2(w, 1)\n"
                 "os.execv(sys.argv[1], sys.argv[1:])\n",
                 e2e::BinPath("klampakt"),
                 "NOPE\\X.ZIP"};
  launch.cwd = dir.path();
  launch.env = e2e::BaseEnvironment();
  PtyTerminal t(launch);
  ExpectCleanExit(t);
}

// With no terminal at all the prompt reads standard input; its end counts
// as Ctrl+Break, and a fatal report goes to standard output with no key
// prompt.
TEST(HeadlessTest, EndOfInputAndFatalReport) {
  ScratchDir dir;
  const std::string out = dir.path() + "/out.txt";
  auto run = [&](const std::string& comspec) {
    return std::system(("cd " + dir.path() + " && COMSPEC='" + comspec + "' setsid -w " +
                        e2e::BinPath("klampakt") + " < /dev/null > " + out + " 2>&1")
                           .c_str());
  };
  EXPECT_EQ(run(RecordingInterpreter(dir)), 0);
  EXPECT_EQ(ReadHostFile(dir.path() + "/calls.log"),
            "[/C][for %f in (.\\morvex\\*.*) do del %f > nul]\n"
            "[/C][MKDIR  .\\morvex > NUL]\n");

  EXPECT_EQ(run("C:\\NOPE\\NOPE.COM"), 0);
  const std::string report = ReadHostFile(out);
  EXPECT_TRUE(report.starts_with("\r\nIllegal function call in module KLAMPAKT at address "))
      << report;
  EXPECT_EQ(report.find("Hit any key"), std::string::npos);
}

// Reads output until `text` stands anywhere on the screen.
bool WaitForTextAnywhere(PtyTerminal& t, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + e2e::kPatience;
  while (t.Dump().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    t.Pump(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

e2e::Launch InSmallTerminal(const ScratchDir& dir) {
  e2e::Launch launch = InDir(dir);
  launch.rows = 20;
  launch.cols = 60;
  return launch;
}

TEST(SmallTerminalTest, NoticeStandsInUntilTheTerminalFits) {
  ScratchDir dir;
  PtyTerminal t(InSmallTerminal(dir));
  // The run goes on under the notice, which says what it waits for.
  ASSERT_TRUE(WaitForTextAnywhere(t, "needs a terminal of 80 x 25")) << t.Dump();
  ASSERT_TRUE(WaitForTextAnywhere(t, "this one is 60 x 20.")) << t.Dump();
  ASSERT_TRUE(WaitForTextAnywhere(t, "It is waiting for a line to be typed:")) << t.Dump();
  t.Send("abc");
  ASSERT_TRUE(WaitForTextAnywhere(t, "Path for ZIP files [c:\\download\\]? abc")) << t.Dump();
  // Each key at the prompt rewrites one row of the notice, the typed text's;
  // the rest stands still.
  for (const std::string_view key : {std::string_view("d"), keys::kBackspace}) {
    t.Pump(std::chrono::milliseconds(100));
    t.TakeOutput();
    t.Send(key);
    ASSERT_TRUE(WaitForTextAnywhere(t, key == "d" ? "? abcd" : "? abc\n")) << t.Dump();
    t.Pump(std::chrono::milliseconds(100));
    std::string out = t.TakeOutput();
    std::size_t rows = 0;
    for (std::size_t at = 0; (at = out.find("\x1b[2K", at)) != std::string::npos; ++at) ++rows;
    for (char& c : out) c = c == '\x1b' ? '^' : c;
    EXPECT_EQ(rows, 1u) << out;
  }
  EXPECT_EQ(t.Dump().find('\xDB'), std::string::npos) << "nothing of the screen beside it";

  t.Resize(25, 80);
  ASSERT_TRUE(t.WaitForText(18, 10, kPrompt + "abc")) << t.Dump();
  ASSERT_TRUE(t.WaitForText(1, 1, std::string(80, '\xDB'))) << t.Dump();
  ExpectTitleAndPrompt(t, "abc");
  EXPECT_TRUE(t.CursorVisible());

  // Two rows short is too small too; at the end the screen is drawn as far
  // as it fits.
  t.Resize(23, 80);
  ASSERT_TRUE(WaitForTextAnywhere(t, "this one is 80 x 23.")) << t.Dump();
  t.Send(keys::kF10);
  t.Send(keys::kEnter);
  ExpectCleanExit(t);
  ExpectTitleAndPrompt(t, "abc", 23);
}

// 80 x 24, the size most terminals open at, shows the screen without its
// empty 25th row: the title and prompt, and a fatal report with its key
// prompt.
TEST(TwentyFourRowsTest, TitlePromptAndFatalReport) {
  ScratchDir dir;
  e2e::Launch small = InDir(dir);
  small.rows = 24;
  PtyTerminal t(small);
  ASSERT_TRUE(t.WaitForText(18, 10, kPrompt)) << t.Dump();
  ExpectTitleAndPrompt(t, "", 24);
  EXPECT_TRUE(t.WaitForCursor(18, 45));
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_EQ(t.Dump().find("needs a terminal"), std::string::npos);
  QuitAtPrompt(t);

  ScratchDir dir2;
  const std::string nope = DosPath(dir2.path()) + "\\NOPE.COM";
  auto report = [&](int rows) {
    e2e::Launch launch = InDir(dir2);
    launch.rows = rows;
    launch.env.push_back("COMSPEC=" + nope);
    return std::make_unique<PtyTerminal>(launch);
  };
  auto full = report(25), short_one = report(24);
  for (PtyTerminal* each : {full.get(), short_one.get()}) {
    ASSERT_TRUE(each->WaitForText(4, 1, "Hit any key to return to system")) << each->Dump();
    ASSERT_TRUE(each->WaitForCursor(4, 32)) << each->Dump();
  }
  // Row 25 held no text and was left out.
  EXPECT_EQ(e2e::FirstDifference(*short_one, *full, 24), "");
  for (PtyTerminal* each : {full.get(), short_one.get()}) {
    each->SendUntilExit(" ");
    ExpectCleanExit(*each);
  }
}

// NO_COLOR: the same picture without a colour in it, the grey work area and
// the title's box in reverse video.
TEST(NoColorTest, NoColourEscapesAndBarsInReverseVideo) {
  ScratchDir dir;
  e2e::Launch launch = InDir(dir);
  launch.env.push_back("NO_COLOR=1");
  PtyTerminal t(launch);
  ASSERT_TRUE(t.WaitForText(18, 10, kPrompt)) << t.Dump();
  ASSERT_TRUE(t.WaitForText(1, 1, std::string(80, '\xDB'))) << t.Dump();
  // Every SGR sequence sent is a reset, reverse video or blink.
  const std::string out = t.TakeOutput();
  bool reversed = false;
  for (std::size_t at = 0; (at = out.find("\x1b[", at)) != std::string::npos; at += 2) {
    const std::size_t end = out.find_first_of(
        "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", at + 2);
    ASSERT_NE(end, std::string::npos);
    if (out[end] != 'm') continue;
    const std::string sgr = out.substr(at + 2, end - at - 2);
    EXPECT_TRUE(sgr == "0" || sgr == "0;7" || sgr == "0;5" || sgr == "0;7;5") << sgr;
    reversed = reversed || sgr == "0;7";
  }
  EXPECT_TRUE(reversed);
  const console::TextDisplay want = klampakt_test::TitleAfterStartUp();
  for (int row = 1; row <= 11; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const e2e::ScreenCell cell = t.Cell(row, col);
      ASSERT_EQ(cell.ch, want.at(row, col).ch) << row << "," << col;
      ASSERT_EQ(cell.fg, -1) << row << "," << col;
      ASSERT_EQ(cell.bg, -1) << row << "," << col;
    }
  }
  QuitAtPrompt(t);
}

TEST(SmallTerminalTest, NoticeSaysWhenTheKeyPromptWaits) {
  ScratchDir dir;
  PtyTerminal t(InSmallTerminal(dir));
  ASSERT_TRUE(WaitForTextAnywhere(t, "It is waiting for a line to be typed:")) << t.Dump();
  t.Send(keys::kCtrlC);
  ASSERT_TRUE(WaitForTextAnywhere(t, "It is waiting for a key.")) << t.Dump();
  EXPECT_EQ(t.Dump().find("for a line"), std::string::npos) << "the line's wait is over";
  t.SendUntilExit(" ");
  ExpectCleanExit(t);
}

// At the end a small terminal shows the rows that end at the cursor's: the
// fatal report low on the screen and its key prompt stay readable, and the
// cursor, where the shell goes on, is below them.
TEST(SmallTerminalTest, AtTheEndTheReportLowOnTheScreenShows) {
  ScratchDir dir;
  e2e::Launch launch = InSmallTerminal(dir);
  launch.argv.push_back((fs::path(dir.path()) / "nowhere/*.*").string());
  PtyTerminal t(launch);
  ASSERT_TRUE(WaitForTextAnywhere(t, "It is waiting for a key.")) << t.Dump();
  t.SendUntilExit(" ");
  ExpectCleanExit(t);
  t.Pump(std::chrono::milliseconds(100));
  const std::string screen = t.Dump();
  const std::size_t report = screen.find("File not found in module KLAMPAKT at address ");
  const std::size_t prompt = screen.find("Hit any key to return to system");
  ASSERT_NE(report, std::string::npos) << screen;
  ASSERT_NE(prompt, std::string::npos) << screen;
  EXPECT_LT(report, prompt);
  EXPECT_EQ(t.Row(t.CursorRow()).find_first_not_of(' '), std::string::npos) << screen;
  EXPECT_NE(t.Row(t.CursorRow() - 1).find("klampakt: there is no folder"), std::string::npos)
      << "the hint on the row below the key prompt: " << screen;
}

}  // namespace
