#include "platform/console/timer.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(Timer, TicksInASpan) {
  using namespace std::chrono;
  struct Case {
    nanoseconds span;
    std::uint64_t ticks;
  };
  const Case cases[] = {
      {0s, 0},
      {-1s, 0},
      {54ms, 0},  // one tick is 54.9 ms
      {55ms, 1},
      {1s, 18},
      {2s, 36},  // 36.4
      {10s, 182},
      {3600s, 65543},                // 65543.3
      {hours(24 * 365), 574160576},  // no overflow in a year
  };
  for (const Case& c : cases) EXPECT_EQ(TicksIn(c.span), c.ticks) << c.span.count();
}

}  // namespace
}  // namespace console
