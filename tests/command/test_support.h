// A scratch folder made current for one test, and running the built
// interpreter in it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace command_test {

namespace fs = std::filesystem;

/// A fresh folder below the current one, current while the object lives.
/// Not in /tmp: a long name there gets a short alias numbered among its
/// neighbours, and tests running side by side would renumber each other's.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string templ = (fs::current_path() / "tXXXXXX").string();
    path_ = mkdtemp(templ.data());
    old_ = fs::current_path();
    fs::current_path(path_);
  }
  ~ScopedTempDir() {
    fs::current_path(old_);
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  fs::path old_;
};

inline void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// An executable shell script at `path`.
inline void WriteScript(const fs::path& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs `program` with `args` in the current folder and the environment
/// `env`; collects its exit status and both streams.
inline Outcome RunBinary(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  char out_name[] = "/tmp/klampakt-out-XXXXXX";
  char err_name[] = "/tmp/klampakt-err-XXXXXX";
  int out_fd = mkstemp(out_name);
  int err_fd = mkstemp(err_name);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  Outcome outcome;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(out_fd);
  close(err_fd);
  outcome.out = ReadFile(out_name);
  outcome.err = ReadFile(err_name);
  unlink(out_name);
  unlink(err_name);
  return outcome;
}

}  // namespace command_test
