#include "app/stop_guard.h"

#include "platform/window/window.h"

#include <cstdio>
#include <cstdlib>

stop_guard_c::stop_guard_c() : stop_guard_c(hooks_t()) {}

stop_guard_c::stop_guard_c(hooks_t _hooks)
    : hooks(std::move(_hooks)), clock(hooks.clock != nullptr ? *hooks.clock : clock_c::System())
{
  if (!hooks.stop_requested)
    hooks.stop_requested = IsStopRequested;
  if (!hooks.action)
    hooks.action = EndStoppedGame;
  thread = std::thread([this] { Run(); });
}

stop_guard_c::~stop_guard_c()
{
  {
    std::lock_guard<std::mutex> hold(mutex);
    stopping = true;
  }
  stop_changed.notify_all();
  thread.join();
}

void stop_guard_c::EndStoppedGame()
{
  // _Exit skips the streams' flush at exit, and every clean-up the stuck
  // main thread might still be in the middle of.
  std::fflush(stdout);
  std::_Exit(0);
}

void stop_guard_c::Run()
{
  // A signal handler can wake no thread: the thread looks now and then.
  bool seen = false;
  double seen_at = 0.0;
  bool acted = false;
  std::unique_lock<std::mutex> hold(mutex);
  while (!stopping) {
    stop_changed.wait_for(hold, hooks.look_interval);
    if (stopping)
      break;
    if (!acted && hooks.stop_requested()) {
      const double now = clock.ReadSeconds();
      if (!seen) {
        seen = true;
        seen_at = now;
      } else if (now - seen_at > grace_seconds) {
        acted = true;
        hold.unlock();
        hooks.action();
        hold.lock();
      }
    }
    ++looks;
  }
}
