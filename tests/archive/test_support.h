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

/// Starts a companion with `args` and waits until it stops itself at `point`
/// (with `go_on`, it goes on at once when continued, waiting for no
/// signal). Its pid; -1, with its wait status in `status`, when it ended
/// without stopping there.
/// `tool` may also be the path of a wrapper that execs a companion.
inline pid_t StartUntilStopped(const std::string& tool, std::vector<std::string> args,
                               const char* point, int* status, bool go_on = false) {
  std::string path = tool.find('/') == std::string::npos ? Tool(tool.c_str()) : tool;
  pid_t child = fork();
  if (child == 0) {
    setenv("KLAMPAKT_ARCHIVE_STOP_AT", point, 1);
    if (go_on) setenv("KLAMPAKT_ARCHIVE_STOP_GO_ON", "1", 1);
    std::vector<char*> argv{path.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  waitpid(child, status, WUNTRACED);
  return WIFSTOPPED(*status) ? child : -1;
}

/// Ends a stopped companion: sends `sig` (0 for none) and SIGCONT unless
/// `sig` is SIGKILL; its wait status.
inline int Resume(pid_t child, int sig) {
  if (sig != 0) kill(child, sig);
  if (sig != SIGKILL) kill(child, SIGCONT);
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

/// Runs a companion until it stops itself at `point`, sends `sig` (and SIGCONT unless
/// `sig` is SIGKILL) and returns the wait status; -1 when it never stopped.
inline int InterruptAt(const char* tool, std::vector<std::string> args, const char* point,
                       int sig) {
  int status = 0;
  pid_t child = StartUntilStopped(tool, std::move(args), point, &status);
  return child < 0 ? -1 : Resume(child, sig);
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
