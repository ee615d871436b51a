#pragma once

#include "platform/clock.h"

#include <atomic>

namespace velmora_test {

// A thread's run-queue delay that moves only when told to; a watchdog's
// thread may read it while the test moves it. Beside a fake wall clock:
// wall time with as much delay is time other programs took, wall time
// without is the thread's own (working, or blocked in the driver).
class fake_run_delay_clock_c : public run_delay_clock_c {
public:
  bool Read(double& _seconds) override
  {
    if (!told.load())
      return false;
    _seconds = seconds.load();
    return true;
  }

  // The thread sat runnable but not run for that long.
  void Advance(double _seconds)
  {
    double seen = seconds.load();
    while (!seconds.compare_exchange_weak(seen, seen + _seconds)) {
    }
  }

  // False: the system tells no delay (no scheduler statistics).
  std::atomic<bool> told{true};

private:
  std::atomic<double> seconds{0.0};
};

} // namespace velmora_test
