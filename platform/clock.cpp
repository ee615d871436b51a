#include "platform/clock.h"

#include <pthread.h>
#include <sched.h>

#include <ctime>

namespace {

class monotonic_clock_c : public clock_c {
public:
  int64 GetCounterFrequency() override
  {
    timespec resolution;
    return clock_getres(CLOCK_MONOTONIC, &resolution) == 0 ? 1000000000 : 0;
  }

  int64 ReadCounter() override
  {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
      return 0;
    return int64(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  uint32 ReadMilliseconds() override
  {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0 && clock_gettime(CLOCK_REALTIME, &now) != 0)
      return 0;
    return uint32(uint64(now.tv_sec) * 1000 + uint64(now.tv_nsec) / 1000000);
  }
};

} // namespace

double clock_c::ReadSeconds()
{
  const int64 frequency = GetCounterFrequency();
  if (frequency > 0)
    return double(ReadCounter()) / double(frequency);
  return double(ReadMilliseconds()) / 1000.0;
}

namespace {

double ReadSeconds(clockid_t _clock)
{
  timespec now;
  if (clock_gettime(_clock, &now) != 0)
    return 0.0;
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class thread_cpu_clock_c : public cpu_clock_c {
public:
  thread_cpu_clock_c()
  {
    if (pthread_getcpuclockid(pthread_self(), &thread_clock) != 0)
      thread_clock = CLOCK_THREAD_CPUTIME_ID;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
      processors = CPU_COUNT(&allowed);
    if (processors < 1)
      processors = 1;
  }

  reading_t Read() override
  {
    Refresh();
    return last;
  }

  int GetProcessors() override { return processors; }

private:
  // A millisecond of wall time: far finer than any limit the readings
  // serve, far coarser than the few Lua instructions between two looks.
  static constexpr double refresh_seconds = 0.001;

  void Refresh()
  {
    const double now = ReadSeconds(CLOCK_MONOTONIC);
    if (read_once && now - read_at < refresh_seconds)
      return;
    read_once = true;
    read_at = now;
    // The process's clock is read first: it holds the thread's time, so
    // the rest of the process never comes out below zero.
    last.process = ReadSeconds(CLOCK_PROCESS_CPUTIME_ID);
    last.thread = ReadSeconds(thread_clock);
    if (last.process < last.thread)
      last.process = last.thread;
  }

  clockid_t thread_clock = CLOCK_THREAD_CPUTIME_ID;
  int processors = 1;
  bool read_once = false;
  double read_at = 0.0;
  reading_t last;
};

} // namespace

std::unique_ptr<cpu_clock_c> cpu_clock_c::OfThisThread()
{
  return std::make_unique<thread_cpu_clock_c>();
}

clock_c& clock_c::System()
{
  static monotonic_clock_c clock;
  return clock;
}
