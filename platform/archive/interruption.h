// SIGINT, SIGQUIT, SIGTERM and SIGHUP end the archivers only after they have undone
// what would otherwise be left half done: a partly written file, or work
// files that a failed rewrite should have cleared. The signals are taken by
// a watcher thread, so the cleanup runs as ordinary code and can be kept
// from running in the middle of a commit (a rename) by a lock.
#pragma once

#include <functional>

namespace archive {

/// Routes the four signals to the watcher. Call first in main, before any
/// other thread starts, so that no other thread ever takes them.
void HandleInterruptions();

/// While it lives, an interruption runs `cleanup` and then ends the program
/// by the same signal, with the default action. One at a time.
class InterruptionCleanup {
 public:
  explicit InterruptionCleanup(std::function<void()> cleanup);
  ~InterruptionCleanup();
  InterruptionCleanup(const InterruptionCleanup&) = delete;
  InterruptionCleanup& operator=(const InterruptionCleanup&) = delete;

  /// Runs `step` so that an interruption sees the state from before it or
  /// after it, never from in between.
  static void Atomically(const std::function<void()>& step);

 private:
  std::function<void()> cleanup_;
};

/// Test seam: when KLAMPAKT_ARCHIVE_STOP_AT names `point`, the process stops
/// itself (SIGSTOP) there once and, when continued, waits a while for the
/// interruption a test sends meanwhile (not when KLAMPAKT_ARCHIVE_STOP_GO_ON
/// is set: then it goes on at once). Does nothing otherwise. Points:
/// pkunzip-writing (an entry partly written), pkzip-started, pkzip-writing,
/// pkzip-synced (new archive complete), pkzip-renamed (before -m deletes).
void StopPointForTests(const char* point);

}  // namespace archive
