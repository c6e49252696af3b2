/*
 * Turns elapsed steady-clock time into whole PC timer ticks by way of PIT cycles.
 */
#include "platform/console/timer.h"

namespace console {

std::uint64_t TicksIn(std::chrono::nanoseconds span) {
  constexpr std::uint64_t kPitHz = 1193182, kNs = 1'000'000'000;
  if (span.count() <= 0) return 0;
  const auto ns = static_cast<std::uint64_t>(span.count());
  // Split so that the product never overflows 64 bits.
  const std::uint64_t cycles = ns / kNs * kPitHz + ns % kNs * kPitHz / kNs;
  // One second gives 1193182 cycles, so 18 ticks; the remainder is dropped.
  return cycles / 65536;
}

std::uint64_t TickCount() {
  // Initialised once, even when threads race here.
  static const auto start = std::chrono::steady_clock::now();
  return TicksIn(std::chrono::steady_clock::now() - start);
}

}  // namespace console
