// The archivers make room for the descriptors they hold before their first
// thread starts: the soft limit goes up within the hard one, never down, and
// no descriptor already open is touched on the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/zip/host_file.h"

namespace klampakt_test {
namespace {

// Runs `body` in a child, whose limits it may change; its exit status.
template <typename Body>
int InChild(Body body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(Descriptors, RoomIsMadeWithinTheHardLimitAndNothingOpenIsTouched) {
  struct Case {
    rlim_t soft, hard, asked, soft_after;
  } cases[] = {
      {64, 300, 1000, 300},  // raised as far as the hard limit lets
      {64, 300, 200, 200},   // raised as far as asked
      {250, 300, 100, 250},  // never lowered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.soft << "/" << c.hard << " asked " << c.asked);
    EXPECT_EQ(InChild([&c] {
                struct rlimit lim = {c.soft, c.hard};
                if (setrlimit(RLIMIT_NOFILE, &lim) != 0) return 1;
                // A file open where the room asked ends stays that file.
                int top = static_cast<int>(std::min(c.soft, c.asked) - 1);
                int file = open("/dev/null", O_RDONLY);
                if (file < 0 || dup2(file, top) != top) return 2;
                struct stat before, after;
                fstat(top, &before);
                archive::ReserveDescriptors(c.asked);
                if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur != c.soft_after) return 3;
                if (fstat(top, &after) != 0 || after.st_ino != before.st_ino) return 4;
                // The whole new range can be used.
                int last = static_cast<int>(c.soft_after - 1);
                return dup2(file, last) == last ? 0 : 5;
              }),
              0);
  }
}

}  // namespace
}  // namespace klampakt_test
