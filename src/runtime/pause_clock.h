// The clock a pause is measured and waited on, as a seam: the program runs on
// the steady clock and really waits; a unit test installs a clock of its own
// that passes a pause at once and keeps count of it. The end-to-end tests run
// the program itself, on the real one.
#pragma once

#include "platform/console/keys.h"

namespace klampakt {

class PauseClock {
 public:
  virtual ~PauseClock() = default;
  virtual console::Clock::time_point Now() = 0;
  /// Returns once `deadline` has passed.
  virtual void SleepUntil(console::Clock::time_point deadline) = 0;
};

/// The clock pauses use: the one installed, else the steady clock.
PauseClock& ThePauseClock();
/// Installs `clock` (not owned; nullptr: the steady clock again). A test's
/// clock is for headless pauses only: on a terminal the keyboard times the
/// keys that end a pause on the steady clock.
void SetPauseClock(PauseClock* clock);

}  // namespace klampakt
