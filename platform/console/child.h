// A child process whose output the caller reads continuously: on its own
// pseudo-terminal of 80 x 25 (the child's console), or, without a terminal,
// with standard output and error on a pipe and standard input from
// /dev/null. The end is the child's own exit (a grandchild may keep the
// terminal open); its output is drained after it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace console {

struct ChildSpec {
  std::string path;               ///< host path of the program to execute
  std::vector<std::string> argv;  ///< argv[0] included
  std::vector<std::string> env;   ///< "NAME=value" entries, in order
  bool pty = true;                ///< false: a pipe for output, no terminal
};

class Child {
 public:
  /// Starts the child. Returns 0, or the errno of the failed start (fork,
  /// the terminal, or execve in the child), with *out left empty.
  static int Start(const ChildSpec& spec, std::unique_ptr<Child>* out);
  ~Child();  ///< kills and reaps a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  /// Writes input for the child (its terminal); dropped without a terminal
  /// or when the child does not read. Safe from another thread.
  void SendInput(std::string_view bytes);
  /// Reads output until the child has ended and its output is drained:
  /// `on_output` gets every chunk; `on_idle` runs when no output came for
  /// about 16 ms (a chance to draw). Returns the wait status.
  int Run(const std::function<void(std::string_view)>& on_output,
          const std::function<void()>& on_idle);

  pid_t pid() const { return pid_; }

 private:
  Child() = default;
  bool Reap(int* status);  // true once the child has ended; its wait status in *status
  pid_t pid_ = -1;
  int out_fd_ = -1;  // pty master or pipe read end
  int pidfd_ = -1;
  bool pty_ = true;
  bool reaped_ = false;
};

}  // namespace console
