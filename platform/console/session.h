// The program's console on the controlling terminal (/dev/tty; standard
// output may be redirected): raw mode, the renderer, the keyboard, the frame
// ticker, and the terminal given back on every way out. Each change to the
// terminal pushes its undo; signals and crashes get an async-signal-safe
// emergency restore, then the signal is raised again. One at a time.
#pragma once

#include <termios.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/console/renderer.h"
#include "platform/console/text_display.h"

namespace console {

class Session {
 public:
  /// Takes over the controlling terminal and draws `display` (which must
  /// outlive the session) from now on; nullptr when there is no terminal,
  /// or when TERM is unset, empty or "dumb": such a terminal cannot be
  /// drawn on.
  static std::unique_ptr<Session> Open(const TextDisplay& display);
  ~Session();  ///< Finish() at the cursor mark's place, if not done yet
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Draws the cells that changed (all of them after a resize), then the
  /// cursor mark; clears kFrameDue.
  void Draw();
  /// Waits as Keyboard::WaitForKey does, redrawing after a resize meanwhile.
  Keyboard::Wake WaitForKey(Clock::time_point deadline,
                            Clock::time_point after = Clock::time_point::min());
  /// Whether the program waits for the user (a line or a key), which a
  /// terminal too small for the display says in its notice. Set by whoever
  /// begins and ends such a wait, across all the keys of a line, so that
  /// the notice changes only when what it says does; shown from the next
  /// Draw().
  void SetWaiting(bool waiting) { waiting_ = waiting; }
  /// Draws (as far as the terminal holds the display), then gives the
  /// terminal back with its cursor shown at (row, col), then writes the
  /// notes held for standard error. Safe to call more than once.
  void Finish(int row, int col);

  Keyboard& keyboard() { return *keyboard_; }
  int tty_fd() const { return fd_; }

 private:
  Session(const TextDisplay& display, int fd, const termios& saved);
  void Write(std::string_view bytes);
  void TakeTerminalSize();
  void TakeResize();  // a resize signalled since the last look: repaint all at the new size

  const TextDisplay& display_;
  int fd_;
  Renderer renderer_;
  std::unique_ptr<Keyboard> keyboard_;
  std::vector<std::function<void()>> undo_;  // run last to first
  int end_row_ = 1, end_col_ = 1;
  bool waiting_ = false;  // for the user
  std::thread ticker_;
  std::mutex ticker_mu_;
  std::condition_variable ticker_cv_;
  bool stop_ticker_ = false;
};

/// Writes `line` to standard error as one line after the program's name: at
/// once when no session holds the terminal, else when it has been given
/// back, so that it lands below the last screen instead of across it.
void NoteOnStandardError(std::string_view line);

}  // namespace console
