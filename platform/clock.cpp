#include "platform/clock.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

namespace {

class monotonic_clock_c : public clock_c {
public:
  int64 GetCounterFrequency() override
  {
    timespec resolution;
    return clock_getres(CLOCK_MONOTONIC, &resolution) == 0 ? 1000000000 : 0;
  }

  int64 ReadCounter() override
  {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
      return 0;
    return int64(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  uint32 ReadMilliseconds() override
  {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0 && clock_gettime(CLOCK_REALTIME, &now) != 0)
      return 0;
    return uint32(uint64(now.tv_sec) * 1000 + uint64(now.tv_nsec) / 1000000);
  }
};

} // namespace

double clock_c::ReadSeconds()
{
  const int64 frequency = GetCounterFrequency();
  if (frequency > 0)
    return double(ReadCounter()) / double(frequency);
  return double(ReadMilliseconds()) / 1000.0;
}

namespace {

double ReadMonotonicSeconds()
{
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    return 0.0;
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The second field of a thread's schedstat ("<run ns> <wait ns> <slices>"):
// the nanoseconds it has waited on a run queue. False where the file is
// missing (a kernel without scheduler statistics), unreadable or not of
// that form.
bool ReadRunDelay(const char* _path, double& _seconds)
{
  const int file = open(_path, O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return false;
  char text[128];
  const ssize_t length = read(file, text, sizeof(text) - 1);
  close(file);
  if (length <= 0)
    return false;
  text[length] = '\0';
  char* end = nullptr;
  errno = 0;
  std::strtoull(text, &end, 10);
  if (end == text || errno != 0 || *end != ' ')
    return false;
  const char* wait = end + 1;
  const unsigned long long nanoseconds = std::strtoull(wait, &end, 10);
  if (end == wait || errno != 0)
    return false;
  _seconds = double(nanoseconds) * 1e-9;
  return true;
}

class thread_run_delay_clock_c : public run_delay_clock_c {
public:
  // The thread's own entry under the process's: the clock is read from
  // other threads (a watchdog's), for which /proc/thread-self would be
  // their own.
  thread_run_delay_clock_c() { std::snprintf(path, sizeof(path), "/proc/self/task/%d/schedstat", int(gettid())); }

  bool Read(double& _seconds) override
  {
    const double now = ReadMonotonicSeconds();
    if (!read_once || now - read_at >= refresh_seconds) {
      read_once = true;
      read_at = now;
      told = ReadRunDelay(path, last);
    }
    if (told)
      _seconds = last;
    return told;
  }

private:
  // A millisecond of wall time: far finer than any limit the readings
  // serve, far coarser than the few Lua instructions between two looks.
  static constexpr double refresh_seconds = 0.001;

  char path[64] = {};
  bool read_once = false;
  double read_at = 0.0;
  bool told = false;
  double last = 0.0;
};

} // namespace

std::unique_ptr<run_delay_clock_c> run_delay_clock_c::OfThisThread()
{
  return std::make_unique<thread_run_delay_clock_c>();
}

// --- The time the process stood still.

namespace {

// How often a reader marks that a thread of the process ran: far finer
// than still_seconds, far coarser than the readings of a frame.
constexpr double mark_seconds = 0.01;

} // namespace

stood_still_clock_c::stood_still_clock_c(clock_c& _wall) : wall(_wall), seen(-HUGE_VAL) {}

void stood_still_clock_c::Beat(run_delay_clock_c& _delay)
{
  std::lock_guard<std::mutex> hold(mutex);
  heartbeat_delay = &_delay;
  const double now = wall.ReadSeconds();
  if (beating) {
    Settle(now, true);
  } else {
    beating = true;
    beat_at = now;
    beat_delay_known = _delay.Read(beat_delay);
  }
  seen.store(std::max(seen.load(), now));
}

void stood_still_clock_c::EndBeats()
{
  std::lock_guard<std::mutex> hold(mutex);
  beating = false;
  heartbeat_delay = nullptr;
}

double stood_still_clock_c::Read()
{
  const double now = wall.ReadSeconds();
  if (now - seen.load(std::memory_order_relaxed) < mark_seconds)
    return total.load();
  std::lock_guard<std::mutex> hold(mutex);
  // Just after the process went on, the heartbeat may not have run yet.
  if (beating && now - beat_at > beat_seconds + still_seconds)
    Settle(now, false);
  seen.store(std::max(seen.load(), now));
  return total.load();
}

void stood_still_clock_c::Settle(double _now, bool _beat)
{
  // Read by a reader, the heartbeat's delay lacks the wait it may be in
  // now: the kernel tells it once the heartbeat runs.
  double delay_now = 0.0;
  const bool told = heartbeat_delay != nullptr && heartbeat_delay->Read(delay_now);
  const double starved = told && beat_delay_known ? std::max(0.0, delay_now - beat_delay) : 0.0;
  const double still = std::min(_now - beat_at - beat_seconds - starved, _now - seen.load());
  const bool stood = still > still_seconds;
  if (stood)
    total.store(total.load() + still);
  // The span is settled: whoever looks next counts from its end.
  if (stood || _beat) {
    beat_at = _now;
    beat_delay_known = told;
    if (told)
      beat_delay = delay_now;
  }
}

// The record and the heartbeat outlive every thread that may read them as
// the program ends: they are never destroyed, and only the thread is
// stopped (before the system's clock it reads is gone). A child that fork
// made has the parent's record and no heartbeat: the record stops
// counting until the child's first own-time clock starts one of its own.
struct stood_still_clock_c::heartbeat_t {
  // What the thread waits on: left as it is in a child, where no thread
  // waits on it any more.
  struct thread_t {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool beaten = false;
    std::thread thread;
  };

  static stood_still_clock_c& Record()
  {
    static stood_still_clock_c& record = *new stood_still_clock_c(clock_c::System());
    return record;
  }

  static heartbeat_t& Get()
  {
    static heartbeat_t& heartbeat = *new heartbeat_t;
    return heartbeat;
  }

  heartbeat_t() { pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild); }

  void Start()
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (running != nullptr || ended)
      return;
    running = new thread_t;
    try {
      running->thread = std::thread(Run, running);
    } catch (const std::system_error&) {
      // No thread to be had: nothing stands still, and the game's time is
      // as it was before heartbeats (a stop counts as its own).
      delete running;
      running = nullptr;
      ended = true;
      return;
    }
    // The first clock of the program counts a stop from its first reading.
    std::unique_lock<std::mutex> thread_hold(running->mutex);
    running->wake.wait(thread_hold, [this] { return running->beaten; });
  }

