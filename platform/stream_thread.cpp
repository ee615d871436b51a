/*
 * Calls a tick periodically on a thread of its own, and lets a test decide when each round goes
 * through. Run passes two waits before a tick: the period, timed here or left to the pacer, then
 * the gate that Resume opens. End clears running, which releases both waits, and then joins.
 */
#include "platform/stream_thread.h"

stream_thread_c::stream_thread_c(std::function<void()> _tick, std::chrono::milliseconds _period,
                                 stream_pacer_c* _pacer)
    : tick(std::move(_tick)), period(_period), pacer(_pacer), thread([this] { Run(); }) {}

stream_thread_c::~stream_thread_c() {
  End();
}

void stream_thread_c::Resume() {
  {
    std::lock_guard<std::mutex> hold(mutex);
    resumed = true;
  }
  wake.notify_all();
}

void stream_thread_c::Suspend() {
  std::lock_guard<std::mutex> hold(mutex);
  resumed = false;
}

bool stream_thread_c::IsResumed() const {
  std::lock_guard<std::mutex> hold(mutex);
  return resumed;
}

bool stream_thread_c::IsEnding() const {
  std::lock_guard<std::mutex> hold(mutex);
  return !running;
}

void stream_thread_c::End() {
  {
    std::lock_guard<std::mutex> hold(mutex);
    running = false;
  }
  wake.notify_all();
  // The mutex is released by now: AwaitTick calls IsEnding, which takes it, while holding the
  // pacer's own mutex, so calling Wake under it could deadlock.
  if (pacer != nullptr) pacer->Wake();
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void stream_thread_c::Run() {
  for (;;) {
    if (pacer != nullptr) {
      pacer->AwaitTick(*this, period);
    } else {
      std::unique_lock<std::mutex> hold(mutex);
      wake.wait_for(hold, period, [this] { return !running; });
    }
    {
      std::unique_lock<std::mutex> hold(mutex);
      // A thread suspended for longer than a period waits here with its period already spent, so
      // Resume brings the next tick at once.
      wake.wait(hold, [this] { return resumed || !running; });
      if (!running) return;
    }
    // Called with the mutex free, so that the tick itself can call Suspend.
    tick();
  }
}

void manual_pacer_c::AwaitTick(const stream_thread_c& _thread, std::chrono::milliseconds _period) {
  std::unique_lock<std::mutex> hold(mutex);
  ++arrivals;
  ++waiting;
  last_period = _period;
  changed.notify_all();
  changed.wait(hold, [&] { return tickets > 0 || _thread.IsEnding(); });
  // An ending thread leaves its ticket for another thread.
  if (tickets > 0 && !_thread.IsEnding()) --tickets;
  --waiting;
  changed.notify_all();
}

void manual_pacer_c::Wake() {
  std::lock_guard<std::mutex> hold(mutex);
  changed.notify_all();
}

void manual_pacer_c::Release(int _count) {
  std::lock_guard<std::mutex> hold(mutex);
  tickets += _count;
  changed.notify_all();
}

namespace {

// Long enough for a loaded sanitizer build; only a broken test waits it out.
constexpr auto pacer_guard = std::chrono::seconds(30);

} // namespace

bool manual_pacer_c::AwaitArrivals(long _count) {
  std::unique_lock<std::mutex> hold(mutex);
  return changed.wait_for(hold, pacer_guard, [&] { return arrivals >= _count; });
}

bool manual_pacer_c::Step() {
  const auto guard = pacer_guard;
  std::unique_lock<std::mutex> hold(mutex);
  // Tickets released earlier are used up first, so the arrival awaited below follows this step's
  // own ticket: with 3 arrivals before, the fourth shows that the tick has returned.
  if (!changed.wait_for(hold, guard, [this] { return waiting > 0 && tickets == 0; })) return false;
  const long before = arrivals;
  ++tickets;
  changed.notify_all();
  return changed.wait_for(hold, guard, [&] { return arrivals > before; });
}

long manual_pacer_c::GetArrivals() const {
  std::lock_guard<std::mutex> hold(mutex);
  return arrivals;
}

std::chrono::milliseconds manual_pacer_c::GetLastPeriod() const {
  std::lock_guard<std::mutex> hold(mutex);
  return last_period;
}
