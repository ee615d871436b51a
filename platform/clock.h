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

// The time one thread of the program has sat runnable but not run: ready
// to go on while other threads (other programs' mostly) held every
// processor it may run on. It does not grow while the thread works, nor
// while it waits for something (a lock, the graphics driver, a file): the
// wall clock less it is the time the machine gave the thread
// (own_time_clock_c). Tests put a clock of their own in the real one's
// place.
class run_delay_clock_c {
public:
  virtual ~run_delay_clock_c() = default;

  // The seconds the thread has sat runnable since it began, into _seconds;
  // false where the system does not tell (a kernel without scheduler
  // statistics, the thread gone).
  virtual bool Read(double& _seconds) = 0;

  // A clock of the calling thread, which any thread may read while the
  // calling thread lives; one thread reads each clock. The kernel tells a
  // thread's delay in a file of /proc, which costs a few system calls
  // (microseconds): the clock reads it again only once the monotonic clock
  // has moved on by a millisecond, and answers what it read last before
  // that.
  static std::unique_ptr<run_delay_clock_c> OfThisThread();
};

// A thread's own time: the wall clock less the time the thread sat
// runnable but not run (run_delay_clock_c). Other programs that keep the
// machine busy slow it down; the thread's work and its waits (for the
// graphics driver, a lock, a file) are its own. It never goes back and
// never grows faster than the wall: the kernel adds a wait to the delay
// only once the thread runs again, and a delay told late is taken off the
// time that follows. Where the delay cannot be read it runs as the wall
// does. It counts from 0 at its first reading; one thread reads it.
class own_time_clock_c : public clock_c {
public:
  own_time_clock_c(clock_c& _wall, run_delay_clock_c& _delay);
  // Of the calling thread, on the system's monotonic clock.
  static std::unique_ptr<own_time_clock_c> OfThisThread();

  int64 GetCounterFrequency() override { return 1000000000; }
  int64 ReadCounter() override { return int64(Read() * 1e9); }
  uint32 ReadMilliseconds() override { return uint32(int64(Read() * 1e3)); }
  // The seconds now.
  double Read();

private:
  clock_c& wall;
  run_delay_clock_c& delay;
  std::unique_ptr<run_delay_clock_c> owned_delay;
  bool started = false;
  double last_wall = 0.0;
  bool delay_known = false;
  double last_delay = 0.0;
  // Delay told but not yet taken off.
  double owed = 0.0;
  double own = 0.0;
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
