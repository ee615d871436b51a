#include "app/frame_watch.h"

#include <cstdio>
#include <numeric>
#include <stdexcept>

namespace {

frame_watch_c::limits_t current_limits;

// 25000 as "25,000".
std::string GroupThousands(size_t _value)
{
  std::string digits = std::to_string(_value);
  for (size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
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

frame_watch_c::frame_watch_c(clock_c& _clock) : timer(false, _clock) {}

void frame_watch_c::Reset()
{
  frame_open = false;
  window_open = false;
  window_frames = 0;
  frame_parts.fill(0.0);
  window_parts.fill(0.0);
  part_counts.fill(0);
}

void frame_watch_c::BeginFrame()
{
  frame_start = timer.GetTime();
  mark = frame_start;
  frame_open = true;
  if (!window_open) {
    window_open = true;
    window_start = frame_start;
  }
}

void frame_watch_c::EndPart(part_e _part, size_t _count)
{
  if (!frame_open)
    return;
  const double now = timer.GetTime();
  frame_parts[size_t(_part)] += now - mark;
  part_counts[size_t(_part)] = _count;
  mark = now;
}

void frame_watch_c::EndFrame()
{
  if (!frame_open)
    return;
  EndPart(part_other);
  frame_open = false;
  const double frame_seconds = mark - frame_start;
  // A frame as long as the window (one command that ran for a minute) is
  // judged alone, whatever fast frames came before it.
  if (frame_seconds >= current_limits.window_seconds) {
    window_start = frame_start;
    window_frames = 0;
    window_parts.fill(0.0);
  }
  ++window_frames;
  for (size_t part = 0; part < part_count; ++part)
    window_parts[part] += frame_parts[part];
  frame_parts.fill(0.0);
  const double span = mark - window_start;
  if (span < current_limits.window_seconds)
    return;
  const double average = std::accumulate(window_parts.begin(), window_parts.end(), 0.0) / double(window_frames);
  if (average > current_limits.slow_frame_seconds) {
    size_t slowest = 0;
    for (size_t part = 1; part < part_count; ++part) {
      if (window_parts[part] > window_parts[slowest])
        slowest = part;
    }
    const std::string text = DescribeSlowFrames(average, span, part_e(slowest), part_counts[slowest]);
    Reset();
    throw std::runtime_error(text);
  }
  Reset();
}

std::string frame_watch_c::DescribeSlowFrames(double _average, double _window, part_e _part, size_t _count)
{
  const std::string count = GroupThousands(_count);
  std::string what;
  switch (_part) {
  case part_mission:
    what = "running the mission script and its commands";
    break;
  case part_objects:
    what = "updating " + count + " game objects";
    break;
  case part_events:
    what = "delivering scheduled events (" + count + " waiting)";
    break;
  case part_collisions:
    what = "testing collisions of " + count + " bodies";
    break;
  case part_effects:
    what = "updating " + count + " effects";
    break;
  case part_scenes:
    what = "animating and drawing " + count + " scene objects";
    break;
  default:
    what = "following the camera, the sound and the HUD";
    break;
  }
  char text[128];
  std::snprintf(text, sizeof(text), "The level's frames took %.1f s on average over the last %.0f s, mostly ",
                _average, _window);
  return text + what;
}
