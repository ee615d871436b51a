#include "platform/clock.h"

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

// The processor clock follows the thread that made it, whichever thread
// reads it: it grows while that thread works, not as the reader works, and
// the process's time holds the thread's.
double ReadOwnSeconds()
{
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

TEST(CpuClock, FollowsTheThreadThatMadeItFromAnyThread)
{
  std::unique_ptr<cpu_clock_c> clock;
  std::atomic<bool> made{false};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    clock = cpu_clock_c::OfThisThread();
    made = true;
    volatile unsigned spin = 0;
    while (!stop)
      spin = spin + 1;
  });
  while (!made)
    std::this_thread::yield();
  EXPECT_GE(clock->GetProcessors(), 1);
  const double own_first = ReadOwnSeconds();
  const cpu_clock_c::reading_t first = clock->Read();
  EXPECT_GE(first.process, first.thread);
  // Only a clock that does not follow the working thread waits out the
  // bound; the wall time this takes is not asserted.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  cpu_clock_c::reading_t later = first;
  while (later.thread < first.thread + 0.2 && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    later = clock->Read();
  }
  const double own_grown = ReadOwnSeconds() - own_first;
  stop = true;
  worker.join();
  EXPECT_GE(later.thread, first.thread + 0.2);
  EXPECT_LT(own_grown, (later.thread - first.thread) / 2.0) << "the clock follows the reader";
  EXPECT_GE(later.process, later.thread);
}

} // namespace
