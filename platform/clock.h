#pragma once

#include "foundation/types.h"

#include <atomic>
#include <memory>
#include <mutex>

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

// The time the whole process has stood still: stopped (a stop from the
// terminal, SIGSTOP, a debugger's pause) or not run at all, every thread
// at once. A stopped thread is not runnable, so its run-queue delay does
// not grow while the wall does; nothing but the wall tells of the stop. A
// heartbeat thread sleeps beat_seconds at a time: a beat later than its
// sleep by more than still_seconds, beyond what the heartbeat itself sat
// runnable (a heartbeat starved by other programs is not stopped), with
// no reading of the record meanwhile (a thread that reads runs), is time
// the process stood still. A reader that finds the heartbeat late (just
// after the process went on, before the heartbeat has run) settles the
// span itself, under the same lock: each span counts once, whoever sees it
// first. A heartbeat starved and a reader blocked over the same span (the
// kernel tells the heartbeat's wait only once it runs) count as a stop:
// the game then judges less of its time, never more.
class stood_still_clock_c {
public:
  static constexpr double beat_seconds = 0.05;
  static constexpr double still_seconds = 0.5;

  // Spans on _wall. Nothing stands still until a heartbeat beats.
  explicit stood_still_clock_c(clock_c& _wall);
  stood_still_clock_c(const stood_still_clock_c&) = delete;
  stood_still_clock_c& operator=(const stood_still_clock_c&) = delete;

  // The heartbeat woke (tests beat by hand); _delay is its thread's
  // run-queue delay, which readers read too, under the lock, until the
  // heartbeat stops (EndBeats).
  void Beat(run_delay_clock_c& _delay);
  void EndBeats();
  // The seconds the process has stood still so far; any thread reads it.
  double Read();

  // The process's, on the system's monotonic clock, with its heartbeat
  // thread: started at the first call, and again in a child that fork
  // made (the child has no heartbeat of the parent's).
  static stood_still_clock_c& OfThisProcess();

private:
  // The process's heartbeat thread.
  struct heartbeat_t;

  // Counts the span since the heartbeat's last beat where nothing tells
  // of the process running through it; under the lock.
  void Settle(double _now, bool _beat);

  clock_c& wall;
  std::mutex mutex;
  run_delay_clock_c* heartbeat_delay = nullptr;
  bool beating = false;
  double beat_at = 0.0;
  bool beat_delay_known = false;
  double beat_delay = 0.0;
  // When a thread of the process was last known to run, and the total;
  // written under the lock, read without it between two markings.
  std::atomic<double> seen;
  std::atomic<double> total{0.0};
};

// A thread's own time: the wall clock less the time the thread sat
// runnable but not run (run_delay_clock_c) and the time the whole process
// stood still (stood_still_clock_c). Other programs that keep the machine
// busy slow it down, and a stopped game's time is not the game's; the
// thread's work and its waits (for the graphics driver, a lock, a file)
// are its own. It never goes back and never grows faster than the wall:
// the kernel adds a wait to the delay only once the thread runs again, and
// a delay or a stop told late is taken off the time that follows. Where
// the delay cannot be read it runs as the wall does. It counts from 0 at
// its first reading; one thread reads it.
class own_time_clock_c : public clock_c {
public:
  // _stood_still null: the process never stands still (a test's wall).
  own_time_clock_c(clock_c& _wall, run_delay_clock_c& _delay, stood_still_clock_c* _stood_still = nullptr);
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
  stood_still_clock_c* stood_still;
  std::unique_ptr<run_delay_clock_c> owned_delay;
  bool started = false;
  double last_wall = 0.0;
  bool delay_known = false;
  double last_delay = 0.0;
  double last_stood_still = 0.0;
  // Delay and stops told but not yet taken off.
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
