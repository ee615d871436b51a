#include "platform/clock.h"

#include "support/fake_clock.h"
#include "support/fake_run_delay_clock.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

namespace {

// The thread's own time is the wall's less its run-queue delay: never back,
// never faster than the wall, the wall's where no delay is told.
TEST(OwnTimeClock, IsTheWallLessTheTimeTheThreadSatRunnable)
{
  struct step_t {
    double wall;
    double delay;
    bool told;
    // The clock's seconds after the step.
    double own;
  };
  struct case_t {
    const char* what;
    std::vector<step_t> steps;
  };
  const case_t cases[] = {
      {"working, or blocked in the driver", {{10.0, 0.0, true, 10.0}}},
      {"starved: the delay grows as fast as the wall", {{10.0, 10.0, true, 0.0}, {5.0, 5.0, true, 0.0}}},
      {"half the time to other programs", {{10.0, 5.0, true, 5.0}}},
      // The kernel adds a wait up once the thread runs again.
      {"a wait told late is taken off what follows", {{10.0, 0.0, true, 10.0}, {0.0, 8.0, true, 10.0},
                                                       {5.0, 0.0, true, 10.0}, {5.0, 0.0, true, 12.0}}},
      {"a delay that goes back", {{10.0, -5.0, true, 10.0}, {5.0, 0.0, true, 15.0}}},
      {"no delay told: the wall's time", {{10.0, 4.0, false, 10.0}, {5.0, 0.0, false, 15.0}}},
      {"the delay told again", {{10.0, 0.0, true, 10.0}, {10.0, 4.0, false, 20.0}, {10.0, 0.0, true, 26.0}}},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    velmora_test::fake_clock_c wall;
    velmora_test::fake_run_delay_clock_c delay;
    own_time_clock_c clock(wall, delay);
    EXPECT_DOUBLE_EQ(clock.Read(), 0.0);
    for (const step_t& step : entry.steps) {
      wall.Advance(step.wall);
      delay.Advance(step.delay);
      delay.told = step.told;
      EXPECT_NEAR(clock.Read(), step.own, 1e-6);
      EXPECT_NEAR(clock.ReadSeconds(), step.own, 1e-6);
    }
  }
}

// Pins the calling thread to the processor; false where it may not.
bool PinTo(int _processor)
{
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(_processor, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

// The run-queue delay follows the thread that made the clock, whichever
// thread reads it: two threads that spin on one processor each wait while
// the other runs, and the reader, apart, hardly waits.
TEST(RunDelayClock, FollowsTheThreadThatMadeItFromAnyThread)
{
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  std::vector<int> processors;
  for (int k = 0; k < CPU_SETSIZE; ++k)
    if (CPU_ISSET(k, &allowed))
      processors.push_back(k);
  ASSERT_FALSE(processors.empty());
  std::unique_ptr<run_delay_clock_c> clock;
  std::atomic<bool> made{false};
  std::atomic<bool> stop{false};
  const auto spin = [&](bool _make) {
    PinTo(processors.front());
    if (_make) {
      clock = run_delay_clock_c::OfThisThread();
      made = true;
    }
    volatile unsigned turns = 0;
    while (!stop)
      turns = turns + 1;
  };
  std::thread worker(spin, true);
  std::thread rival(spin, false);
  while (!made)
    std::this_thread::yield();
  const bool apart = processors.size() > 1 && PinTo(processors.back());
  const std::unique_ptr<run_delay_clock_c> own = run_delay_clock_c::OfThisThread();
  double first = 0.0;
  double own_first = 0.0;
  const bool told = clock->Read(first) && own->Read(own_first);
  // Only a clock that does not follow the waiting thread waits out the
  // bound; the wall time this takes is not asserted.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  double later = first;
  while (told && later < first + 0.2 && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock->Read(later);
  }
  double own_later = own_first;
  own->Read(own_later);
  stop = true;
  worker.join();
  rival.join();
  cpu_set_t all = allowed;
  pthread_setaffinity_np(pthread_self(), sizeof(all), &all);
  if (!told)
    GTEST_SKIP() << "the system tells no run-queue delay";
  EXPECT_GE(later, first + 0.2);
  if (apart) {
    EXPECT_LT(own_later - own_first, (later - first) / 2.0) << "the clock follows the reader";
  }
}

} // namespace
