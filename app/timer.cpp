/*
 * Turns a tick count into seconds and takes paused spans out of it. GetTime and Pause both go
 * through GetRawSeconds, which divides the ticks since start_count by frequency. The state kept
 * between calls is the pause bookkeeping and the wrap count of the millisecond counter.
 */
#include "app/timer.h"

timer_c::timer_c(bool _paused, clock_c& _clock) : clock(_clock)
{
  const int64 counter_frequency = clock.GetCounterFrequency();
  performance_counter = counter_frequency > 0;
  if (performance_counter)
    frequency = double(counter_frequency);
  else
    last_milliseconds = clock.ReadMilliseconds();
  start_count = ReadCount();
  base = GetRawSeconds();
  paused = _paused;
  if (paused)
    paused_at = base;
}

int64 timer_c::ReadCount()
{
  if (performance_counter)
    return clock.ReadCounter();
  const uint32 milliseconds = clock.ReadMilliseconds();
  // A wrap shows as a reading below the last one. After one wrap a reading of 5 counts as
  // 4294967296 + 5.
  if (milliseconds < last_milliseconds)
    ++millisecond_wraps;
  last_milliseconds = milliseconds;
  return (millisecond_wraps << 32) + milliseconds;
}

double timer_c::GetRawSeconds()
{
  return double(ReadCount() - start_count) / frequency;
}

double timer_c::GetTime()
{
  // Read even while paused, so that no wrap of the millisecond counter goes
  // unseen however long the pause lasts.
  const double now = GetRawSeconds();
  return (paused ? paused_at : now) - base - pause_offset;
}

void timer_c::Pause(bool _paused)
{
  if (_paused == paused)
    return;
  const double raw = GetRawSeconds();
  if (_paused) {
    paused_at = raw;
  } else {
    // Paused at 10 and restarted at 25 adds 15, so GetTime goes on from 10.
    pause_offset += raw - paused_at;
  }
  paused = _paused;
}
