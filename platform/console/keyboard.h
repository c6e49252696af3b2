// The PC keyboard on a terminal in raw mode: an input thread decodes what the
// terminal sends and appends each key, with its arrival time, to the keyboard
// buffer. While the quit key is armed, F10 posts kQuitRequested instead of
// entering the buffer. While a command runs, raw input bytes go to the
// command instead (F10 included), undecoded.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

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

  /// Sends every raw input byte to `sink` (on the input thread) until
  /// StopForwarding; keys already in the buffer stay there.
  void ForwardTo(std::function<void(std::string_view)> sink);
  /// Returns input to decoding; after it returns the sink is never called.
  void StopForwarding();

 private:
  void Run();
  void Deliver(const Key& key, Clock::time_point at);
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
  std::mutex forward_mu_;  // held while the sink runs
  std::function<void(std::string_view)> forward_;
  KeyDecoder decoder_;
  std::thread thread_;
};

}  // namespace console
