#pragma once

#include "platform/clock.h"
#include "support/fake_run_delay_clock.h"

#include <algorithm>

namespace velmora_test {

// The record of the time a process stood still, on a test's wall, with a
// heartbeat that beats when the test says: no thread, no real time. The
// wall's type is a fake clock's that moves by Advance.
template <typename wall_t>
class fake_heartbeat_c {
public:
  explicit fake_heartbeat_c(wall_t& _wall) : wall(_wall), record(_wall) { record.Beat(delay); }

  // The process runs on for that long: the heartbeat beats all the while
  // (in steps well within a stop).
  void Run(double _seconds)
  {
    for (double left = _seconds; left > 0.0; left -= step_seconds) {
      wall.Advance(std::min(step_seconds, left));
      record.Beat(delay);
    }
  }
  // The whole process stands still for that long: the wall moves on and
  // nothing beats. Whoever looks first (the heartbeat at Beat, a reader)
  // finds it.
  void StandStill(double _seconds) { wall.Advance(_seconds); }
  void Beat() { record.Beat(delay); }

  stood_still_clock_c& GetRecord() { return record; }

  // The heartbeat's own run-queue delay: other programs that starve it.
  fake_run_delay_clock_c delay;

private:
  static constexpr double step_seconds = 0.25;

  wall_t& wall;
  stood_still_clock_c record;
};

} // namespace velmora_test
