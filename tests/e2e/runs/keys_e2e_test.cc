// Keys at every point of a run, through the real interpreter held at chosen
// commands: what is typed while a command runs waits in the keyboard buffer
// (F10 then an ordinary key), and F10 typed while the program's own steps
// run ends it at the next step boundary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/runs/runs_e2e_support.h"

namespace e2e::runs {
namespace {

using klampakt_test::WriteScript;

const std::string kPrompt = "Path for ZIP files [c:\\download\\]? ";

// An interpreter that numbers the commands it is given (1 the emptying, 2
// the creation, 3 the listing, then two per archive and a creation), says
// "started.N" when command N begins, waits while "hold.N" exists, and then
// runs the bundled interpreter. `instead` is shell run in place of the
// listing command when given.
class HeldInterpreter {
 public:
  explicit HeldInterpreter(const fs::path& dir, const std::string& instead = "") : dir_(dir) {
    const std::string d = Quote(dir_);
    WriteScript(
        dir_ / "held.sh",
        "n=$(( $(cat " + d +
            "/count 2>/dev/null || echo 0) + 1 ))\n"
            "echo $n > " +
            d +
            "/count\n"
            "echo \"$2\" > " +
            d +
            "/started.$n\n"
            "while [ -e " +
            d + "/hold.$n ]; do sleep 0.02; done\n" +
            (instead.empty() ? "" : "case \"$2\" in dir*) " + instead + "; exit 0;; esac\n") +
            "exec " + Quote(LibexecPath("command")) + " \"$@\"\n");
  }
  std::vector<std::string> Environment() const {
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("COMSPEC=" + DosPath(dir_ / "held.sh"));
    return env;
  }
  void Hold(int n) const { WriteHostFile(dir_ / ("hold." + std::to_string(n)), ""); }
  void Release(int n) const { fs::remove(dir_ / ("hold." + std::to_string(n))); }
  /// Waits until command `n` has begun; the program is then inside it.
  bool AwaitStart(PtyTerminal& terminal, int n) const {
    const auto deadline = std::chrono::steady_clock::now() + kRunPatience;
    while (!fs::exists(dir_ / ("started." + std::to_string(n)))) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      terminal.Pump(milliseconds(20));
    }
    return true;
  }

 private:
  fs::path dir_;
};

// Types `keys`, and lets the program's keyboard take them in before the
// test goes on.
void Type(PtyTerminal& terminal, std::string_view keys) {
  terminal.Send(keys);
  terminal.Pump(milliseconds(300));
}

std::optional<int> AwaitExit(PtyTerminal& terminal) { return terminal.WaitForExit(kRunPatience); }

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "run/zips"); }
  fs::path Run() const { return dir_ / "run"; }
  ScratchDir dir_;
};

// Typed during the start-up's creation command, before the prompt exists:
// taken at the prompt as if typed there; the F10 among them waited as an
// ordinary key, which the line editor passes over and which ends nothing.
TEST_F(KeysTest, KeysTypedAheadOfThePromptAreTakenThere) {
  HeldInterpreter held(fs::path(dir_.path()));
  held.Hold(2);
  auto terminal = StartProgram(Run(), {}, held.Environment());
  ASSERT_TRUE(held.AwaitStart(*terminal, 2));
  Type(*terminal, std::string("ab") + std::string(keys::kF10) + "c");
  held.Release(2);
  ASSERT_TRUE(terminal->WaitForText(18, 10, kPrompt + "abc")) << terminal->Dump();
  EXPECT_EQ(terminal->CursorCol(), 48);
  terminal->Pump(milliseconds(300));
  EXPECT_FALSE(terminal->WaitForExit(milliseconds(0)).has_value()) << "no quit request was left";
  // The quit key now, with a rejected answer: the program ends as soon as
  // the answer is entered, before "Redo from start".
  Type(*terminal, keys::kF10);
  terminal->Send(",x");
  terminal->Send(keys::kEnter);
  ASSERT_TRUE(AwaitExit(*terminal).has_value()) << terminal->Dump();
  EXPECT_EQ(terminal->Dump().find("Redo from start"), std::string::npos) << terminal->Dump();
  EXPECT_EQ(terminal->CursorRow(), 19);
  EXPECT_FALSE(fs::exists(dir_ / "started.3")) << "nothing was listed";
}