  void Stop()
  {
    std::lock_guard<std::mutex> hold(mutex);
    ended = true;
    if (running == nullptr)
      return;
    {
      std::lock_guard<std::mutex> thread_hold(running->mutex);
      running->stopping = true;
    }
    running->wake.notify_all();
    running->thread.join();
    delete running;
    running = nullptr;
  }

  static void Run(thread_t* _thread)
  {
    stood_still_clock_c& record = Record();
    const std::unique_ptr<run_delay_clock_c> delay = run_delay_clock_c::OfThisThread();
    const auto sleep = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(beat_seconds));
    std::unique_lock<std::mutex> hold(_thread->mutex);
    while (!_thread->stopping) {
      hold.unlock();
      record.Beat(*delay);
      hold.lock();
      if (!_thread->beaten) {
        _thread->beaten = true;
        _thread->wake.notify_all();
      }
      _thread->wake.wait_for(hold, sleep, [_thread] { return _thread->stopping; });
    }
    hold.unlock();
    record.EndBeats();
  }

  // No lock is held by a thread that the child lacks.
  static void BeforeFork()
  {
    Get().mutex.lock();
    Record().mutex.lock();
  }
  static void AfterForkInParent()
  {
    Record().mutex.unlock();
    Get().mutex.unlock();
  }
  static void AfterForkInChild()
  {
    stood_still_clock_c& record = Record();
    record.beating = false;
    record.heartbeat_delay = nullptr;
    record.mutex.unlock();
    Get().running = nullptr;
    Get().mutex.unlock();
  }

  std::mutex mutex;
  thread_t* running = nullptr;
  bool ended = false;
};

stood_still_clock_c& stood_still_clock_c::OfThisProcess()
{
  stood_still_clock_c& record = heartbeat_t::Record();
  heartbeat_t& heartbeat = heartbeat_t::Get();
  // Made after the system's clock, so ended before it.
  static const struct stop_at_exit_t {
    ~stop_at_exit_t() { heartbeat_t::Get().Stop(); }
  } stop_at_exit;
  heartbeat.Start();
  return record;
}

// --- A thread's own time.

own_time_clock_c::own_time_clock_c(clock_c& _wall, run_delay_clock_c& _delay, stood_still_clock_c* _stood_still)
    : wall(_wall), delay(_delay), stood_still(_stood_still)
{
}

std::unique_ptr<own_time_clock_c> own_time_clock_c::OfThisThread()
{
  std::unique_ptr<run_delay_clock_c> delay = run_delay_clock_c::OfThisThread();
  auto clock = std::make_unique<own_time_clock_c>(clock_c::System(), *delay, &stood_still_clock_c::OfThisProcess());
  clock->owned_delay = std::move(delay);
  return clock;
}

double own_time_clock_c::Read()
{
  const double now = wall.ReadSeconds();
  double delay_now = 0.0;
  // Where the system does not tell the delay, nothing is taken off: the
  // clock runs as the wall does until it tells again, and what the thread
  // waited meanwhile is taken off then.
  const bool told = delay.Read(delay_now);
  const double stood_now = stood_still != nullptr ? stood_still->Read() : 0.0;
  if (!started) {
    started = true;
    last_wall = now;
    last_stood_still = stood_now;
  }
  const double passed = std::max(0.0, now - last_wall);
  last_wall = std::max(last_wall, now);
  if (told) {
    if (delay_known)
      owed += std::max(0.0, delay_now - last_delay);
    delay_known = true;
    last_delay = std::max(last_delay, delay_now);
  }
  owed += std::max(0.0, stood_now - last_stood_still);
  last_stood_still = std::max(last_stood_still, stood_now);
  const double taken = std::min(owed, passed);
  owed -= taken;
  own += passed - taken;
  return own;
}

clock_c& clock_c::System()
{
  static monotonic_clock_c clock;
  return clock;
}
