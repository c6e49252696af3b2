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

}  // namespace

int Child::Start(const ChildSpec& spec, std::unique_ptr<Child>* out) {
  out->reset();
  std::vector<char*> argv = CStrings(spec.argv);
  std::vector<char*> envp = CStrings(spec.env);

  int read_end = -1, in = -1, write_end = -1;
  if (spec.pty) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&read_end, &write_end, nullptr, nullptr, &size) != 0) return errno;
    // Keys typed while a command runs reach it, as on the PC, but are not
    // echoed: a command that does not read them must not find "^C" or an
    // F10's escape sequence printed over the screen. Ctrl+C still interrupts.
    termios modes;
    if (tcgetattr(write_end, &modes) == 0) {
      modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL);
      tcsetattr(write_end, TCSANOW, &modes);
    }
    in = write_end;
  } else {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    read_end = fds[0];
    write_end = fds[1];
    in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      const int err = errno;
      CloseFd(&read_end);
      CloseFd(&write_end);
      return err;
    }
  }
  fcntl(read_end, F_SETFD, FD_CLOEXEC);
  fcntl(write_end, F_SETFD, FD_CLOEXEC);
  fcntl(read_end, F_SETFL, fcntl(read_end, F_GETFL) | O_NONBLOCK);

  int report[2] = {-1, -1};
  int err = pipe2(report, O_CLOEXEC) == 0 ? 0 : errno;
  pid_t pid = -1;
  if (err == 0) {
    pid = fork();
    if (pid == 0)
      Exec(spec.path.c_str(), argv.data(), envp.data(), in, write_end, spec.pty, report[1]);
    if (pid < 0) err = errno;
    CloseFd(&report[1]);
  }
  if (in != write_end) CloseFd(&in);
  CloseFd(&write_end);
  if (pid > 0) {
    int child_err = 0;
    ssize_t n;
    do {
      n = read(report[0], &child_err, sizeof child_err);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof child_err)) {
      err = child_err;
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  CloseFd(&report[0]);
  if (err != 0) {
    CloseFd(&read_end);
    return err;
  }
  auto child = std::unique_ptr<Child>(new Child());
  child->pid_ = pid;
  child->out_fd_ = read_end;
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
  char buf[16384];
  bool readable = true;  // until EOF, or EIO when no one holds the terminal
  // Reads what is there now; false once no more can ever come.
  auto drain = [&] {
    for (;;) {
      const ssize_t n = read(out_fd_, buf, sizeof buf);
      if (n > 0) {
        on_output(std::string_view(buf, static_cast<std::size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      return false;
    }
  };
  int status = 0;
  for (;;) {
    pollfd fds[2] = {{readable ? out_fd_ : -1, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    const int n = poll(fds, 2, kIdleMs);
    if (n < 0 && errno != EINTR) break;
    if (n == 0) on_idle();
    if (readable && fds[0].revents != 0) readable = drain();
    // The child's exit is the end, not the terminal's: a grandchild can
    // hold the terminal open long after.
    if (pidfd_ < 0 || fds[1].revents != 0) {
      const pid_t got = waitpid(pid_, &status, pidfd_ < 0 ? WNOHANG : 0);
      if (got == pid_) {
        reaped_ = true;
        break;
      }
    }
  }
  if (readable) drain();
  return status;
}

}  // namespace console
