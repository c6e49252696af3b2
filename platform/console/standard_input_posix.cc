#include "platform/console/standard_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace console {
namespace {

volatile sig_atomic_t g_interrupt = 0;

void OnInterrupt(int sig) { g_interrupt = sig; }

termios g_saved{};

void RestoreAndRaise(int sig) {
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  raise(sig);  // the disposition reset on entry: the default action now
}

// Installs `handler` for `signals` until it goes out of scope.
class SignalScope {
 public:
  SignalScope(std::initializer_list<int> signals, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    for (int sig : signals) {
      struct sigaction old {};
      sigaction(sig, nullptr, &old);
      if (old.sa_handler == SIG_IGN) continue;  // nohup's choice stays
      sigaction(sig, &action, nullptr);
      saved_[count_++] = {sig, old};
    }
  }
  ~SignalScope() {
    while (count_ > 0) {
      --count_;
      sigaction(saved_[count_].sig, &saved_[count_].old, nullptr);
    }
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  struct Saved {
    int sig;
    struct sigaction old;
  };
  Saved saved_[8];
  int count_ = 0;
};

}  // namespace

InputLineEnd ReadStandardInputLine(std::string* line) {
  line->clear();
  g_interrupt = 0;
  // No SA_RESTART: the signal ends the read() it interrupts.
  SignalScope scope({SIGINT, SIGQUIT}, OnInterrupt, 0);
  for (;;) {
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (g_interrupt != 0)
      return g_interrupt == SIGINT ? InputLineEnd::kCtrlC : InputLineEnd::kCtrlBreak;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line->empty() ? InputLineEnd::kEndOfInput : InputLineEnd::kEnter;
    if (c == '\n') return InputLineEnd::kEnter;
    *line += c;
  }
}

void WaitForKeyOnStandardInput() {
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
  // SA_RESETHAND is unsigned, the sign bit of the int field: the cast keeps the bits.
  SignalScope scope({SIGTERM, SIGHUP, SIGINT, SIGQUIT}, RestoreAndRaise,
                    static_cast<int>(SA_RESETHAND));
  termios raw = g_saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  tcflush(STDIN_FILENO, TCIFLUSH);
  char c;
  while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
  // The rest of a key that sends several bytes (a function key) goes too,
  // not to whatever reads the terminal after the program.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  tcflush(STDIN_FILENO, TCIFLUSH);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

}  // namespace console
