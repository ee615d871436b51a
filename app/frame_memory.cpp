/*
 * Shares out one frame's memory growth among its parts, by sampling where each part ends, so that
 * the error past the ceiling can name a part. BeginFrame opens the frame, EndPart calls follow in
 * the order the parts ran, and EndFrame closes it and checks. With no ceiling set at BeginFrame
 * the other two do nothing.
 */
#include "app/frame_memory.h"

#include "foundation/memory_ceiling.h"

#include <algorithm>
#include <string>

frame_memory_c::sample_t frame_memory_c::Sample()
{
  return {memory_ceiling_c::GetHeld(), memory_ceiling_c::ReadResident()};
}

void frame_memory_c::BeginFrame()
{
  frame_open = memory_ceiling_c::IsSet();
  if (!frame_open)
    return;
  mark = Sample();
  refusals = memory_ceiling_c::GetRefusals();
  held_grown.fill(0);
  resident_grown.fill(0);
}

void frame_memory_c::EndPart(frame_watch_c::part_e _part)
{
  if (!frame_open)
    return;
  const sample_t now = Sample();
  // The sizes are unsigned: the minimum makes a part that freed memory count as 0 instead of
  // wrapping. From 100 to 80 gives 80 - 80 = 0, from 80 to 100 gives 20.
  held_grown[size_t(_part)] += now.held - std::min(now.held, mark.held);
  resident_grown[size_t(_part)] += now.resident - std::min(now.resident, mark.resident);
  mark = now;
}

void frame_memory_c::EndFrame()
{
  if (!frame_open)
    return;
  EndPart(frame_watch_c::part_other);
  frame_open = false;
  const auto grown_most = [](const std::array<size_t, frame_watch_c::part_count>& _grown) {
    return "while " + std::string(DescribePart(frame_watch_c::part_e(
                          std::max_element(_grown.begin(), _grown.end()) - _grown.begin())));
  };
  try {
    memory_ceiling_c::Check(refusals);
  } catch (const memory_ceiling_error_c& _error) {
    // The reason comes from the failed check, the part from the counted growth. The resident check
    // below goes by resident growth, which may name another part.
    throw memory_ceiling_error_c(grown_most(held_grown).c_str(), _error.GetReason());
  }
  memory_ceiling_c::CheckResident(mark.resident, grown_most(resident_grown).c_str());
}

const char* frame_memory_c::DescribePart(frame_watch_c::part_e _part)
{
  switch (_part) {
  case frame_watch_c::part_mission:
    return "running the mission script and its commands";
  case frame_watch_c::part_objects:
    return "updating the game objects";
  case frame_watch_c::part_events:
    return "delivering scheduled events";
  case frame_watch_c::part_collisions:
    return "testing collisions";
  case frame_watch_c::part_effects:
    return "updating the effects";
  case frame_watch_c::part_scenes:
    return "animating and drawing the scenes";
  default:
    return "following the camera, the sound and the HUD";
  }
}
