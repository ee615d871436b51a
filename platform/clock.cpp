#include "platform/clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

double ReadMonotonicSeconds()
{
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    return 0.0;
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The second field of a thread's schedstat ("<run ns> <wait ns> <slices>"):
// the nanoseconds it has waited on a run queue. False where the file is
// missing (a kernel without scheduler statistics), unreadable or not of
// that form.
bool ReadRunDelay(const char* _path, double& _seconds)
{
  const int file = open(_path, O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return false;
  char text[128];
  const ssize_t length = read(file, text, sizeof(text) - 1);
  close(file);
  if (length <= 0)
    return false;
  text[length] = '\0';
  char* end = nullptr;
  errno = 0;
  std::strtoull(text, &end, 10);
  if (end == text || errno != 0 || *end != ' ')
    return false;
  const char* wait = end + 1;
  const unsigned long long nanoseconds = std::strtoull(wait, &end, 10);
  if (end == wait || errno != 0)
    return false;
  _seconds = double(nanoseconds) * 1e-9;
  return true;
}

class thread_run_delay_clock_c : public run_delay_clock_c {
public:
  // The thread's own entry under the process's: the clock is read from
  // other threads (a watchdog's), for which /proc/thread-self would be
  // their own.
  thread_run_delay_clock_c() { std::snprintf(path, sizeof(path), "/proc/self/task/%d/schedstat", int(gettid())); }

  bool Read(double& _seconds) override
  {
    const double now = ReadMonotonicSeconds();
    if (!read_once || now - read_at >= refresh_seconds) {
      read_once = true;
      read_at = now;
      told = ReadRunDelay(path, last);
    }
    if (told)
      _seconds = last;
    return told;
  }

private:
  // A millisecond of wall time: far finer than any limit the readings
  // serve, far coarser than the few Lua instructions between two looks.
  static constexpr double refresh_seconds = 0.001;

  char path[64] = {};
  bool read_once = false;
  double read_at = 0.0;
  bool told = false;
  double last = 0.0;
};

} // namespace

std::unique_ptr<run_delay_clock_c> run_delay_clock_c::OfThisThread()
{
  return std::make_unique<thread_run_delay_clock_c>();
}

own_time_clock_c::own_time_clock_c(clock_c& _wall, run_delay_clock_c& _delay) : wall(_wall), delay(_delay) {}

std::unique_ptr<own_time_clock_c> own_time_clock_c::OfThisThread()
{
  std::unique_ptr<run_delay_clock_c> delay = run_delay_clock_c::OfThisThread();
  auto clock = std::make_unique<own_time_clock_c>(clock_c::System(), *delay);
  clock->owned_delay = std::move(delay);
  return clock;
}

double own_time_clock_c::Read()
{
  const double now = wall.ReadSeconds();
  double delay_now = 0.0;
  // Where the system does not tell the delay, nothing is taken off: the
  // clock runs as the wall does until it tells again, and what the thread
  // waited meanwhile is taken off then.
  const bool told = delay.Read(delay_now);
  if (!started) {
    started = true;
    last_wall = now;
  }
  const double passed = std::max(0.0, now - last_wall);
  last_wall = std::max(last_wall, now);
  if (told) {
    if (delay_known)
      owed += std::max(0.0, delay_now - last_delay);
    delay_known = true;
    last_delay = std::max(last_delay, delay_now);
  }
  const double taken = std::min(owed, passed);
  owed -= taken;
  own += passed - taken;
  return own;
}

clock_c& clock_c::System()
{
  static monotonic_clock_c clock;
  return clock;
}
