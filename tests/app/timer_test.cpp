/*
 * Runs timer_c against a fake clock that moves only when told to, so elapsed times can be compared
 * exactly. The parameterised tests run once with a high-resolution frequency and once with 0,
 * which selects the millisecond counter. Paused time must not count, and repeated pauses or
 * restarts must change nothing.
 */
#include "app/timer.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace {

// The clock is checked with both of its counters: the high-resolution one
// and the millisecond fallback.
class Timer : public ::testing::TestWithParam<int64> {
protected:
  void SetUp() override
  {
    clock.frequency = GetParam();
    // Both counters start away from zero, so the timer reads 0 only if it subtracts its starting
    // value.
    clock.counter = 123456789;
    clock.milliseconds = 4000;
  }

  velmora_test::fake_clock_c clock;
};

TEST_P(Timer, StartsFromZeroAndFollowsTheCounter)
{
  timer_c timer(false, clock);
  EXPECT_EQ(GetParam() > 0, timer.UsesPerformanceCounter());
  EXPECT_DOUBLE_EQ(0.0, timer.GetTime());
  clock.Advance(1.5);
  EXPECT_DOUBLE_EQ(1.5, timer.GetTime());
}

TEST_P(Timer, StandsStillWhilePausedAndGoesOnFromTheSameValue)
{
  timer_c timer(false, clock);
  clock.Advance(2.0);
  timer.Pause(true);
  clock.Advance(10.0);
  EXPECT_DOUBLE_EQ(2.0, timer.GetTime());
  // Pausing again does not move the moment it stopped.
  timer.Pause(true);
  clock.Advance(1.0);
  // Eleven seconds passed during the pause, yet the timer resumes at 2.0.
  timer.Pause(false);
  EXPECT_DOUBLE_EQ(2.0, timer.GetTime());
  clock.Advance(0.25);
  EXPECT_DOUBLE_EQ(2.25, timer.GetTime());
  // Restarting a running clock changes nothing either.
  timer.Pause(false);
  EXPECT_DOUBLE_EQ(2.25, timer.GetTime());
}

TEST_P(Timer, CreatedPausedWaitsForItsFirstRestart)
{
  timer_c timer(true, clock);
  EXPECT_TRUE(timer.IsPaused());
  clock.Advance(5.0);
  EXPECT_DOUBLE_EQ(0.0, timer.GetTime());
  timer.Pause(false);
  clock.Advance(0.5);
  EXPECT_DOUBLE_EQ(0.5, timer.GetTime());
}

INSTANTIATE_TEST_SUITE_P(Counters, Timer, ::testing::Values(int64(1000000000), int64(0)));

TEST(TimerFallback, GoesOnAcrossTheWrapOfTheMillisecondCounter)
{
  velmora_test::fake_clock_c clock;
  clock.frequency = 0;
  // This is 1000 milliseconds before the 32-bit counter returns to 0. After 0.5 seconds 500
  // remain, and the next full second ends at 500 past the wrap.
  clock.milliseconds = 0xffffffffu - 999;
  timer_c timer(false, clock);
  clock.Advance(0.5);
  EXPECT_DOUBLE_EQ(0.5, timer.GetTime());
  clock.Advance(1.0); // the counter wraps here
  EXPECT_DOUBLE_EQ(1.5, timer.GetTime());
  timer.Pause(true);
  clock.Advance(3.0);
  EXPECT_DOUBLE_EQ(1.5, timer.GetTime());
  timer.Pause(false);
  clock.Advance(0.5);
  EXPECT_DOUBLE_EQ(2.0, timer.GetTime());
}

} // namespace
