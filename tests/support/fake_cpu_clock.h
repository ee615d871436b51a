#pragma once

#include "platform/clock.h"

#include <atomic>

namespace velmora_test {

// A processor clock that moves only when told to; a watchdog's thread may
// read it while the test moves it. Each reading may move it on by a step, for code that must see time pass while it loops.
class fake_cpu_clock_c : public cpu_clock_c {
public:
  reading_t Read() override
  {
    reading_t read;
    read.process = process.load();
    read.thread = thread.load();
    if (step_per_read != 0.0)
      Advance(step_per_read);
    return read;
  }
  int GetProcessors() override { return processors; }

  // The main thread works for that long.
  void Advance(double _seconds)
  {
    Add(thread, _seconds);
    Add(process, _seconds);
  }
  // Other threads of the process work for that long in all.
  void AdvanceOthers(double _seconds) { Add(process, _seconds); }

  double step_per_read = 0.0;
  int processors = 1;

private:
  static void Add(std::atomic<double>& _value, double _seconds)
  {
    double seen = _value.load();
    while (!_value.compare_exchange_weak(seen, seen + _seconds)) {
    }
  }

  std::atomic<double> thread{0.0};
  std::atomic<double> process{0.0};
};

} // namespace velmora_test
