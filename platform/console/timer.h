// The PC system timer: 1193182 / 65536 ticks a second (about 18.2 Hz),
// counted from the monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace console {

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

/// Ticks in a span of time (whole ticks, rounded down).
std::uint64_t TicksIn(std::chrono::nanoseconds span);
/// Ticks since the first call in this process.
std::uint64_t TickCount();

}  // namespace console
