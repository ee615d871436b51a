#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class stream_thread_c;

// What a refill thread waits on between two ticks. Without one the thread
// waits in real time; tests hand in a pacer that lets ticks through one at
// a time.
class stream_pacer_c {
public:
  virtual ~stream_pacer_c() = default;
  // Called on the refill thread: returns when the next tick is due, and at
  // once when _thread is ending.
  virtual void AwaitTick(const stream_thread_c& _thread, std::chrono::milliseconds _period) = 0;
  // Called by a thread's End after it has marked the thread as ending: makes
  // a current AwaitTick of that thread return.
  virtual void Wake() = 0;
};

// A stream's refill thread. It starts suspended; while it runs it waits one
// period, then, unless it is suspended, calls the tick, and again.
//
// Suspension is a gate the thread checks before each tick, never a freeze:
// a thread is never stopped while it holds a lock, so Suspend may be called
// under the lock that the tick takes, and from the tick itself. It does not
// wait for a tick in progress; that tick ends normally and no other starts
// until Resume.
//
// The tick must not throw.
class stream_thread_c {
public:
  // Throws std::system_error when no thread can be had.
  stream_thread_c(std::function<void()> _tick, std::chrono::milliseconds _period, stream_pacer_c* _pacer = nullptr);
  // Ends the thread (see End).
  ~stream_thread_c();
  stream_thread_c(const stream_thread_c&) = delete;
  stream_thread_c& operator=(const stream_thread_c&) = delete;

  void Resume();
  void Suspend();
  bool IsResumed() const;

  // Marks the thread as ending, wakes it wherever it waits and waits until
  // it has ended. Call it without holding any lock the tick takes, and never
  // from the tick.
  void End();
  bool IsEnding() const;

  std::chrono::milliseconds GetPeriod() const { return period; }

private:
  void Run();

  std::function<void()> tick;
  std::chrono::milliseconds period;
  stream_pacer_c* pacer;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool resumed = false;
  bool running = true;
  std::thread thread;  // last: it starts once everything above exists
};

// A pacer for tests: ticks go through only when the test releases them.
class manual_pacer_c : public stream_pacer_c {
public:
  void AwaitTick(const stream_thread_c& _thread, std::chrono::milliseconds _period) override;
  void Wake() override;

  // Lets _count ticks through without waiting for them.
  void Release(int _count = 1);
  // Waits until a thread waits for its next tick, lets that one through and
  // waits until the thread has finished it and waits again. False when that
  // does not happen within a generous guard time (the thread is suspended,
  // ending or stuck), so a faulty test fails instead of hanging.
  bool Step();

  // Waits until threads have entered AwaitTick _count times in all; false
  // after the guard time.
  bool AwaitArrivals(long _count);
  // Times a thread has entered AwaitTick.
  long GetArrivals() const;
  // The period the last waiting thread asked for.
  std::chrono::milliseconds GetLastPeriod() const;

private:
  mutable std::mutex mutex;
  std::condition_variable changed;
  int tickets = 0;
  int waiting = 0;
  long arrivals = 0;
  std::chrono::milliseconds last_period{0};
};
