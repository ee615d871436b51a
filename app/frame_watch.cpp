#include "app/frame_watch.h"

#include "app/entry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

frame_watch_c::limits_t current_limits;
clock_c* test_clock = nullptr;
// By default the watchdog looks twice a second: a stuck frame ends the game
// at most that much after its limit.
frame_watch_c::watchdog_hooks_t watchdog_hooks;

// 25000 as "25,000".
std::string GroupThousands(size_t _value)
{
  std::string digits = std::to_string(_value);
  for (size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}

// What the part does, with how much it works on unless _counted is false.
std::string DescribePart(frame_watch_c::part_e _part, size_t _count, bool _counted)
{
  const std::string count = _counted ? GroupThousands(_count) + " " : std::string();
  switch (_part) {
  case frame_watch_c::part_mission:
    return "running the mission script and its commands";
  case frame_watch_c::part_objects:
    return "updating " + count + "game objects";
  case frame_watch_c::part_events:
    return _counted ? "delivering scheduled events (" + GroupThousands(_count) + " waiting)"
                    : "delivering scheduled events";
  case frame_watch_c::part_collisions:
    return "testing collisions of " + count + "bodies";
  case frame_watch_c::part_effects:
    return "updating " + count + "effects";
  case frame_watch_c::part_scenes:
    return "animating and drawing " + count + "scene objects";
  case frame_watch_c::part_loading:
    return "loading the level";
  default:
    return "following the camera, the sound and the HUD";
  }
}

} // namespace

frame_watch_c::limits_t frame_watch_c::GetLimits()
{
  return current_limits;
}

void frame_watch_c::SetLimits(const limits_t& _limits)
{
  current_limits = _limits;
}

void frame_watch_c::SetClock(clock_c* _clock)
{
  test_clock = _clock;
}

void frame_watch_c::SetWatchdogHooks(const watchdog_hooks_t& _hooks)
{
  watchdog_hooks = _hooks;
}

frame_watch_c::frame_watch_c()
{
  Reset();
}

frame_watch_c::~frame_watch_c() = default;

void frame_watch_c::Reset()
{
  if (watchdog)
    watchdog->EndFrame();
  // Never paused: the frames take wall time whatever the game does.
  timer = std::make_unique<timer_c>(false, test_clock != nullptr ? *test_clock : clock_c::System());
  frame_open = false;
  frame_parts.fill(0.0);
  part_counts.fill(0);
  slow_frames.clear();
}

double frame_watch_c::Now() const
{
  return timer->GetTime();
}

void frame_watch_c::BeginFrame(bool _judged)
{
  OpenFrame(_judged, false);
}

void frame_watch_c::OpenFrame(bool _judged, bool _start)
{
  // Made with the first frame or start: states that never play a level
  // keep no thread.
  if (!watchdog)
    watchdog = std::make_unique<frame_watchdog_c>(
        watchdog_hooks.clock != nullptr ? *watchdog_hooks.clock : clock_c::System(),
        watchdog_hooks.action ? watchdog_hooks.action : frame_watchdog_c::EndStuckGame, watchdog_hooks.look_interval);
  watchdog->BeginFrame(current_limits.stuck_frame_seconds, _start);
  frame_start = Now();
  mark = frame_start;
  frame_open = true;
  frame_judged = _judged;
  frame_is_start = _start;
  frame_parts.fill(0.0);
}

void frame_watch_c::BeginStart()
{
  Reset();
  OpenFrame(false, true);
  watchdog->SetPart(part_loading);
}

double frame_watch_c::GetStartSecondsLeft() const
{
  if (!frame_open || !frame_is_start)
    return HUGE_VAL;
  return current_limits.long_frame_seconds - (Now() - frame_start);
}

void frame_watch_c::EndStart()
{
  if (!frame_open || !frame_is_start)
    return;
  EndPart(part_loading);
  AbandonFrame();
  const double seconds = mark - frame_start;
  if (seconds <= current_limits.long_frame_seconds)
    return;
  const part_e part = part_e(std::max_element(frame_parts.begin(), frame_parts.end()) - frame_parts.begin());
  const std::string text = DescribeLongStart(seconds, part);
  Reset();
  throw std::runtime_error(text);
}

void frame_watch_c::BeginPart(part_e _part)
{
  if (watchdog)
    watchdog->SetPart(_part);
}

void frame_watch_c::EndPart(part_e _part, size_t _count)
{
  if (!frame_open)
    return;
  const double now = Now();
  frame_parts[size_t(_part)] += now - mark;
  part_counts[size_t(_part)] = _count;
  mark = now;
}

void frame_watch_c::AbandonFrame()
{
  if (watchdog)
    watchdog->EndFrame();
  frame_open = false;
}

frame_watch_c::part_e frame_watch_c::FindSlowestPart(double _window_start) const
{
  std::array<double, part_count> parts{};
  for (const slow_frame_t& frame : slow_frames) {
    // A frame that began before the window counts for its share inside.
    const double inside = std::min(frame.seconds, frame.end - _window_start);
    const double weight = frame.seconds > 0.0 ? inside / frame.seconds : 0.0;
    for (size_t part = 0; part < part_count; ++part)
      parts[part] += weight * frame.parts[part];
  }
  return part_e(std::max_element(parts.begin(), parts.end()) - parts.begin());
}

