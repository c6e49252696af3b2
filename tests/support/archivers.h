// Shared by the archiver tests: the built programs, fixture makers and the
// comparison of a rezipped archive with its original.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace klampakt_test {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

/// Runs a shell command in the current directory; its exit status.
inline int Sh(const std::string& command) {
  int r = std::system(command.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : 128;
}

inline std::string Tool(const char* name) { return Env("KLAMPAKT_LIBEXEC_DIR") + "/" + name; }

/// Runs a companion with the blank-separated words of `args` as its
/// arguments, untouched by the shell, as the interpreter passes them.
inline int RunTool(const char* name, const std::string& args) {
  std::string line = Tool(name);
  std::istringstream words(args);
  for (std::string w; words >> w;) line += " '" + w + "'";
  return Sh(line + " >/dev/null 2>&1");
}
inline int Pkunzip(const std::string& args) { return RunTool("pkunzip", args); }
inline int Pkzip(const std::string& args) { return RunTool("pkzip", args); }

/// Runs a companion until it stops itself at `point`, sends `sig` (and SIGCONT
/// unless `sig` is SIGKILL) and returns the wait status; -1 when it never stopped.
inline int InterruptAt(const char* tool, std::vector<std::string> args, const char* point,
                       int sig) {
  std::string path = Tool(tool);
  pid_t child = fork();
  if (child == 0) {
    setenv("KLAMPAKT_ARCHIVE_STOP_AT", point, 1);
    std::vector<char*> argv{path.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (!WIFSTOPPED(status)) return -1;
  kill(child, sig);
  if (sig != SIGKILL) kill(child, SIGCONT);
  waitpid(child, &status, 0);
  return status;
}

/// Makes one of the fixtures of fixtures.py.
inline void MakeFixture(const std::string& kind, const std::string& out) {
  Sh("python3 " + Env("KLAMPAKT_SOURCE_DIR") + "/tests/archive/fixtures.py " + kind + " " + out);
}

/// compare.py's verdict on a rezipped archive (0: as it should be); it
/// prints what differs.
inline int Compare(const std::string& before, const std::string& after,
                   const std::string& flags = "") {
  return Sh("python3 " + Env("KLAMPAKT_SOURCE_DIR") + "/tests/archive/compare.py " + before + " " +
            after + " " + flags);
}

inline long long FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace klampakt_test
