/*
 * Runs the console probe in a pseudo-terminal and checks screen, cursor and terminal modes from
 * outside the process. The tests there wait for the probe's first frame before they send keys or
 * signals. The probe reports an ordinary key on row 5 after handling it, so that line doubles as
 * the sign that the key has taken effect. The last test takes the controlling terminal away and
 * reads the probe's answer from a pipe.
 */
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/console/child.h"
#include "platform/console/keys.h"
#include "tests/e2e/harness/pty_terminal.h"

namespace {

using e2e::PtyTerminal;

// Only the word armed changes what the probe does; plain stands for any other.
e2e::Launch Probe(const char* mode = "plain") {
  return {{CONSOLE_PROBE, mode}, "", e2e::BaseEnvironment()};
}

e2e::Launch TrueColorProbe() {
  e2e::Launch launch = Probe();
  launch.env.push_back("COLORTERM=truecolor");
  return launch;
}

// Starts the probe and waits for its first frame.
void Started(PtyTerminal& t) { ASSERT_TRUE(t.WaitForText(3, 1, "Blink")); }

TEST(Session, DrawsTheDisplayInBothColourModes) {
  for (const e2e::Launch& launch : {Probe(), TrueColorProbe()}) {
    SCOPED_TRACE(launch.env.back());
    PtyTerminal t(launch);
    Started(t);
    t.Pump();
    EXPECT_EQ(t.Text(1, 1, 6), "Hello ");
    const e2e::ScreenCell hello = t.Cell(1, 1);
    // The probe wrote attribute 0x1E: the low digit 14 is the foreground, the high digit 1 the
    // background. Both colour modes must come out as these same numbers.
    EXPECT_EQ(hello.fg, 14);
    EXPECT_EQ(hello.bg, 1);
    EXPECT_FALSE(hello.blink);
    EXPECT_EQ(t.Cell(2, 1).ch, 0x01);
    EXPECT_EQ(t.Cell(2, 2).ch, 0xDB);
    EXPECT_EQ(t.Cell(2, 2).fg, 4);
    EXPECT_TRUE(t.Cell(3, 1).blink);
    EXPECT_EQ(t.Cell(3, 1).fg, 15);
    EXPECT_EQ(t.Cell(25, 80).fg, 7);
    EXPECT_EQ(t.Cell(25, 80).bg, 0);
  }
}

TEST(Session, CursorMarkFollowsTheDisplay) {
  PtyTerminal t(Probe());
  Started(t);
  t.Pump();
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_EQ(t.CursorShape(), 2);  // underline
  EXPECT_EQ(t.CursorRow(), 18);
  EXPECT_EQ(t.CursorCol(), 10);
  t.Send("i");
  ASSERT_TRUE(t.WaitForText(5, 1, "key 0 ch 105"));
  EXPECT_EQ(t.CursorShape(), 1);  // block
  t.Send("h");
  ASSERT_TRUE(t.WaitForText(5, 1, "key 0 ch 104"));
  EXPECT_FALSE(t.CursorVisible());
}

TEST(Session, KeysArriveDecodedAndF10IsTheQuitKeyOnlyWhenArmed) {
  {
    PtyTerminal t(Probe());
    Started(t);
    t.Send(e2e::keys::kF10);
    EXPECT_TRUE(
        t.WaitForText(5, 1, "key " + std::to_string(int(console::KeyCode::kF10)) + " ch 0 mods 0"));
    t.Send(e2e::keys::kCtrlLeft);
    EXPECT_TRUE(t.WaitForText(
        5, 1, "key " + std::to_string(int(console::KeyCode::kLeft)) + " ch 0 mods 4"));
    t.Send("\xc3\xa9");  // é
    // The two UTF-8 bytes make one key, 0x82 in code page 437, which is 130.
    EXPECT_TRUE(t.WaitForText(5, 1, "key 0 ch 130 "));
    t.Send(e2e::keys::Alt('f'));
    EXPECT_TRUE(t.WaitForText(5, 1, "key 0 ch 102 mods 2"));
  }
  PtyTerminal t(Probe("armed"));
  Started(t);
  // The probe arms the key before it draws its first frame, so by now F10 must quit. It then
  // finishes at row 21, which is checked below.
  t.Send(e2e::keys::kF10);
  const auto status = t.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_TRUE(e2e::SameTermios(t.InitialTermios(), t.CurrentTermios()));
  EXPECT_EQ(t.CursorRow(), 21);
}

TEST(Session, NormalEndLeavesTheScreenAndShowsTheCursorAtThePrintPosition) {
  PtyTerminal t(Probe());
  Started(t);
  t.Send("h");  // the mark hidden, as at program end
  ASSERT_TRUE(t.WaitForText(5, 1, "key 0 ch 104"));
  // The modes must differ while the probe runs, or the equality after its end would prove nothing.
  EXPECT_FALSE(e2e::SameTermios(t.InitialTermios(), t.CurrentTermios()));
  t.Send("q");
  const auto status = t.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(e2e::SameTermios(t.InitialTermios(), t.CurrentTermios()));
  EXPECT_EQ(t.Text(1, 1, 5), "Hello");
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_EQ(t.CursorShape(), 1);  // the terminal's default again
  EXPECT_EQ(t.CursorRow(), 20);
  EXPECT_EQ(t.CursorCol(), 5);
}

TEST(Session, EveryOtherWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    const char* key;  // typed, or nullptr to send `signal`
    int signal;
  };
  // The signal is the one the process must die of; 0 means a plain exit. An uncaught exception
  // ends in std::abort, hence SIGABRT.
  const Case cases[] = {
      {"crash", "s", SIGSEGV},
      {"uncaught exception", "x", SIGABRT},
      {"exit without finish", "e", 0},
      {"SIGTERM", nullptr, SIGTERM},
      {"SIGHUP", nullptr, SIGHUP},
      {"SIGINT", nullptr, SIGINT},
      // Less common ones that end a process all the same.
      {"SIGUSR1", nullptr, SIGUSR1},
      {"SIGALRM", nullptr, SIGALRM},
      {"SIGXCPU", nullptr, SIGXCPU},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerminal t(Probe());
    Started(t);
    // With the cursor hidden first, seeing it at the end shows that the way out restored it.
    t.Send("h");
    ASSERT_TRUE(t.WaitForText(5, 1, "key 0 ch 104"));
    if (c.key != nullptr) {
      t.Send(c.key);
    } else {
      kill(t.pid(), c.signal);
    }
    const auto status = t.WaitForExit();
    ASSERT_TRUE(status);
    if (c.signal != 0) {
      // Restoring the terminal must not turn a death by signal into an ordinary exit status.
      ASSERT_TRUE(WIFSIGNALED(*status));
      EXPECT_EQ(WTERMSIG(*status), c.signal);
    } else {
      EXPECT_TRUE(WIFEXITED(*status));
    }
    EXPECT_TRUE(e2e::SameTermios(t.InitialTermios(), t.CurrentTermios()));
    EXPECT_TRUE(t.CursorVisible());
  }
}

TEST(Session, ResizeRepaintsEverything) {
  PtyTerminal t(Probe());
  Started(t);
  // Scribble over the terminal behind the program's back, then resize.
  t.Pump();
  t.InjectOutput("\x1b[1;1HXXXXX");
  EXPECT_EQ(t.Text(1, 1, 5), "XXXXX");
  // Neither the size nor the display has changed, so drawing only differences would leave the
  // XXXXX standing.
  kill(t.pid(), SIGWINCH);
  EXPECT_TRUE(t.WaitForText(1, 1, "Hello"));
}

TEST(Session, NoControllingTerminalIsHeadless) {
  // With -w, setsid stays until the probe has ended, so the run lasts long enough to collect its
  // output.
  std::unique_ptr<console::Child> child;
  // setsid leaves the probe without a controlling terminal; output on a pipe.
  ASSERT_EQ(console::Child::Start({"/usr/bin/setsid", {"setsid", "-w", CONSOLE_PROBE}, {}, false},
                                  &child),
            0);
  std::string output;
  child->Run([&](std::string_view bytes) { output += bytes; }, [] {});
  EXPECT_EQ(output, "headless\n");
}

}  // namespace
