// The PC keyboard on a terminal in raw mode: an input thread decodes what the
// terminal sends and appends each key, with its arrival time, to the keyboard
// buffer. While the quit key is armed, F10 posts kQuitRequested instead of
// entering the buffer. While a command runs, Ctrl+C and Ctrl+Break go to the
// command (they interrupt it) and every other key, F10 included, waits in the
// buffer as an ordinary key: the commands never read the keyboard.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/console/keys.h"

namespace console {

class Keyboard {
 public:
  /// What woke a wait. kGone: the terminal's input has ended (it hung up),
  /// so no key will ever come.
  enum class Wake { kKey, kQuit, kRedraw, kTimeout, kGone };

  /// Reads `fd` (not owned) on its own thread; `wake_fd` (not owned, may be
  /// -1) is a pipe whose bytes ask waiters to redraw (a resize).
  Keyboard(int fd, int wake_fd);
  ~Keyboard();  ///< stops the input thread
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  /// From here on F10 posts kQuitRequested and never enters the buffer.
  void ArmQuitKey();
  /// Waits until a key that arrived at or after `after` is in the buffer, a
  /// quit request is pending, a redraw is asked for, the terminal is gone,
  /// or `deadline` passes. Takes nothing from the buffer.
  Wake WaitForKey(Clock::time_point deadline, Clock::time_point after = Clock::time_point::min());
  /// The oldest key in the buffer, left there.
  std::optional<TimedKey> PeekKey();
  /// The oldest key in the buffer, taken out.
  std::optional<TimedKey> TakeKey();
  /// Empties the buffer.
  void Flush();
  /// True when a key in the buffer arrived at or after `t`.
  bool KeyArrivedAfter(Clock::time_point t);

  /// A command runs until EndCommand: Ctrl+C and Ctrl+Break go to
  /// `interrupt` (on the input thread) as the bytes a terminal sends for
  /// them, "\x03" and "\x1c"; every other key enters the buffer, F10 as an
  /// ordinary key that leaves no quit request.
  void BeginCommand(std::function<void(std::string_view)> interrupt);
  /// The command has ended; after it returns `interrupt` is never called.
  void EndCommand();

 private:
  void Run();
  bool ReadKeys(std::vector<Key>* keys);  // false when the terminal's input has ended
  void AskRedraw();                       // empties the wake pipe and tells the waiters
  void Deliver(const Key& key, Clock::time_point at);
  bool Interrupt(const Key& key);  // true when a running command took it
  void InputEnded();
  bool HasKeyAfter(Clock::time_point after) const;  // REQUIRES: mu_ held

  int fd_, wake_fd_;
  int stop_pipe_[2] = {-1, -1};
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<TimedKey> buffer_;
  bool armed_ = false;
  bool redraw_ = false;
  bool gone_ = false;
  bool command_ = false;     // a command runs: F10 is an ordinary key
  std::mutex interrupt_mu_;  // held while `interrupt_` runs
  std::function<void(std::string_view)> interrupt_;
  KeyDecoder decoder_;
  std::thread thread_;
};

}  // namespace console
