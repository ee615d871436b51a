#pragma once

// What the career's mission maps mark: where the player starts, the targets
// and the course, each where its own mission script places it (the scripts
// name the player's plane or cannon and the targets by their positions).
// The career's list pairs each mission's script with its map scene.

#include "tools/demo_data/map_view.h"

#include <vector>

namespace demo {

struct map_mark_t {
  float x, z;
  enum kind_e { start, ring, enemy, building } kind;
};

struct mission_map_t {
  // The map's scene and picture are named after it.
  const char* name;
  // The script, as the career's list names it.
  const char* script;
  map_view_t view;
  // One start mark, where the player's plane or cannon is created.
  std::vector<map_mark_t> marks;
  // A dashed line through its points, in order: the course the player
  // flies or the enemy takes.
  std::vector<map_point_t> course;
};

// The bomber's route over the lake, from its start to where it gets away
// (the units' scene places it and walks it along this route).
inline const std::vector<map_point_t> bomber_course = {
    {-1600, -150}, {-600, -150}, {600, -150}, {1700, -150}, {2800, -150}};

inline const std::vector<mission_map_t> mission_maps = {
    {"map01",
     "data\\missions\\mission01.lua",
     first_flight_map,
     {{0, -2600, map_mark_t::start}, {0, -1000, map_mark_t::ring}, {0, 900, map_mark_t::ring},
      {0, 2900, map_mark_t::ring}},
     {{0, -2600}, {0, 2900}}},
    {"map02",
     "data\\missions\\mission02.lua",
     dogfight_map,
     {{0, -3200, map_mark_t::start}, {-80, -3800, map_mark_t::enemy}, {0, -3880, map_mark_t::enemy},
      {80, -3800, map_mark_t::enemy}},
     {}},
    {"map03",
     "data\\missions\\mission03.lua",
     ground_base_map,
     {{0, -900, map_mark_t::start}, {-120, 420, map_mark_t::building}, {60, 380, map_mark_t::building},
      {-40, 600, map_mark_t::building}, {140, 560, map_mark_t::building}, {-220, 500, map_mark_t::enemy},
      {240, 460, map_mark_t::enemy}, {40, 760, map_mark_t::enemy}, {-20, 250, map_mark_t::enemy}},
     {}},
    // The bomber crosses the valley from west to east (left to right) over
    // the lake; the player starts in the south-west.
    {"map04",
     "data\\missions\\mission04.lua",
     bomber_map,
     {{-1500, -1400, map_mark_t::start}, {bomber_course.front().x, bomber_course.front().z, map_mark_t::enemy}},
     bomber_course},
    // The shore cannon on the lake's north bank, and the three fighters of
    // the raid coming up the valley at it.
    {"map05",
     "data\\missions\\mission05.lua",
     shore_battery_map,
     {{600, 250, map_mark_t::start}, {500, -2600, map_mark_t::enemy}, {600, -2700, map_mark_t::enemy},
      {700, -2600, map_mark_t::enemy}},
     {{600, -2600}, {600, 250}}},
};

} // namespace demo
