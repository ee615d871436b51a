/*
 * Runs a stream_thread_c through resume, suspend and end and counts its ticks. Most tests hand it
 * a manual_pacer_c, so that periods pass when the test says so and not by the clock: AwaitArrivals
 * waits until the thread has come to the pacer, Step lets one period pass and its tick finish, and
 * Release lets several go. The last cases use real time, or the lock alone.
 */
#include "platform/critical_section.h"
#include "platform/stream_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

TEST(StreamThread, TicksOnlyWhileResumed) {
  manual_pacer_c pacer;
  std::atomic<int> ticks{0};
  auto thread = std::make_unique<stream_thread_c>([&] { ++ticks; }, std::chrono::milliseconds(62), &pacer);
  EXPECT_FALSE(thread->IsResumed()) << "created suspended";
  ASSERT_TRUE(pacer.AwaitArrivals(1));
  EXPECT_EQ(pacer.GetLastPeriod(), std::chrono::milliseconds(62));

  thread->Resume();
  ASSERT_TRUE(pacer.Step());
  ASSERT_TRUE(pacer.Step());
  EXPECT_EQ(ticks, 2);

  thread->Suspend();
  // Ten periods are on offer, so a thread that still ticked after Suspend would push the count
  // past 2.
  pacer.Release(10);  // time passes
  thread->End();
  EXPECT_EQ(ticks, 2) << "no tick after Suspend";
  EXPECT_TRUE(thread->IsEnding());
}

TEST(StreamThread, EndsWhereverItWaits) {
  struct case_t {
    const char* name;
    bool resume;
  };
  for (const case_t& c : {case_t{"at the gate", false}, case_t{"in the pause between ticks", true}}) {
    manual_pacer_c pacer;
    int ticks = 0;
    // With a period of an hour, a destructor that sat out the wait would hang the test.
    auto thread = std::make_unique<stream_thread_c>([&] { ++ticks; }, std::chrono::hours(1), &pacer);
    if (c.resume) thread->Resume();
    ASSERT_TRUE(pacer.AwaitArrivals(1)) << c.name;
    thread.reset();
    EXPECT_EQ(ticks, 0) << c.name;
  }
  // Without a pacer the wait is real time; ending does not sit it out.
  auto thread = std::make_unique<stream_thread_c>([] {}, std::chrono::hours(1));
  thread->Resume();
  thread.reset();
}

TEST(StreamThread, ATickMaySuspendItsOwnThreadUnderALock) {
  // As a stream that meets its end stops itself: the tick takes the
  // stream's lock, suspends the thread and leaves; the thread then idles
  // without holding the lock.
  manual_pacer_c pacer;
  critical_section_c lock;
  stream_thread_c* self = nullptr;
  int ticks = 0;
  auto thread = std::make_unique<stream_thread_c>(
      [&] {
        critical_section_guard_c hold(&lock);
        critical_section_guard_c again(&lock);  // re-entrant
        if (++ticks == 2) self->Suspend();
      },
      std::chrono::milliseconds(10), &pacer);
  // The tick reads self, so it must be set before Resume; the thread is created suspended, so no
  // tick comes earlier.
  self = thread.get();
  thread->Resume();
  ASSERT_TRUE(pacer.Step());
  ASSERT_TRUE(pacer.Step());
  EXPECT_FALSE(thread->IsResumed());
  {
    critical_section_guard_c hold(&lock);  // free: the thread holds nothing
  }
  thread->Resume();
  ASSERT_TRUE(pacer.Step()) << "resumed, it waits one period more and ticks";
  EXPECT_EQ(ticks, 3);
}

TEST(StreamThread, RunsInRealTimeWithoutAPacer) {
  std::mutex mutex;
  std::condition_variable ticked;
  int ticks = 0;
  stream_thread_c thread(
      [&] {
        std::lock_guard<std::mutex> hold(mutex);
        ++ticks;
        ticked.notify_all();
      },
      std::chrono::milliseconds(1));
  thread.Resume();
  // Declared after the thread, hold unlocks first when the test ends, so a tick waiting for the
  // mutex can finish while the thread is shut down.
  std::unique_lock<std::mutex> hold(mutex);
  EXPECT_TRUE(ticked.wait_for(hold, std::chrono::seconds(30), [&] { return ticks >= 3; }));
}

TEST(CriticalSection, ANullLockIsNoLock) {
  critical_section_guard_c hold(nullptr);
}

} // namespace
