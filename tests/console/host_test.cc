#include "platform/console/host.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace console {
namespace {

// Started with standard output closed, the program's next file would take
// its number, and a fatal report written to standard output would land in it.
TEST(Host, AClosedStandardStreamIsNotTakenByTheNextFile) {
  const pid_t pid = fork();
  if (pid == 0) {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    OpenMissingStandardStreams();
    const int file = open("/proc/self/status", O_RDONLY);
    const bool stdout_writable = write(STDOUT_FILENO, "x", 1) == 1;  // /dev/null
    _exit(file > STDERR_FILENO && stdout_writable ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace console
