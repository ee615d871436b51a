#pragma once

#include "app/timer.h"

#include <array>
#include <cstddef>
#include <string>

// Watches how long the level's frames take and on what. The mission's own
// budget sees only the script; what the script made (objects, events,
// collision bodies, effects, scene objects) costs the level its frames
// afterwards, and a command that takes long is only measured by the script
// once it returns. When the frames of a whole window of wall time take, on
// average, far longer than any mission that plays correctly makes them,
// EndFrame throws an error naming the part of the frame that took the time
// and how much it was working on.
class frame_watch_c {
public:
  // The parts of a level frame, each with what it works on.
  enum part_e {
    part_mission,    // the script, its timers and the commands they call
    part_objects,    // the game objects' updates and the generated groups
    part_events,     // the scheduled events delivered
    part_collisions, // the collision bodies
    part_effects,    // the effects and sounds
    part_scenes,     // animating, preparing and drawing the scenes
    part_other,      // camera, listener, HUD markers, menus
    part_count
  };

  // Average frame seconds over a window of this many wall seconds past
  // which the level ends. Far above what a correct mission makes on a
  // loaded machine under the sanitizers (a frame of 3 s is a third of a
  // frame per second), and low enough that a level that never gets
  // through its frames ends within about a minute. A single frame longer
  // than the window (one command that loads for a minute) counts alone.
  struct limits_t {
    double window_seconds = 30.0;
    double slow_frame_seconds = 3.0;
  };
  static limits_t GetLimits();
  // For harnesses and tests that play slow levels on purpose.
  static void SetLimits(const limits_t& _limits);

  // Reads the counters of the clock (the application clock's, which do not
  // pause).
  explicit frame_watch_c(clock_c& _clock);

  // Forgets every frame: a new level starts its own window.
  void Reset();
  void BeginFrame();
  // The time since the frame began or the last part ended goes to the
  // part; _count is how much it works on now.
  void EndPart(part_e _part, size_t _count = 0);
  // Ends the frame (what is left of it goes to part_other) and judges the
  // window once it spans its wall time: too slow throws std::runtime_error.
  void EndFrame();

  // The text the error gives for the window's numbers.
  static std::string DescribeSlowFrames(double _average, double _window, part_e _part, size_t _count);

private:
  // Never paused: the frames take wall time whatever the game does.
  timer_c timer;
  bool frame_open = false;
  double frame_start = 0.0;
  double mark = 0.0;
  bool window_open = false;
  double window_start = 0.0;
  int window_frames = 0;
  std::array<double, part_count> frame_parts{};
  // The window's seconds by part; together, all of its frames.
  std::array<double, part_count> window_parts{};
  std::array<size_t, part_count> part_counts{};
};
