#include "platform/console/host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace console {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool StdioIsTerminal() { return isatty(STDIN_FILENO) == 1 && StdoutIsTerminal(); }

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

std::string CompanionDirectory() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "libexec" / "klampakt").string();
}

void OpenMissingStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, the first one closed.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

namespace {

void IgnoreBrokenPipe(int) {}

}  // namespace

void SurviveBrokenPipes() {
  struct sigaction old {};
  sigaction(SIGPIPE, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  // A handler rather than SIG_IGN: exec resets it, so a command still gets
  // the default action.
  struct sigaction survive {};
  survive.sa_handler = IgnoreBrokenPipe;
  survive.sa_flags = SA_RESTART;
  sigemptyset(&survive.sa_mask);
  sigaction(SIGPIPE, &survive, nullptr);
}

void SoundBell(int tty_fd) {
  // A lost bell is not worth an error.
  [[maybe_unused]] ssize_t n = write(tty_fd, "\a", 1);
}

}  // namespace console
