// Runs a built program in a pseudo-terminal (80 x 25 unless told) and reads its screen
// back through libvterm, cell by cell: text as code page 437 bytes, PC
// colours, blink, the cursor. Keys are sent as xterm sends them. Output is
// read only inside the calls below, so the screen stands still between them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using std::chrono::milliseconds;

/// How long a wait holds out unless told otherwise. A hang guard, never a
/// measure: on a loaded two-core machine what takes milliseconds here can
/// take many seconds.
inline constexpr milliseconds kPatience{60000};

struct Launch {
  std::vector<std::string> argv;  ///< argv[0] is the program's path
  std::string cwd;                ///< empty: the test's own
  std::vector<std::string> env;   ///< "NAME=value"; see BaseEnvironment()
  int rows = 25, cols = 80;       ///< the terminal's size
};

/// One screen cell as the terminal shows it.
struct ScreenCell {
  std::uint8_t ch = ' ';  ///< code page 437 ('?' for what it cannot show)
  int fg = -1;            ///< PC colour 0-15; -1: the terminal's default
  int bg = -1;            ///< PC colour 0-7 (8-15 if sent bright); -1: default
  bool blink = false;
};

/// TERM=xterm-256color, LANG=C.UTF-8, PATH and HOME of the test.
std::vector<std::string> BaseEnvironment();
/// Path of a built program: bin/NAME ("klampakt") from KLAMPAKT_BIN_DIR.
std::string BinPath(std::string_view name);
/// Path of a companion: KLAMPAKT_LIBEXEC_DIR/NAME.
std::string LibexecPath(std::string_view name);
/// True when the two settings are the same in every flag and control char.
bool SameTermios(const termios& a, const termios& b);

class PtyTerminal {
 public:
  /// Starts the program on a fresh terminal in the usual cooked settings;
  /// throws std::runtime_error when that fails.
  explicit PtyTerminal(const Launch& launch);
  ~PtyTerminal();  ///< kills the program if it still runs
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  /// Types `bytes` (see keys below).
  void Send(std::string_view bytes);
  /// Resizes the terminal, as a window that is dragged larger or smaller.
  void Resize(int rows, int cols);
  /// Puts `bytes` on the screen as if the program had written them (other
  /// output on the same terminal).
  void InjectOutput(std::string_view bytes);
  /// Reads output for `span`, or until it stops coming.
  void Pump(milliseconds span = milliseconds(50));
  /// The program's output read since the last call, byte for byte.
  std::string TakeOutput() { return std::exchange(output_, {}); }
  /// Reads output until `text` (code page 437) stands at (row, col), or
  /// `timeout`; true when it did.
  bool WaitForText(int row, int col, std::string_view text, milliseconds timeout = kPatience);
  /// Reads output until the cursor stands at (row, col), or `timeout`; true
  /// when it did.
  bool WaitForCursor(int row, int col, milliseconds timeout = kPatience);
  /// Reads output until the program exits; its wait status, or nullopt on
  /// timeout.
  std::optional<int> WaitForExit(milliseconds timeout = kPatience);
  /// Types `bytes` again every half second until the program exits, so that
  /// a key typed while the program still throws keys away is not lost; its
  /// wait status, or nullopt on timeout.
  std::optional<int> SendUntilExit(std::string_view bytes, milliseconds timeout = kPatience);

  ScreenCell Cell(int row, int col) const;  ///< 1-based
  /// `len` characters from (row, col), as code page 437.
  std::string Text(int row, int col, int len) const;
  std::string Row(int row) const { return Text(row, 1, cols_); }
  /// Every row, each without its trailing blanks, joined by '\n'.
  std::string Dump() const;
  int CursorRow() const;  ///< 1-based
  int CursorCol() const;  ///< 1-based
  bool CursorVisible() const { return cursor_visible_; }
  /// VTERM_PROP_CURSORSHAPE: 1 block, 2 underline, 3 bar.
  int CursorShape() const { return cursor_shape_; }

  /// The settings the terminal started with, and what it has now.
  const termios& InitialTermios() const { return initial_; }
  termios CurrentTermios() const;
  pid_t pid() const { return pid_; }

  /// libvterm's termprop callback (public for the C callback table).
  void SetProp(int prop, int value);

 private:
  bool ReadOnce(milliseconds timeout);  // false when nothing came
  // Reads output until `done` holds, or `timeout`; true when it held.
  bool WaitUntil(const std::function<bool()>& done, milliseconds timeout);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // kept open so the settings outlive the program
  int rows_ = 25, cols_ = 80;
  termios initial_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  std::optional<int> status_;
  std::string output_;  // read since the last TakeOutput()
};

/// Where rows 1 to `rows` of `a` and `b` first differ, cell by cell (text,
/// colours, blink), or the cursor's place and visibility; empty when they
/// show the same.
inline std::string FirstDifference(const PtyTerminal& a, const PtyTerminal& b, int rows) {
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const ScreenCell x = a.Cell(row, col), y = b.Cell(row, col);
      if (x.ch != y.ch || x.fg != y.fg || x.bg != y.bg || x.blink != y.blink) {
        return "row " + std::to_string(row) + " col " + std::to_string(col) + "\n" + a.Dump() +
               "\n" + b.Dump();
      }
    }
  }
  if (a.CursorRow() != b.CursorRow() || a.CursorCol() != b.CursorCol() ||
      a.CursorVisible() != b.CursorVisible()) {
    return "the cursor";
  }
  return "";
}

/// Keys as xterm sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlBreak = "\x1c";  // Ctrl+\ .
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kCtrlRight = "\x1b[1;5C";
inline constexpr std::string_view kCtrlLeft = "\x1b[1;5D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kCtrlHome = "\x1b[1;5H";
inline constexpr std::string_view kCtrlEnd = "\x1b[1;5F";
inline constexpr std::string_view kIns = "\x1b[2~";
inline constexpr std::string_view kDel = "\x1b[3~";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF4 = "\x1bOS";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kF6 = "\x1b[17~";
inline constexpr std::string_view kF7 = "\x1b[18~";
inline constexpr std::string_view kF8 = "\x1b[19~";
inline constexpr std::string_view kF9 = "\x1b[20~";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kF11 = "\x1b[23~";
inline constexpr std::string_view kF12 = "\x1b[24~";
/// Alt+letter with metaSendsEscape: ESC and the letter.
inline std::string Alt(char letter) { return std::string("\x1b") + letter; }
}  // namespace keys

}  // namespace e2e
