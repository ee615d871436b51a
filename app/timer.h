#pragma once

#include "foundation/types.h"
#include "platform/clock.h"

// The application clock: seconds since construction, standing still while
// paused and going on from the same value afterwards. It counts with the
// high-resolution counter when the system has one, else with the
// millisecond counter.
class timer_c {
public:
  explicit timer_c(bool _paused, clock_c& _clock = clock_c::System());

  // Seconds of unpaused running since construction.
  double GetTime();
  // Stops or restarts the clock; the same state again changes nothing.
  void Pause(bool _paused);

  bool IsPaused() const { return paused; }
  bool UsesPerformanceCounter() const { return performance_counter; }
  // The counters the clock reads, for timing that must not pause.
  clock_c& GetCounters() const { return clock; }

private:
  // Seconds since the start count, from whichever counter is used.
  double GetRawSeconds();
  int64 ReadCount();

  clock_c& clock;
  int64 start_count = 0;
  double frequency = 1000.0;
  bool performance_counter = false;
  double base = 0.0;
  bool paused = false;
  double paused_at = 0.0;
  double pause_offset = 0.0;
  // The millisecond counter wraps every 49.7 days; its wraps are counted
  // here so that the clock never jumps back.
  uint32 last_milliseconds = 0;
  int64 millisecond_wraps = 0;
};
