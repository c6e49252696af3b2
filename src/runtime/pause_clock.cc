/*
 * Hands pauses the steady clock unless another one is installed through a process-wide pointer.
 */
#include "src/runtime/pause_clock.h"

#include <thread>

namespace klampakt {
namespace {

class SteadyClock final : public PauseClock {
 public:
  console::Clock::time_point Now() override { return console::Clock::now(); }
  void SleepUntil(console::Clock::time_point deadline) override {
    std::this_thread::sleep_until(deadline);
  }
};

PauseClock* g_installed = nullptr;

}  // namespace

PauseClock& ThePauseClock() {
  static SteadyClock steady;
  // Looked up on each call, so an installed clock must stay alive until it is replaced.
  return g_installed != nullptr ? *g_installed : steady;
}

void SetPauseClock(PauseClock* clock) { g_installed = clock; }

}  // namespace klampakt
