#pragma once

#include "app/frame_watch.h"

#include <array>
#include <cstddef>

// Holds the level's frames under the game's memory ceiling
// (foundation/memory_ceiling.h) while it is set: at the end of each frame
// the bytes the game counts and the resident size of the process, which
// also shows what the C libraries and the drivers took, are checked
// against it. Past it, EndFrame throws memory_ceiling_error_c naming the
// part of the frame whose memory grew the most.
class frame_memory_c {
public:
  void BeginFrame();
  // What the memory grew by since the frame began or the last part ended
  // goes to the part.
  void EndPart(frame_watch_c::part_e _part);
  void EndFrame();

  // "the effects and sounds"
  static const char* DescribePart(frame_watch_c::part_e _part);

private:
  struct sample_t {
    size_t held = 0;
    size_t resident = 0;
  };
  static sample_t Sample();

  bool frame_open = false;
  sample_t mark;
  size_t refusals = 0;
  // What each part grew by in this frame, counted and resident.
  std::array<size_t, frame_watch_c::part_count> held_grown{};
  std::array<size_t, frame_watch_c::part_count> resident_grown{};
};
