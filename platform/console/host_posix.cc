#include "platform/console/host.h"

#include <unistd.h>

extern char** environ;

namespace console {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool StdioIsTerminal() { return isatty(STDIN_FILENO) == 1 && StdoutIsTerminal(); }

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

void SoundBell(int tty_fd) {
  // A lost bell is not worth an error.
  [[maybe_unused]] ssize_t n = write(tty_fd, "\a", 1);
}

}  // namespace console
