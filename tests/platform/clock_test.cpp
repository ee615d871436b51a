#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemClock, CountsNanosecondsWithoutGoingBack)
{
  clock_c& clock = clock_c::System();
  EXPECT_EQ(1000000000, clock.GetCounterFrequency());
  int64 previous = clock.ReadCounter();
  for (int i = 0; i < 1000; ++i) {
    const int64 now = clock.ReadCounter();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

} // namespace
