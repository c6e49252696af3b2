/*
 * Turns a command name into a host path and runs the program found there. A name with a backslash,
 * slash or colon goes through the DOS name resolver; other names are matched against the directory
 * entries of the interpreter's own folder, then of the PATH folders. Both searches accept just
 * regular, executable files and give an empty string when nothing fits. Running spawns the program
 * with the given descriptors as its 0, 1 and 2 and blocks until it ends, while the interpreter
 * ignores the terminal's interrupt keys.
 */
#include "platform/command/programs.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/command/command_line.h"
#include "platform/dos/ascii.h"
#include "platform/dos/dos.h"

extern char** environ;

namespace command {
namespace {

constexpr std::array<std::string_view, 3> kProgramTypes = {".COM", ".EXE", ".BAT"};

// A folder with search permission also passes the X_OK check, hence the regular-file test. stat
// follows links, so a link to a program counts.
bool IsProgramFile(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(host_path.c_str(), X_OK) == 0;
}

// The typed name without a program type: "PKZIP.EXE" and "pkzip" are the
// same program.
std::string Stem(std::string_view name) {
  std::string upper = dos::UpperAscii(name);
  for (std::string_view type : kProgramTypes) {
    // The size test keeps a name that is nothing but a type: ".EXE" stays as it is, while
    // "pkzip.exe" gives "PKZIP".
    if (upper.size() > type.size() && upper.ends_with(type)) {
      return upper.substr(0, upper.size() - type.size());
    }
  }
  return upper;
}

// The first host file in `dir` whose name is `typed`, else `stem` with or
// without a program type, in any letter case; DOS's order of preference.
std::string FindInFolder(const std::string& dir, const std::string& typed,
                         const std::string& stem) {
  std::vector<std::string> wanted = {typed, stem};
  for (std::string_view type : kProgramTypes) wanted.push_back(stem + std::string(type));
  // One slot per wanted name, because directory entries come in no fixed order. For "pkzip" the
  // slots are PKZIP, PKZIP, PKZIP.COM, PKZIP.EXE and PKZIP.BAT, and the first usable slot wins
  // wherever its entry stood. A folder that cannot be opened leaves them all empty.
  std::vector<std::string> found(wanted.size());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string host_name = entry.path().filename().string();
    std::string upper = dos::UpperAscii(host_name);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (upper == wanted[i] && found[i].empty()) found[i] = dir + "/" + host_name;
    }
  }
  for (const std::string& path : found) {
    if (!path.empty() && IsProgramFile(path)) return path;
  }
  return "";
}

std::string FindByDosName(std::string_view name) {
  std::vector<std::string> candidates = {std::string(name)};
  // Types are added only when none was typed: PKZIP is tried bare, then with .COM, .EXE and .BAT,
  // but PKZIP.EXE only as itself.
  if (Stem(name) == dos::UpperAscii(name)) {
    for (std::string_view type : kProgramTypes)
      candidates.push_back(std::string(name) + std::string(type));
  }
  for (const std::string& candidate : candidates) {
    dos::Resolved where;
    if (dos::ResolveName(candidate, dos::Wildcards::kRefuse, &where).ok() && where.exists &&
        IsProgramFile(where.host_path)) {
      return where.host_path;
    }
  }
  return "";
}

}  // namespace

std::string FindProgram(std::string_view name, const std::string& own_dir,
                        std::string_view path_list) {
  if (name.empty()) return "";
  if (name.find_first_of("\\/:") != std::string_view::npos) return FindByDosName(name);
  std::string typed = dos::UpperAscii(name);
  std::string stem = Stem(name);
  std::vector<std::string> folders = {own_dir};
  std::size_t start = 0;
  // For "/bin:/usr" `start` goes 0, 5, 10 and stops past the size of 9. An empty list makes one
  // pass with an empty entry, which is dropped below.
  while (start <= path_list.size()) {
    std::size_t end = path_list.find(':', start);
    if (end == std::string_view::npos) end = path_list.size();
    std::string_view folder = path_list.substr(start, end - start);
    // An empty or relative entry would search the current folder.
    if (folder.starts_with('/')) folders.emplace_back(folder);
    start = end + 1;
  }
  for (const std::string& folder : folders) {
    // OwnDirectory gives an empty string when it cannot read its link.
    if (folder.empty()) continue;
    std::string found = FindInFolder(folder, typed, stem);
    if (!found.empty()) return found;
  }
  return "";
}

std::string OwnDirectory() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

namespace {

// Ctrl+C and Ctrl+\ on the command's terminal reach every process on it. As
// a shell does, the interpreter outlives them and waits for the program, so
// that the command ends only when the program has (it may be cleaning up).
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // An ignored signal stays ignored across exec, so without this set the program would be deaf
    // to Ctrl+C as well.
    sigemptyset(&for_program_);
    for (int i = 0; i < 2; ++i) {
      sigaction(kSignals[i], &ignore, &old_[i]);
      // The program gets them as the interpreter had them.
      if (old_[i].sa_handler != SIG_IGN) sigaddset(&for_program_, kSignals[i]);
    }
  }
  ~InterruptsIgnored() {
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

  const sigset_t& for_program() const { return for_program_; }

 private:
  static constexpr int kSignals[2] = {SIGINT, SIGQUIT};
  struct sigaction old_[2]{};
  sigset_t for_program_;
};

}  // namespace

int RunProgram(const std::string& host_path, const std::vector<std::string>& args,
               const Streams& streams) {
  // Has to exist before the spawn and until the wait is over; its destructor then restores the old
  // handling on every return path.
  InterruptsIgnored interrupts;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigdefault(&attributes, &interrupts.for_program());
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int targets[] = {0, 1, 2};
  const int sources[] = {streams.in, streams.out, streams.err};
  for (int i = 0; i < 3; ++i) {
    // The copies made by dup2 lose the close-on-exec flag, so the program keeps 0, 1 and 2 but not
    // the redirection descriptors they came from.
    if (sources[i] != targets[i])
      posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(host_path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, host_path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, and no child is left to wait for.
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program killed by a signal has no exit code; SIGINT, number 2, gives 130.
  return 128 + WTERMSIG(status);
}

}  // namespace command
