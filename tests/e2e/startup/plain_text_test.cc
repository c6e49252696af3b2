// Without a terminal to draw on (none at all, or TERM unset, empty or
// "dumb") the program writes what its screen shows as plain text on
// standard output: through a pipe and on a pseudo-terminal, exactly.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/driver/title_picture.h"
#include "tests/e2e/harness/pty_terminal.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtyTerminal;
namespace keys = e2e::keys;
using klampakt_test::ReadHostFile;
using klampakt_test::ScratchDir;
using klampakt_test::WriteHostFile;

const std::string kPrompt = "         Path for ZIP files [c:\\download\\]? ";

// The title as its rows were drawn: the frame's last side row is drawn
// twice, since the bottom bar scrolls one of them away.
std::vector<std::string> TitleLines() {
  const console::TextDisplay title = klampakt_test::TitleAfterStartUp();
  std::vector<std::string> lines;
  for (int row : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11}) {
    std::string line;
    for (int col = 1; col <= 80; ++col) line += static_cast<char>(title.at(row, col).ch);
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  }
  return lines;
}

// A directory run over an empty folder, with an earlier run's line of an
// archive that grew in the results log: nothing in it depends on timing.
std::vector<std::string> RunLines(const std::string& typed) {
  std::vector<std::string> lines = TitleLines();
  lines.insert(lines.end(), {kPrompt + typed, std::string(29, ' ') + "PROCESSING FILENAMES",
                             "         Creating Report...", "         Total Bytes Saved: -4900"});
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void PrepareRun(const ScratchDir& dir) {
  fs::create_directories(dir / "run/empty");
  WriteHostFile(dir / "run/COMPARE.TXT", "OLD.ZIP, 100 , 5000 \r\n");
}

// The environment's TERM setting, as a shell prefix and as entries.
struct TermCase {
  const char* name;
  const char* shell;  // before the command
  const char* entry;  // nullptr: unset
};
const TermCase kTermCases[] = {
    {"unset", "env -u TERM", nullptr},
    {"empty", "env TERM=", "TERM="},
    {"dumb", "env TERM=dumb", "TERM=dumb"},
};

std::string Utf8BlocksAsCp437(std::string text) {
  for (std::size_t at; (at = text.find("\u2588")) != std::string::npos;)
    text.replace(at, 3, "\xDB");
  return text;
}

TEST(PlainTextTest, ThroughAPipe) {
  std::vector<TermCase> cases(std::begin(kTermCases), std::end(kTermCases));
  // No terminal at all: a drawing TERM changes nothing.
  cases.push_back({"no terminal", "env TERM=xterm-256color", nullptr});
  for (const TermCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    PrepareRun(dir);
    WriteHostFile(dir / "in.txt", "empty\n");
    const std::string command = "cd " + (dir / "run").string() + " && " + c.shell + " setsid -w " +
                                e2e::BinPath("klampakt") +
                                " < ../in.txt > ../out.txt 2> ../err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The answer is not echoed: the prompt's line ends where the screen
    // moves on.
    EXPECT_EQ(Utf8BlocksAsCp437(ReadHostFile(dir / "out.txt")), Joined(RunLines("")));
    EXPECT_EQ(ReadHostFile(dir / "err.txt"), "");
    EXPECT_FALSE(fs::exists(dir / "run/COMPARE.TXT"));
  }
}

// The screen of a terminal that shows plain text, without its empty rows.
std::vector<std::string> Lines(const PtyTerminal& t) {
  std::vector<std::string> lines;
  for (int row = 1; row <= 25; ++row) {
    std::string text = t.Row(row);
    lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::unique_ptr<PtyTerminal> StartPlain(const ScratchDir& dir, const TermCase& c,
                                        std::vector<std::string> args = {}) {
  e2e::Launch launch;
  launch.argv = {e2e::BinPath("klampakt")};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.cwd = (dir / "run").string();
  launch.env = e2e::BaseEnvironment();
  std::erase_if(launch.env, [](const std::string& e) { return e.starts_with("TERM="); });
  if (c.entry != nullptr) launch.env.push_back(c.entry);
  return std::make_unique<PtyTerminal>(launch);
}

bool WaitForLine(PtyTerminal& t, std::size_t index, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + e2e::kPatience;
  for (;;) {
    const std::vector<std::string> lines = Lines(t);
    if (lines.size() > index && lines[index] == text) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    t.Pump(std::chrono::milliseconds(20));
  }
}

void ExpectCleanExit(PtyTerminal& t) {
  std::optional<int> status = t.WaitForExit();
  ASSERT_TRUE(status.has_value()) << t.Dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(e2e::SameTermios(t.InitialTermios(), t.CurrentTermios()));
}

// The terminal echoes the answer and its Enter; the program adds no echo
// and no line end of its own after it.
TEST(PlainTextTest, OnATerminal) {
  for (const TermCase& c : kTermCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    PrepareRun(dir);
    auto t = StartPlain(dir, c);
    ASSERT_TRUE(WaitForLine(*t, 12, kPrompt.substr(0, kPrompt.size() - 1))) << t->Dump();
    EXPECT_EQ(t->CursorRow(), 13);
    EXPECT_EQ(t->CursorCol(), static_cast<int>(kPrompt.size()) + 1);
    t->Send("empty\r");
    ExpectCleanExit(*t);
    EXPECT_EQ(Lines(*t), RunLines("empty"));
  }
}

// A fatal report is written once, then the key prompt, whose key is read
// without echo; Ctrl+C at the prompt is *Break*, then the key prompt.
TEST(PlainTextTest, FatalReportBreakAndTheKeyPromptOnADumbTerminal) {
  const TermCase& dumb = kTermCases[2];
  {
    ScratchDir dir;
    fs::create_directories(dir / "run/empty");
    auto t = StartPlain(dir, dumb, {"EMPTY\\*.*"});
    ASSERT_TRUE(WaitForLine(*t, 16, "Hit any key to return to system")) << t->Dump();
    const std::vector<std::string> lines = Lines(*t);
    EXPECT_EQ(lines[13], "         Creating Report...");
    EXPECT_TRUE(lines[14].starts_with("File not found in module KLAMPAKT at address "))
        << t->Dump();
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(t->Dump().find("File not found"), t->Dump().rfind("File not found")) << "once";
    t->SendUntilExit("q");
    ExpectCleanExit(*t);
    // The hint after the report is the one line more.
    const std::vector<std::string> after = Lines(*t);
    ASSERT_EQ(after.size(), 18u) << "the key was not echoed\n" << t->Dump();
    EXPECT_EQ(after[17], "klampakt: EMPTY\\ holds no .ZIP archive (subfolders are not entered)");
  }
  {
    ScratchDir dir;
    fs::create_directories(dir / "run");
    auto t = StartPlain(dir, dumb);
    ASSERT_TRUE(WaitForLine(*t, 12, kPrompt.substr(0, kPrompt.size() - 1))) << t->Dump();
    t->Send("ab");
    // Echoed before Ctrl+C, which would flush an echo still under way.
    ASSERT_TRUE(WaitForLine(*t, 12, kPrompt + "ab")) << t->Dump();
    t->Send(keys::kCtrlC);
    ASSERT_TRUE(WaitForLine(*t, 13, "Hit any key to return to system")) << t->Dump();
    EXPECT_EQ(Lines(*t)[12], kPrompt + "ab^C*Break*");
    t->SendUntilExit(keys::kF10);
    ExpectCleanExit(*t);
    EXPECT_FALSE(fs::exists(dir / "run/names.tmp")) << "nothing was listed";
  }
}

}  // namespace
