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

// How many times slower than the optimised game this build may run: the
// sanitizers' builds check every access in unoptimised code. Limits on wall
// time that a correct run must never meet are multiplied by it, as the
// suite's own waits allow for those builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_SANITIZED_BUILD 1
#endif
#endif
#ifdef VELMORA_SANITIZED_BUILD
inline constexpr double build_slowdown = 4.0;
#else
inline constexpr double build_slowdown = 1.0;
#endif
