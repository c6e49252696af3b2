// Two folder runs of the program at once, in one folder and in two, over the
// same archives, one of them with its first pkzip killed mid-rewrite: every
// archive stays valid with the same contents and never grows. The two runs
// share their work files when in one folder, so one may end on a fatal
// error; that is no fault.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/runs/runs_e2e_support.h"

namespace e2e::runs {
namespace {

// The pids of the pkzip processes stopped at a stop point of a run below `dir`.
std::vector<pid_t> StoppedPkzips(const fs::path& dir) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  const std::string below = fs::canonical(dir).string() + "/";
  while (dirent* e = ::readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    const std::string at = "/proc/" + std::to_string(pid);
    std::error_code ec;
    std::string cwd = fs::read_symlink(at + "/cwd", ec).string() + "/";
    if (ec || cwd.rfind(below, 0) != 0) continue;
    std::string stat = ReadHostFile(at + "/stat");
    if (stat.find("(pkzip) T ") == std::string::npos) continue;
    if (ReadHostFile(at + "/environ").find("KLAMPAKT_ARCHIVE_STOP_AT=") == std::string::npos)
      continue;
    found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

// Runs the program to its end, answering a fatal report's key prompt; true
// when it ended. `each` is called while it runs.
template <typename Each>
bool RunToEnd(PtyTerminal& terminal, Each each) {
  auto deadline = std::chrono::steady_clock::now() + kRunPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (terminal.WaitForExit(milliseconds(20)).has_value()) return true;
    if (terminal.Dump().find("Hit any key to return to system") != std::string::npos)
      return terminal.SendUntilExit(" ").has_value();
    each();
  }
  return false;
}

struct Source {
  fs::path folder;
  fs::path archive;
  std::uintmax_t before = 0;
};

TEST(ConcurrentRuns, TwoRunsAtOnceNeverLoseOrGrowAnArchive) {
  for (bool two_folders : {false, true}) {
    SCOPED_TRACE(two_folders ? "two folders" : "one folder");
    ScratchDir dir;
    std::vector<Source> sources;
    for (int i = 0; i < 3; ++i) {
      Source s{dir / ("src" + std::to_string(i)),
               dir / "zips" / ("A" + std::to_string(i) + ".ZIP")};
      WriteHostFile(s.folder / "text.txt", CompressibleText(4000 + 1000 * i, 3 + i));
      WriteHostFile(s.folder / "sub/more.txt", CompressibleText(2000, 7 + i));
      ZipFolder(s.folder, s.archive);
      s.before = fs::file_size(s.archive);
      sources.push_back(s);
    }
    fs::create_directories(dir / "first");
    fs::create_directories(dir / "second");
    const std::vector<std::string> args = {DosPath(dir / "zips") + "\\*.*"};
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("KLAMPAKT_ARCHIVE_STOP_AT=pkzip-writing");
    env.push_back("KLAMPAKT_ARCHIVE_STOP_GO_ON=1");
    auto first = StartProgram(dir / "first", args, env);

    // The first run's first pkzip stops mid-rewrite, holding its archive;
    // the second run goes through meanwhile, and then that pkzip is killed.
    std::vector<pid_t> stopped;
    auto deadline = std::chrono::steady_clock::now() + kRunPatience;
    while ((stopped = StoppedPkzips(dir.path())).empty() &&
           std::chrono::steady_clock::now() < deadline)
      first->Pump(milliseconds(20));
    ASSERT_EQ(stopped.size(), 1u) << first->Dump();
    auto second = StartProgram(dir / (two_folders ? "second" : "first"), args);
    EXPECT_TRUE(RunToEnd(*second, [] {})) << second->Dump();
    ::kill(stopped[0], SIGKILL);
    // The first run's later pkzips stop too, and go on.
    EXPECT_TRUE(RunToEnd(*first, [&] {
      for (pid_t pid : StoppedPkzips(dir.path())) ::kill(pid, SIGCONT);
    })) << first->Dump();

    for (const Source& s : sources) {
      SCOPED_TRACE(s.archive.string());
      ExpectSameContents(s.archive, s.folder);
      EXPECT_LE(fs::file_size(s.archive), s.before);
    }
  }
}

}  // namespace
}  // namespace e2e::runs
