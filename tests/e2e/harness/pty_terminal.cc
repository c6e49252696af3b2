/*
 * Starts a program on a new pseudo-terminal and plays the terminal's part for it. Bytes read from
 * the master side go into libvterm, which keeps the screen, and into output_, which keeps the raw
 * stream; libvterm's answers to queries go back through the master. Reading happens only in
 * ReadOnce, which the waiting methods call in short turns while they test their condition. The
 * cell and cursor getters then read libvterm's state without fetching new output.
 */
#include "tests/e2e/harness/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/console/cp437.h"
#include "platform/console/renderer.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// ANSI and PC palettes order their colours differently, so indexed colours go through AnsiColor:
// SGR 93 is index 11, which gives 8 + 6 = 14. Indexes from 16 up give -1, the same value as the
// default colour.
int PcColor(const VTermColor& c, bool is_default) {
  if (is_default) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    const int idx = c.indexed.idx;
    if (idx < 8) return console::AnsiColor(idx);
    if (idx < 16) return 8 + console::AnsiColor(idx - 8);
    return -1;
  }
  // An RGB colour must equal one of the sixteen VGA colours exactly; there is no nearest match.
  for (int i = 0; i < 16; ++i) {
    const console::Rgb vga = console::VgaRgb(i);
    if (c.rgb.red == vga.r && c.rgb.green == vga.g && c.rgb.blue == vga.b) return i;
  }
  return -1;
}

int OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* term = static_cast<PtyTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) term->SetProp(prop, val->boolean);
  if (prop == VTERM_PROP_CURSORSHAPE) term->SetProp(prop, val->number);
  return 1;  // libvterm drops the property otherwise
}

// A write may take only part of the bytes, so the rest is sent in further rounds. An error other
// than EINTR ends the loop without a report to the caller.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OnOutput(const char* s, std::size_t len, void* user) {
  // Answers to the program's queries (cursor position, device attributes).
  WriteAll(*static_cast<int*>(user), std::string_view(s, len));
}

VTermScreenCallbacks MakeCallbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = OnSetTermProp;
  return callbacks;
}
// libvterm keeps a pointer to this table, so it has to outlive every terminal.
const VTermScreenCallbacks kCallbacks = MakeCallbacks();

// A variable that is set but empty counts as set and does not get the fallback.
std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

}  // namespace

std::vector<std::string> BaseEnvironment() {
  return {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=" + Env("PATH", "/usr/bin:/bin"),
          "HOME=" + Env("HOME", "/")};
}

std::string BinPath(std::string_view name) {
  return Env("KLAMPAKT_BIN_DIR", "bin") + "/" + std::string(name);
}

std::string LibexecPath(std::string_view name) {
  return Env("KLAMPAKT_LIBEXEC_DIR", "libexec/klampakt") + "/" + std::string(name);
}

// Compared field by field, since a memcmp of the whole struct would also take in padding bytes.
bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

PtyTerminal::PtyTerminal(const Launch& launch) {
  if (launch.argv.empty()) throw std::runtime_error("PtyTerminal: empty argv");
  winsize size{};
  rows_ = launch.rows;
  cols_ = launch.cols;
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  // Keeps these descriptors out of the started program. The copies dup2 makes on 0, 1 and 2 do not
  // inherit the flag and survive execve.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave_, &initial_);

  // The arrays are built before fork, so the child need not allocate memory. They point into the
  // strings of launch, which must stay unchanged until execve.
  std::vector<char*> argv, envp;
  for (const std::string& s : launch.argv) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  for (const std::string& s : launch.env) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Only a session leader without a controlling terminal can take one with TIOCSCTTY. The
    // terminal's signals, such as SIGINT for Ctrl+C and SIGWINCH, depend on it.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    // _exit skips the exit handlers and stdio buffers copied from the test process. A failed chdir
    // shows up as exit code 126, a failed execve as 127.
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Set before the reset, so that properties the reset announces already reach SetProp. libvterm
  // keeps this pointer and &master_, which stay valid because the object cannot be copied.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_, OnOutput, &master_);
}

PtyTerminal::~PtyTerminal() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (vt_ != nullptr) vterm_free(vt_);
  close(master_);
  close(slave_);
}

void PtyTerminal::SetProp(int prop, int value) {
  if (prop == VTERM_PROP_CURSORVISIBLE) cursor_visible_ = value != 0;
  if (prop == VTERM_PROP_CURSORSHAPE) cursor_shape_ = value;
}

void PtyTerminal::Send(std::string_view bytes) { WriteAll(master_, bytes); }

void PtyTerminal::Resize(int rows, int cols) {
  Pump(milliseconds(0));  // what was drawn for the old size lands on it
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

// These bytes bypass output_, so TakeOutput does not return them.
void PtyTerminal::InjectOutput(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

// Does at most one read. False covers a timeout as well as an error.
bool PtyTerminal::ReadOnce(milliseconds timeout) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buf[16384];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

void PtyTerminal::Pump(milliseconds span) {
  const auto deadline = Clock::now() + span;
  while (Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (!ReadOnce(left)) return;
  }
}

// The condition is tested before the deadline, so output from the last read still counts.
bool PtyTerminal::WaitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    ReadOnce(std::min(milliseconds(20), std::chrono::duration_cast<milliseconds>(deadline - now)));
  }
}

// Text stops at the right edge, so a text that would run past it can never match and the wait
// lasts until the timeout.
bool PtyTerminal::WaitForText(int row, int col, std::string_view text, milliseconds timeout) {
  return WaitUntil([&] { return Text(row, col, static_cast<int>(text.size())) == text; }, timeout);
}

bool PtyTerminal::WaitForCursor(int row, int col, milliseconds timeout) {
  return WaitUntil([&] { return CursorRow() == row && CursorCol() == col; }, timeout);
}

std::optional<int> PtyTerminal::SendUntilExit(std::string_view bytes, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Send(bytes);
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // Near the deadline the remaining time replaces the half second; if it is already negative,
    // WaitForExit still checks once.
    if (std::optional<int> status = WaitForExit(std::min(milliseconds(500), left))) return status;
    if (Clock::now() >= deadline) return std::nullopt;
  }
}

// Output is read while waiting because a program blocked on a full terminal buffer could not exit.
// The status is stored, so later calls return it without another waitpid.
std::optional<int> PtyTerminal::WaitForExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    ReadOnce(milliseconds(10));
  }
  // The program may have written just before it ended; this brings the screen and output_ up to
  // date.
  while (ReadOnce(milliseconds(0))) {
  }
  return status_;
}

ScreenCell PtyTerminal::Cell(int row, int col) const {
  VTermScreenCell vc{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &vc);
  ScreenCell cell;
  // A cell never written has 0 here and keeps the blank from ScreenCell.
  if (vc.chars[0] != 0) cell.ch = console::UnicodeToCp437(vc.chars[0]).value_or('?');
  cell.fg = PcColor(vc.fg, VTERM_COLOR_IS_DEFAULT_FG(&vc.fg));
  cell.bg = PcColor(vc.bg, VTERM_COLOR_IS_DEFAULT_BG(&vc.bg));
  cell.blink = vc.attrs.blink != 0;
  return cell;
}

std::string PtyTerminal::Text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c <= cols_; ++c)
    out.push_back(static_cast<char>(Cell(row, c).ch));
  return out;
}

std::string PtyTerminal::Dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string line = Row(row);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    if (row < rows_) out += '\n';
  }
  return out;
}

int PtyTerminal::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtyTerminal::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

termios PtyTerminal::CurrentTermios() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace e2e
