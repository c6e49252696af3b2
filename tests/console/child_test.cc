/*
 * Runs real shell scripts as child processes and checks what comes back: output bytes, wait status
 * and start errors. Apart from the failed starts, the tests share one helper that starts the
 * child, hands it any input and then collects output until the run ends. A pseudo-terminal and
 * plain pipes take the same path but differ in line endings.
 */
#include "platform/console/child.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

namespace console {
namespace {

struct Outcome {
  int start_error = 0;
  std::string output;
  int status = -1;
  std::chrono::milliseconds took{0};
};

Outcome RunShell(const std::string& script, bool pty = true, std::string_view input = {}) {
  Outcome o;
  std::unique_ptr<Child> child;
  ChildSpec spec{"/bin/sh", {"sh", "-c", script}, {"PATH=/usr/bin:/bin"}, pty};
  o.start_error = Child::Start(spec, &child);
  // No child exists after a failed start, so the status stays -1.
  if (o.start_error != 0) return o;
  if (!input.empty()) child->SendInput(input);
  const auto start = std::chrono::steady_clock::now();
  o.status = child->Run([&](std::string_view bytes) { o.output += bytes; }, [] {});
  o.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  return o;
}

TEST(Child, OutputOnAnEightyByTwentyFiveTerminal) {
  const Outcome o = RunShell("stty size; test -t 0 && echo tty; exit 3");
  ASSERT_EQ(o.start_error, 0);
  // stty prints rows before columns, and the terminal turns each \n into \r\n.
  EXPECT_EQ(o.output, "25 80\r\ntty\r\n");
  ASSERT_TRUE(WIFEXITED(o.status));
  EXPECT_EQ(WEXITSTATUS(o.status), 3);
}

TEST(Child, ReadsEverythingAChildWritesWithoutStallingIt) {
  // The kernel buffers far less than 200000 bytes for a terminal, so the child would block if
  // nobody read while it runs.
  const Outcome o = RunShell("head -c 200000 /dev/zero | tr '\\0' x");
  ASSERT_EQ(o.start_error, 0);
  EXPECT_EQ(o.output, std::string(200000, 'x'));
}

TEST(Child, EndsWithTheChildWhileAGrandchildHoldsTheTerminal) {
  // The grandchild outlives any slowness of a loaded machine by far.
  const Outcome o = RunShell("sleep 120 & echo $!");
  ASSERT_EQ(o.start_error, 0);
  const pid_t grandchild = std::atoi(o.output.c_str());
  // A pid of 0 would make the kill below signal this test's whole process group.
  ASSERT_GT(grandchild, 0) << o.output;
  kill(grandchild, SIGKILL);
  EXPECT_EQ(o.output, std::to_string(grandchild) + "\r\n");
  // Half of the sleep's 120 s, so a run that waited for the grandchild would overshoot it.
  EXPECT_LT(o.took.count(), 60000);
}

TEST(Child, KeysReachTheChildUnechoed) {
  // The \r is the Enter key; the terminal turns it into the newline that read waits for.
  const Outcome o = RunShell("read line; echo \"got $line\"", true, "abc\r");
  ASSERT_EQ(o.start_error, 0);
  // Only the child's own answer: typed keys leave no trace on the screen.
  EXPECT_EQ(o.output, "got abc\r\n");
}

TEST(Child, WithoutATerminalOutputComesThroughAPipe) {
  const Outcome o =
      RunShell("echo out; echo err >&2; test -t 0 || echo notty; read x || echo eof", false);
  ASSERT_EQ(o.start_error, 0);
  EXPECT_EQ(o.output, "out\nerr\nnotty\neof\n");
}

TEST(Child, AFailedStartReportsTheErrno) {
  struct Case {
    const char* path;
    int error;
  };
  // /etc/passwd exists but has no execute bit, which gives EACCES even to root.
  for (const Case& c : {Case{"/nonexistent/command", ENOENT}, Case{"/etc/passwd", EACCES}}) {
    for (bool pty : {true, false}) {
      std::unique_ptr<Child> child;
      EXPECT_EQ(Child::Start(ChildSpec{c.path, {c.path}, {}, pty}, &child), c.error) << c.path;
      EXPECT_EQ(child, nullptr);
    }
  }
}

}  // namespace
}  // namespace console
