/*
 * Runs a program in a child process and returns its exit status with what it wrote. Both streams
 * go to temporary files, so the child can write freely while the parent only waits; the files are
 * read and unlinked afterwards.
 */
#include "tests/support/programs.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/host_files.h"

namespace klampakt_test {

Outcome RunBinary(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
  char out_name[] = "/tmp/klampakt-out-XXXXXX";
  char err_name[] = "/tmp/klampakt-err-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; _exit ends the child without running the parent's exit
    // handlers or flushing its copied stdio buffers.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(out_fd);
  close(err_fd);
  outcome.out = ReadHostFile(out_name);
  outcome.err = ReadHostFile(err_name);
  unlink(out_name);
  unlink(err_name);
  return outcome;
}

}  // namespace klampakt_test
