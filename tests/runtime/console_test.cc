/*
 * Checks that seconds become timer ticks rounded to the nearest: 3 seconds are 54.6 ticks and
 * count as 55.
 */
#include "src/runtime/console.h"

#include <gtest/gtest.h>

namespace klampakt {
namespace {

TEST(SecondsToTicksTest, EighteenPointTwoTicksASecond) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 18}, {2, 36}, {3, 55}, {5, 91}, {10, 182}};
  for (const auto& [seconds, ticks] : cases) EXPECT_EQ(SecondsToTicks(seconds), ticks) << seconds;
}

}  // namespace
}  // namespace klampakt
