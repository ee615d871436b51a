#pragma once

#include "foundation/types.h"

// The system clocks the program reads: a high-resolution counter and, for
// systems without one, a millisecond counter that wraps at 2^32 like any
// 32-bit tick count. Tests put a clock of their own in the real one's place.
class clock_c {
public:
  virtual ~clock_c() = default;

  // Counts per second of the high-resolution counter; 0 when there is none.
  virtual int64 GetCounterFrequency() = 0;
  virtual int64 ReadCounter() = 0;
  virtual uint32 ReadMilliseconds() = 0;

  // The monotonic clock of the system (CLOCK_MONOTONIC, counted in
  // nanoseconds), shared by the whole program.
  static clock_c& System();
};