// F10 while the unzip command runs is an ordinary key: the archive goes on
// to its outcome and pause. F10 in the pause, after the commands, ends the
// program before the results line.
TEST_F(KeysTest, QuitKeyDuringACommandIsAKeyAndAfterItEndsTheRun) {
  WriteHostFile(dir_ / "text/a.txt", CompressibleText(3000, 5));
  ZipFolder(dir_ / "text", Run() / "zips/A.ZIP");
  const std::uintmax_t before = fs::file_size(Run() / "zips/A.ZIP");
  HeldInterpreter held(fs::path(dir_.path()));
  held.Hold(4);
  auto terminal = StartProgram(Run(), {"ZIPS\\*.*"}, held.Environment());
  ASSERT_TRUE(held.AwaitStart(*terminal, 4)) << terminal->Dump();
  Type(*terminal, keys::kF10);
  held.Release(4);
  ASSERT_TRUE(WaitForRowWith(*terminal, 20, "SAVINGS:")) << terminal->Dump();
  EXPECT_TRUE(fs::exists(dir_ / "started.5")) << "the rezip ran";
  // The line can show a moment before the pause begins: type until the end.
  ASSERT_TRUE(terminal->SendUntilExit(keys::kF10, kRunPatience).has_value());
  EXPECT_LT(fs::file_size(Run() / "zips/A.ZIP"), before);
  EXPECT_FALSE(fs::exists(Run() / "COMPARE.TXT")) << "ended before the results line";
  EXPECT_FALSE(fs::exists(dir_ / "started.6"));
}

// F10 while the archive list is built ends the program there: the name
// scratch file stays for the next run, and no archive is touched.
TEST_F(KeysTest, QuitKeyWhileTheListIsBuiltLeavesTheNameScratchFile) {
  // Many names, and many more lines that are not names, so that building
  // the list lasts a while.
  HeldInterpreter held(fs::path(dir_.path()),
                       "awk 'BEGIN { for (i = 0; i < 300000; i++) printf \" junk line\\r\\n\"; "
                       "for (i = 0; i < 16000; i++) printf \"N%07d ZIP\\r\\n\", i }' > names.tmp");
  auto terminal = StartProgram(Run(), {"ZIPS\\*.*"}, held.Environment());
  const auto deadline = std::chrono::steady_clock::now() + kRunPatience;
  while (!fs::exists(Run() / "names.srt") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  terminal->Send(keys::kF10);
  std::optional<int> status = AwaitExit(*terminal);
  ASSERT_TRUE(status.has_value()) << terminal->Dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(fs::exists(Run() / "names.srt"));
  EXPECT_TRUE(fs::exists(Run() / "names.tmp"));
  EXPECT_NE(terminal->Row(17).find("PROCESSING FILENAMES"), std::string::npos) << terminal->Dump();
  EXPECT_FALSE(fs::exists(dir_ / "started.4")) << "no archive was unzipped";
}

// A key that ends the first pause stays in the keyboard buffer; it was
// there before the second pause began, so that one lasts its two seconds.
TEST_F(KeysTest, AKeyLeftInTheBufferDoesNotEndTheNextPause) {
  WriteHostFile(dir_ / "one/a.txt", CompressibleText(2000, 3));
  WriteHostFile(dir_ / "two/b.txt", CompressibleText(2000, 7));
  ZipFolder(dir_ / "one", Run() / "zips/A.ZIP");
  ZipFolder(dir_ / "two", Run() / "zips/B.ZIP");
  HeldInterpreter held(fs::path(dir_.path()));
  held.Hold(8);  // B's rezip: no key may be typed after it
  auto terminal = StartProgram(Run(), {"ZIPS\\*.*"}, held.Environment());
  ASSERT_TRUE(WaitForRowWith(*terminal, 20, "SAVINGS:")) << terminal->Dump();
  const auto deadline = std::chrono::steady_clock::now() + kRunPatience;
  while (terminal->Row(13).find("PROCESSING 2 OF 2") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << terminal->Dump();
    terminal->Send("x");
    terminal->Pump(milliseconds(50));
  }
  ASSERT_TRUE(held.AwaitStart(*terminal, 8));
  terminal->Pump(milliseconds(300));
  held.Release(8);
  ASSERT_TRUE(WaitForRowWith(*terminal, 20, "SAVINGS:")) << terminal->Dump();
  const auto paused = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForRowWith(*terminal, 18, "Creating Report...")) << terminal->Dump();
  // 36 ticks are 1.98 s; a loaded machine only makes it longer.
  EXPECT_GE(std::chrono::steady_clock::now() - paused, milliseconds(1500));
  ASSERT_TRUE(AwaitExit(*terminal).has_value());
}

}  // namespace
}  // namespace e2e::runs
