#include "platform/archive/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace archive {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// Guarded by Lock().
const std::function<void()>* armed = nullptr;

sigset_t Signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);  // Ctrl+\ on the command's terminal
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void Watch(sigset_t set) {
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  // The lock is never given back: whatever the other threads were about to
  // do next must not happen after the cleanup.
  Lock().lock();
  if (armed) (*armed)();
  ::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace

void HandleInterruptions() {
  sigset_t set = Signals();
  // Threads inherit the mask, so only the watcher ever receives them.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(Watch, set).detach();
}

InterruptionCleanup::InterruptionCleanup(std::function<void()> cleanup)
    : cleanup_(std::move(cleanup)) {
  std::lock_guard<std::mutex> hold(Lock());
  armed = &cleanup_;
}

InterruptionCleanup::~InterruptionCleanup() {
  std::lock_guard<std::mutex> hold(Lock());
  armed = nullptr;
}

void InterruptionCleanup::Atomically(const std::function<void()>& step) {
  std::lock_guard<std::mutex> hold(Lock());
  step();
}

void StopPointForTests(const char* point) {
  static std::atomic<bool> stopped{false};
  static const char* const at = std::getenv("KLAMPAKT_ARCHIVE_STOP_AT");
  if (at == nullptr || std::strcmp(at, point) != 0 || stopped.exchange(true)) return;
  ::raise(SIGSTOP);
  // Long enough for the watcher to act on a signal sent while stopped; a
  // test that only lets it go on says so.
  if (std::getenv("KLAMPAKT_ARCHIVE_STOP_GO_ON") == nullptr) ::sleep(10);
}

}  // namespace archive