void frame_watch_c::EndFrame()
{
  if (!frame_open)
    return;
  EndPart(part_other);
  AbandonFrame();
  if (!frame_judged)
    return;
  const limits_t limits = current_limits;
  const double seconds = mark - frame_start;
  if (seconds > limits.long_frame_seconds) {
    const part_e part = part_e(std::max_element(frame_parts.begin(), frame_parts.end()) - frame_parts.begin());
    const std::string text = DescribeLongFrame(seconds, part, part_counts[part]);
    Reset();
    throw std::runtime_error(text);
  }
  if (seconds > limits.slow_frame_seconds)
    slow_frames.push_back({mark, seconds, frame_parts});
  const double window_start = mark - limits.window_seconds;
  while (!slow_frames.empty() && slow_frames.front().end <= window_start)
    slow_frames.pop_front();
  double slow_seconds = 0.0;
  for (const slow_frame_t& frame : slow_frames)
    slow_seconds += std::min(frame.seconds, frame.end - window_start);
  if (slow_seconds <= limits.slow_share * limits.window_seconds)
    return;
  const part_e part = FindSlowestPart(window_start);
  const std::string text =
      DescribeSlowFrames(slow_seconds, limits.window_seconds, limits.slow_frame_seconds, part, part_counts[part]);
  Reset();
  throw std::runtime_error(text);
}

std::string frame_watch_c::DescribeSlowFrames(double _slow_seconds, double _window, double _slow_frame,
                                              part_e _part, size_t _count)
{
  char text[160];
  std::snprintf(text, sizeof(text),
                "The level spent %.1f s of the last %.0f s in frames slower than %.1f s, mostly ", _slow_seconds,
                _window, _slow_frame);
  return text + DescribePart(_part, _count, true);
}

std::string frame_watch_c::DescribeLongFrame(double _seconds, part_e _part, size_t _count)
{
  char text[96];
  std::snprintf(text, sizeof(text), "A frame of the level took %.1f s, mostly ", _seconds);
  return text + DescribePart(_part, _count, true);
}

std::string frame_watch_c::DescribeStuckFrame(double _seconds, part_e _part)
{
  char text[96];
  std::snprintf(text, sizeof(text), "A frame of the level has not ended after %.0f s, ", _seconds);
  return text + DescribePart(_part, 0, false);
}

std::string frame_watch_c::DescribeLongStart(double _seconds, part_e _part)
{
  char text[96];
  std::snprintf(text, sizeof(text), "The level's start took %.1f s without a frame, mostly ", _seconds);
  return text + DescribePart(_part, 0, false);
}

std::string frame_watch_c::DescribeStuckStart(double _seconds, part_e _part)
{
  char text[96];
  std::snprintf(text, sizeof(text), "The level's start has not ended after %.0f s, ", _seconds);
  return text + DescribePart(_part, 0, false);
}

std::string frame_watch_c::DescribeStartOverrun(double _limit)
{
  char text[96];
  std::snprintf(text, sizeof(text), "the level's start took more than %.0f s without a frame", _limit);
  return text;
}

// --- The watchdog.

frame_watchdog_c::frame_watchdog_c(clock_c& _clock, action_t _action, std::chrono::milliseconds _look_interval)
    : clock(_clock), action(std::move(_action)), look_interval(_look_interval)
{
  thread = std::thread([this] { Run(); });
}

frame_watchdog_c::~frame_watchdog_c()
{
  {
    std::lock_guard<std::mutex> hold(mutex);
    stopping = true;
  }
  stop_changed.notify_all();
  thread.join();
}

void frame_watchdog_c::EndStuckGame(const std::string& _text)
{
  WriteCriticalError(std::runtime_error(_text));
  // _Exit skips the streams' flush at exit: what the mission printed last
  // tells the modder most about where it got stuck.
  std::fflush(stdout);
  // The main thread is stuck in the frame: nothing else can end the game.
  std::_Exit(1);
}

double frame_watchdog_c::Now()
{
  const int64 frequency = clock.GetCounterFrequency();
  if (frequency > 0)
    return double(clock.ReadCounter()) / double(frequency);
  return double(clock.ReadMilliseconds()) / 1000.0;
}

void frame_watchdog_c::BeginFrame(double _stuck_seconds, bool _start)
{
  stuck_seconds.store(_stuck_seconds);
  frame_is_start.store(_start);
  part.store(frame_watch_c::part_other);
  frame_start.store(Now());
}

void frame_watchdog_c::SetPart(frame_watch_c::part_e _part)
{
  part.store(_part);
}

void frame_watchdog_c::EndFrame()
{
  frame_start.store(-1.0);
}

void frame_watchdog_c::Run()
{
  // The start of the frame already told about, so that each stuck frame
  // is told once.
  double told = -1.0;
  std::unique_lock<std::mutex> hold(mutex);
  while (!stopping) {
    stop_changed.wait_for(hold, look_interval);
    if (stopping)
      break;
    const double start = frame_start.load();
    const double limit = stuck_seconds.load();
    if (start >= 0.0 && start != told && Now() - start > limit) {
      told = start;
      const auto running = frame_watch_c::part_e(part.load());
      const std::string text = frame_is_start.load() ? frame_watch_c::DescribeStuckStart(limit, running)
                                                     : frame_watch_c::DescribeStuckFrame(limit, running);
      hold.unlock();
      action(text);
      hold.lock();
    }
    ++looks;
  }
}
