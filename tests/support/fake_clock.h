#pragma once

#include "platform/clock.h"

namespace velmora_test {

// A clock that moves only when told to, or by a fixed step after each
// reading, for code that times itself within one frame.
class fake_clock_c : public clock_c {
public:
  int64 GetCounterFrequency() override { return frequency; }
  int64 ReadCounter() override
  {
    const int64 read = counter;
    Advance(step_per_read);
    return read;
  }
  uint32 ReadMilliseconds() override
  {
    const uint32 read = milliseconds;
    Advance(step_per_read);
    return read;
  }

  // Moves both counters on by that many seconds.
  void Advance(double _seconds)
  {
    counter += int64(_seconds * double(frequency > 0 ? frequency : 0));
    milliseconds += uint32(int64(_seconds * 1000.0));
  }

  // Seconds each reading moves the clock on by afterwards.
  double step_per_read = 0.0;
  // 0 makes the clock one without a high-resolution counter.
  int64 frequency = 1000000;
  int64 counter = 0;
  uint32 milliseconds = 0;
};

} // namespace velmora_test
