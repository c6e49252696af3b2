/*
 * Moves keys from the terminal to waiting callers through one input thread. That thread polls the
 * terminal, a stop pipe and the wake pipe, runs what it reads through the decoder, and offers each
 * key to the running command's handler before buffering it. The buffer and the wait flags are
 * shared under `mu_`, and changes to them that can end a wait notify `cv_`. The handler has a lock
 * of its own, so it runs without blocking callers that use the buffer.
 */
#include "platform/console/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console/events.h"

namespace console {
namespace {

constexpr std::size_t kReadSize = 4096;

}  // namespace

Keyboard::Keyboard(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
  thread_ = std::thread([this] { Run(); });
}

Keyboard::~Keyboard() {
  if (stop_pipe_[1] >= 0) {
    const char byte = 0;
    (void)!write(stop_pipe_[1], &byte, 1);
  }
  // Join before closing: the thread still polls the pipe's read end until it returns.
  thread_.join();
  for (int fd : stop_pipe_) {
    if (fd >= 0) close(fd);
  }
}

void Keyboard::Run() {
  std::vector<Key> keys;
  for (;;) {
    pollfd fds[3] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // Only held bytes need a time limit, 50 ms here; otherwise -1 sleeps until a descriptor is
    // ready, so `n == 0` below means a sequence stayed unfinished.
    const int timeout =
        decoder_.Pending() ? static_cast<int>(KeyDecoder::kEscapeTimeout.count()) : -1;
    const int n = poll(fds, 3, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return InputEnded();
    if (fds[1].revents != 0) return;
    if (fds[2].revents & POLLIN) AskRedraw();
    const auto now = Clock::now();
    keys.clear();
    if (n == 0) {
      decoder_.Timeout(&keys);
    } else if (fds[0].revents != 0 && !ReadKeys(&keys)) {
      return InputEnded();
    }
    for (const Key& key : keys) {
      if (!Interrupt(key)) Deliver(key, now);
    }
  }
}

bool Keyboard::ReadKeys(std::vector<Key>* keys) {
  char buf[kReadSize];
  const ssize_t got = read(fd_, buf, sizeof buf);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;
  decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(got)), keys);
  return true;
}

void Keyboard::AskRedraw() {
  char buf[kReadSize];
  // Relies on a non-blocking descriptor, as Session opens it: the read that finds the pipe empty
  // must fail, not block. Several resizes collapse into one redraw.
  while (read(wake_fd_, buf, sizeof buf) > 0) {
  }
  std::lock_guard lock(mu_);
  redraw_ = true;
  cv_.notify_all();
}

bool Keyboard::Interrupt(const Key& key) {
  if (key.code != KeyCode::kCtrlC && key.code != KeyCode::kCtrlBreak) return false;
  // Held through the call, so EndCommand waits for a running handler; a handler that itself called
  // EndCommand would deadlock.
  std::lock_guard lock(interrupt_mu_);
  if (!interrupt_) return false;
  interrupt_(key.code == KeyCode::kCtrlC ? "\x03" : "\x1c");
  return true;
}

void Keyboard::Deliver(const Key& key, Clock::time_point at) {
  std::lock_guard lock(mu_);
  if (armed_ && !command_ && key.IsPlainF10()) {
    PostEvent(kQuitRequested);
  } else {
    buffer_.push_back({key, at});
  }
  cv_.notify_all();
}

// The terminal hung up: a wait for a key must not last for ever.
void Keyboard::InputEnded() {
  std::lock_guard lock(mu_);
  gone_ = true;
  cv_.notify_all();
}

void Keyboard::ArmQuitKey() {
  std::lock_guard lock(mu_);
  armed_ = true;
}

bool Keyboard::HasKeyAfter(Clock::time_point after) const {
  for (const TimedKey& k : buffer_) {
    if (k.at >= after) return true;
  }
  return false;
}

// A key wins over a quit request, then a redraw, then the hang-up, so keys already buffered are
// still reported after the input ends. A redraw is handed to one waiter only.
Keyboard::Wake Keyboard::WaitForKey(Clock::time_point deadline, Clock::time_point after) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (HasKeyAfter(after)) return Wake::kKey;
    if (PendingEvents() & kQuitRequested) return Wake::kQuit;
    if (redraw_) {
      redraw_ = false;
      return Wake::kRedraw;
    }
    if (gone_) return Wake::kGone;
    if (deadline == Clock::time_point::max()) {
      cv_.wait(lock);
    } else if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      return HasKeyAfter(after) ? Wake::kKey : Wake::kTimeout;
    }
  }
}

// May be older than the `after` passed to WaitForKey, which skips early keys but leaves them
// queued.
std::optional<TimedKey> Keyboard::PeekKey() {
  std::lock_guard lock(mu_);
  if (buffer_.empty()) return std::nullopt;
  return buffer_.front();
}

std::optional<TimedKey> Keyboard::TakeKey() {
  std::lock_guard lock(mu_);
  if (buffer_.empty()) return std::nullopt;
  TimedKey key = buffer_.front();
  buffer_.pop_front();
  return key;
}

void Keyboard::Flush() {
  std::lock_guard lock(mu_);
  buffer_.clear();
}

bool Keyboard::KeyArrivedAfter(Clock::time_point t) {
  std::lock_guard lock(mu_);
  return HasKeyAfter(t);
}

void Keyboard::BeginCommand(std::function<void(std::string_view)> interrupt) {
  {
    std::lock_guard lock(mu_);
    command_ = true;
  }
  std::lock_guard lock(interrupt_mu_);
  interrupt_ = std::move(interrupt);
}

void Keyboard::EndCommand() {
  {
    std::lock_guard lock(interrupt_mu_);
    interrupt_ = nullptr;
  }
  std::lock_guard lock(mu_);
  command_ = false;
}

}  // namespace console
