#include "platform/console/session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/events.h"

namespace console {
namespace {

// What the emergency restore needs, set up before the terminal is touched
// and read only with async-signal-safe calls.
int g_tty = -1;
termios g_saved{};
std::atomic<bool> g_raw{false};
char g_end[64];
std::size_t g_end_len = 0;
int g_wake[2] = {-1, -1};
std::atomic<bool> g_resized{false};

// Every signal whose default action ends the process: any of them, from a
// crash or from kill, must not leave the terminal raw.
constexpr int kFatalSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGSEGV, SIGBUS,  SIGFPE,
                                 SIGILL,    SIGABRT, SIGTRAP, SIGSYS,  SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};

void EmergencyRestore() {
  if (!g_raw.exchange(false)) return;
  (void)!write(g_tty, g_end, g_end_len);
  tcsetattr(g_tty, TCSANOW, &g_saved);
}

// The disposition resets on entry (SA_RESETHAND), so raising the signal
// again ends the process the way it would have ended without us.
void OnFatalSignal(int sig) {
  const int saved_errno = errno;
  EmergencyRestore();
  raise(sig);
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  g_resized.store(true);
  PostEvent(kFrameDue);
  const char byte = 0;
  (void)!write(g_wake[1], &byte, 1);
  errno = saved_errno;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;  // a terminal that hung up takes nothing more
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool g_open = false;
std::vector<std::string> g_notes;  // held while a session has the terminal

void WriteNote(const std::string& line) {
  WriteAll(STDERR_FILENO, std::string(program_invocation_short_name) + ": " + line + "\n");
}

// A terminal that names no type, or the one without cursor motion, gets no
// escape sequences at all: the runtime writes the screen out as text.
bool TerminalTypeDraws() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace

void NoteOnStandardError(std::string_view line) {
  if (g_open) {
    g_notes.emplace_back(line);
  } else {
    WriteNote(std::string(line));
  }
}

std::unique_ptr<Session> Session::Open(const TextDisplay& display) {
  if (g_open) return nullptr;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!TerminalTypeDraws()) {
    close(fd);
    return nullptr;
  }
  termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<Session>(new Session(display, fd, saved));
}

Session::Session(const TextDisplay& display, int fd, const termios& saved)
    : display_(display),
      fd_(fd),
      renderer_(ColorModeFor(std::getenv("COLORTERM"), std::getenv("NO_COLOR"))) {
  g_open = true;
  undo_.push_back([this] {
    close(fd_);
    g_open = false;
  });

  // The emergency restore first, so that every later change is covered.
  g_tty = fd;
  g_saved = saved;
  const std::string end = Renderer::EmergencyEnd();
  std::memcpy(g_end, end.data(), end.size());
  g_end_len = end.size();
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  undo_.push_back([] {
    for (int& pipe_end : g_wake) {
      if (pipe_end >= 0) close(pipe_end);
      pipe_end = -1;
    }
  });
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  // glibc's flag constants are unsigned and SA_RESETHAND is the sign bit of
  // the int field: the cast keeps the bits.
  fatal.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  sigemptyset(&fatal.sa_mask);
  for (int sig : kFatalSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &fatal, nullptr);
    undo_.push_back([sig, old] { sigaction(sig, &old, nullptr); });
  }
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  struct sigaction old_resize {};
  sigaction(SIGWINCH, &resize, &old_resize);
  undo_.push_back([old_resize] { sigaction(SIGWINCH, &old_resize, nullptr); });
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(EmergencyRestore);
    at_exit_registered = true;
  }

  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw.store(true);
  tcsetattr(fd, TCSANOW, &raw);
  undo_.push_back([this, saved] {
    g_raw.store(false);
    tcsetattr(fd_, TCSANOW, &saved);
  });

  TakeTerminalSize();
  Write(Renderer::Begin());
  undo_.push_back([this] { Write(Renderer::End(end_row_, end_col_)); });

  keyboard_ = std::make_unique<Keyboard>(fd, g_wake[0]);
  undo_.push_back([this] { keyboard_.reset(); });

  ticker_ = std::thread([this] {
    std::unique_lock lock(ticker_mu_);
    while (!ticker_cv_.wait_for(lock, std::chrono::milliseconds(16),
                                [this] { return stop_ticker_; })) {
      PostEvent(kFrameDue);
    }
  });
  undo_.push_back([this] {
    {
      std::lock_guard lock(ticker_mu_);
      stop_ticker_ = true;
    }
    ticker_cv_.notify_all();
    ticker_.join();
  });
}

Session::~Session() { Finish(display_.cursor_row, display_.cursor_col); }

void Session::Write(std::string_view bytes) { WriteAll(fd_, bytes); }

void Session::TakeTerminalSize() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0) size = winsize{};
  renderer_.Resize(size.ws_row, size.ws_col);
}

void Session::TakeResize() {
  if (!g_resized.exchange(false)) return;
  renderer_.Invalidate();
  TakeTerminalSize();
}

void Session::Draw() {
  ClearEvent(kFrameDue);
  TakeResize();
  const std::string frame = renderer_.Frame(display_, waiting_);
  if (!frame.empty()) Write(frame);
}

Keyboard::Wake Session::WaitForKey(Clock::time_point deadline, Clock::time_point after) {
  for (;;) {
    const Keyboard::Wake wake = keyboard_->WaitForKey(deadline, after);
    if (wake != Keyboard::Wake::kRedraw) return wake;
    Draw();
  }
}

void Session::Finish(int row, int col) {
  if (undo_.empty()) return;
  TakeResize();
  Write(renderer_.FinalFrame(display_));
  end_row_ = renderer_.TerminalRow(row);
  end_col_ = col;
  while (!undo_.empty()) {
    auto undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
  for (const std::string& note : g_notes) WriteNote(note);
  g_notes.clear();
}

}  // namespace console
