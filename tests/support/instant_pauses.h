// A pause clock that passes every pause at once and keeps count of the time
// it stood for, installed while the object lives.
#pragma once

#include "src/runtime/pause_clock.h"

namespace klampakt_test {

class InstantPauses final : public klampakt::PauseClock {
 public:
  InstantPauses() { klampakt::SetPauseClock(this); }
  ~InstantPauses() override { klampakt::SetPauseClock(nullptr); }
  InstantPauses(const InstantPauses&) = delete;
  InstantPauses& operator=(const InstantPauses&) = delete;

  console::Clock::time_point Now() override { return now_; }
  void SleepUntil(console::Clock::time_point deadline) override {
    if (deadline > now_) {
      paused_ += deadline - now_;
      now_ = deadline;
    }
  }
  /// The time all pauses so far stood for.
  console::Clock::duration paused() const { return paused_; }

 private:
  console::Clock::time_point now_{};
  console::Clock::duration paused_{};
};

}  // namespace klampakt_test
