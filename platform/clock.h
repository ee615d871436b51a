#pragma once

#include "foundation/types.h"

#include <memory>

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
  // Seconds from the counter, or from the milliseconds where there is none.
  double ReadSeconds();

  // The monotonic clock of the system (CLOCK_MONOTONIC, counted in
  // nanoseconds), shared by the whole program.
  static clock_c& System();
};

// The processor time the program itself has used: it grows while the
// program works, not while it waits, and other programs that keep the
// machine busy do not make it grow, so that limits meant for the
// program's own work read it rather than the wall clock. Tests put a clock
// of their own in the real one's place.
class cpu_clock_c {
public:
  virtual ~cpu_clock_c() = default;

  // Seconds of processor time: of the one thread the clock follows, and of
  // every thread of the process (the ones that ended included), which is
  // never less.
  struct reading_t {
    double thread = 0.0;
    double process = 0.0;
  };
  virtual reading_t Read() = 0;
  // The processors the process may run on (at least 1).
  virtual int GetProcessors() = 0;

  // A clock of the calling thread, which any thread may read while the
  // calling thread lives; one thread reads each clock. The kernel's
  // processor clocks cost a system call each (microseconds): it reads them
  // again only once the monotonic clock has moved on by a millisecond, and
  // answers what it read last before that.
  static std::unique_ptr<cpu_clock_c> OfThisThread();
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
