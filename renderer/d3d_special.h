#pragma once

#include <cfloat>

#include "foundation/euler.h"
#include "foundation/matrix.h"
#include "foundation/vector.h"

class map_c;
class mesh_c;

// What the renderer reads of the scene library's special drawables. The
// scene objects fill these records and call the record forms of the draw
// operations; every map may be null.

// The part every drawable gives: object flags (0x4 depth test, 0x10 fog,
// 0x1000 additive, 0x20000 face camera, 0x40000 self target, 0x80000
// world coordinates), clip flags, the total dissolve, its view (object to
// camera) and world transformations.
struct d3d_drawable_t {
  uint flags = 0;
  uint clip_flags = 0;
  float dissolve = 0.0f;
  matrix34_c view_transformation = Identity();
  matrix34_c world_transformation = Identity();

  static matrix34_c Identity() { return matrix34_c().SetIdentity(); }
};

inline constexpr uint d3d_object_face_camera = 0x20000;
inline constexpr uint d3d_object_self_target = 0x40000;
inline constexpr uint d3d_object_world_coordinates = 0x80000;

// A particle emitter: its particles move on the vertex processor.
struct d3d_emitter_t {
  d3d_drawable_t object;
  vector3_c gravity;
  float start_size = 0.0f, end_size = 0.0f;
  vector3_c start_color, end_color;
  // Heading, pitch and bank turning every particle; all zero for none.
  euler_c rotation;
  // Non-zero for spinning particles.
  float spin = 0.0f;
  const map_c* color_map = nullptr;
};

// A trail: segments fade over their lifetime.
struct d3d_trail_t {
  d3d_drawable_t object;
  float segment_lifetime = 1.0f;
  const map_c* color_map = nullptr;
};

// Water: a grid whose three waves the vertex processor raises.
struct d3d_water_t {
  d3d_drawable_t object;
  // FLT_MAX or more: the waves keep their height at every distance.
  float visibility_range = FLT_MAX;
  float amplitudes[3] = {};
  float lengths[3] = {};
  vector3_c velocities[3];
  // Must give a cube texture.
  const map_c* reflection_map = nullptr;
  const map_c* caustic_map = nullptr;
  float caustic_scale = 0.0f;
  float caustic_intensity = 0.0f;
};

// Terrain: its mesh and colour maps of layers 0 and 1.
struct d3d_terrain_t {
  d3d_drawable_t object;
  const mesh_c* mesh = nullptr;
  const map_c* layers[2] = {};
};

// A drawable sky box: one map per face, +X, -X, +Y, -Y, +Z, -Z.
struct d3d_sky_box_t {
  d3d_drawable_t object;
  const map_c* faces[6] = {};
};

// A forest: the colour map of its tree billboards.
struct d3d_forest_t {
  d3d_drawable_t object;
  const map_c* color_map = nullptr;
};
