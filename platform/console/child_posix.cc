#include "platform/console/child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace console {
namespace {

constexpr int kIdleMs = 16;

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the child after fork: only async-signal-safe calls. The start error goes
// back through `report`, which exec closes on success.
[[noreturn]] void Exec(const char* path, char* const* argv, char* const* envp, int in, int out,
                       bool new_session, int report) {
  // Our handlers must not run in the child before exec (they would restore
  // the program's terminal); what the user chose to ignore stays ignored.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int err = 0;
  if (new_session && (setsid() < 0 || ioctl(out, TIOCSCTTY, 0) < 0)) err = errno;
  if (err == 0 && (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)) err = errno;
  if (err == 0) {
    execve(path, argv, envp);
    err = errno;
  }
  (void)!write(report, &err, sizeof err);
  _exit(127);
}

// Ours (`read_end`: the terminal's master side or the pipe's read end) and
// the child's: where it writes, and where it reads.
struct Ends {
  int read_end = -1;
  int write_end = -1;
  int in = -1;
};

int OpenTerminal(Ends* ends) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&ends->read_end, &ends->write_end, nullptr, nullptr, &size) != 0) return errno;
  // Keys typed while a command runs reach it, as on the PC, but are not
  // echoed: a command that does not read them must not find "^C" or an
  // F10's escape sequence printed over the screen. Ctrl+C still interrupts.
  termios modes;
  if (tcgetattr(ends->write_end, &modes) == 0) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL);
    tcsetattr(ends->write_end, TCSANOW, &modes);
  }
  ends->in = ends->write_end;
  return 0;
}

int OpenPipe(Ends* ends) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  ends->read_end = fds[0];
  ends->write_end = fds[1];
  ends->in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (ends->in >= 0) return 0;
  const int err = errno;
  CloseFd(&ends->read_end);
  CloseFd(&ends->write_end);
  return err;
}

// What the child reports through `report`: 0 when exec succeeded (and closed
// it), else exec's errno, with the child reaped.
int ExecError(int report, pid_t pid) {
  int child_err = 0;
  ssize_t n;
  do {
    n = read(report, &child_err, sizeof child_err);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof child_err)) return 0;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return child_err;
}

// Forks and executes the child on its ends, which are closed here after.
// Returns 0 with *pid, or the errno of the failed start.
int Spawn(const ChildSpec& spec, Ends* ends, pid_t* pid) {
  std::vector<char*> argv = CStrings(spec.argv);
  std::vector<char*> envp = CStrings(spec.env);
  int report[2] = {-1, -1};
  int err = pipe2(report, O_CLOEXEC) == 0 ? 0 : errno;
  if (err == 0) {
    *pid = fork();
    if (*pid == 0)
      Exec(spec.path.c_str(), argv.data(), envp.data(), ends->in, ends->write_end, spec.pty,
           report[1]);
    if (*pid < 0) err = errno;
    CloseFd(&report[1]);
  }
  if (ends->in != ends->write_end) CloseFd(&ends->in);
  CloseFd(&ends->write_end);
  if (*pid > 0) err = ExecError(report[0], *pid);
  CloseFd(&report[0]);
  return err;
}

// Reads what is there now; false once no more can ever come.
bool Drain(int fd, const std::function<void(std::string_view)>& on_output) {
  char buf[16384];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      on_output(std::string_view(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

}  // namespace

int Child::Start(const ChildSpec& spec, std::unique_ptr<Child>* out) {
  out->reset();
  Ends ends;
  int err = spec.pty ? OpenTerminal(&ends) : OpenPipe(&ends);
  if (err != 0) return err;
  fcntl(ends.read_end, F_SETFD, FD_CLOEXEC);
  fcntl(ends.write_end, F_SETFD, FD_CLOEXEC);
  fcntl(ends.read_end, F_SETFL, fcntl(ends.read_end, F_GETFL) | O_NONBLOCK);

  pid_t pid = -1;
  err = Spawn(spec, &ends, &pid);
  if (err != 0) {
    CloseFd(&ends.read_end);
    return err;
  }
  auto child = std::unique_ptr<Child>(new Child());
  child->pid_ = pid;
  child->out_fd_ = ends.read_end;
  child->pty_ = spec.pty;
  // Without pidfd_open (old kernels) Run polls waitpid instead.
  child->pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  *out = std::move(child);
  return 0;
}

Child::~Child() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  CloseFd(&pidfd_);
  CloseFd(&out_fd_);
}

void Child::SendInput(std::string_view bytes) {
  if (!pty_ || out_fd_ < 0) return;
  while (!bytes.empty()) {
    const ssize_t n = write(out_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a child that does not read loses its keys
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

int Child::Run(const std::function<void(std::string_view)>& on_output,
               const std::function<void()>& on_idle) {
  bool readable = true;  // until EOF, or EIO when no one holds the terminal
  int status = 0;
  for (;;) {
    pollfd fds[2] = {{readable ? out_fd_ : -1, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    const int n = poll(fds, 2, kIdleMs);
    if (n < 0 && errno != EINTR) break;
    if (n == 0) on_idle();
    if (readable && fds[0].revents != 0) readable = Drain(out_fd_, on_output);
    // The child's exit is the end, not the terminal's: a grandchild can
    // hold the terminal open long after.
    if ((pidfd_ < 0 || fds[1].revents != 0) && Reap(&status)) break;
  }
  if (readable) Drain(out_fd_, on_output);
  return status;
}

bool Child::Reap(int* status) {
  if (waitpid(pid_, status, pidfd_ < 0 ? WNOHANG : 0) != pid_) return false;
  reaped_ = true;
  return true;
}

}  // namespace console
