/*
 * Draws scene objects by filling a local record from each one and passing it to the overload of
 * the same name that takes the record. The part common to all of them comes from DrawableOf.
 * Nothing is checked here: a lost device, absent geometry or an absent texture is dealt with in
 * the record overloads. Maps and meshes travel as pointers, so they must stay alive until the call
 * returns.
 */
#include <algorithm>
#include <cmath>

#include "renderer/d3d_renderer.h"
#include "scene/emitter.h"
#include "scene/forest.h"
#include "scene/sky_box.h"
#include "scene/terrain.h"
#include "scene/trail.h"
#include "scene/water.h"

// The scene library's special drawables reach the device through their
// plain records: each operation copies what the renderer reads of the
// object and hands it to the record form.

namespace {

d3d_drawable_t DrawableOf(const null_object_c& _object)
{
  d3d_drawable_t drawable;
  drawable.flags = _object.GetFlags();
  drawable.clip_flags = _object.GetClipFlags();
  drawable.dissolve = _object.GetTotalDissolve();
  drawable.view_transformation = _object.GetViewTransformation();
  drawable.world_transformation = _object.GetWorldTransformation();
  return drawable;
}

// The sign is dropped, so spins from -3 to 2 give 3, and the result is 0 only when all six
// components are 0. The record overload compares it with 0 to choose between spinning and still
// particles.
float LargestMagnitude(const vector3_c& _a, const vector3_c& _b)
{
  return std::max({std::fabs(_a.x), std::fabs(_a.y), std::fabs(_a.z), std::fabs(_b.x), std::fabs(_b.y),
                   std::fabs(_b.z)});
}

} // namespace

void d3d_renderer_c::DrawSkyBox(const sky_box_c& _sky_box)
{
  d3d_sky_box_t record;
  record.object = DrawableOf(_sky_box);
  // A face may have no map: the record overload skips it and still draws the others.
  for (uint face = 0; face < sky_box_c::face_count; ++face)
    record.faces[face] = _sky_box.GetColorMap(face);
  DrawSkyBox(record);
}

void d3d_renderer_c::DrawTrail(const trail_c& _trail, const mesh_c* _mesh0, const vector3_c* _cross_points0,
                               const mesh_c* _mesh1, const vector3_c* _cross_points1, float _time)
{
  d3d_trail_t record;
  record.object = DrawableOf(_trail);
  // A lifetime of 0 or less makes the record overload return before it draws, as it divides by
  // this value.
  record.segment_lifetime = _trail.GetLifetime();
  record.color_map = _trail.GetColorMap();
  DrawTrail(record, _mesh0, _cross_points0, _mesh1, _cross_points1, _time);
}

void d3d_renderer_c::DrawEmitter(const emitter_c& _emitter, const mesh_c* _particles, float _time)
{
  d3d_emitter_t record;
  record.object = DrawableOf(_emitter);
  record.gravity = _emitter.gravity;
  record.start_size = _emitter.GetBirthSize();
  record.end_size = _emitter.GetDeathSize();
  record.start_color = _emitter.birth_color;
  record.end_color = _emitter.death_color;
  record.rotation = euler_c(_emitter.particle_rotation.x, _emitter.particle_rotation.y, _emitter.particle_rotation.z);
  // Particles spin when either end of the spin range turns them.
  record.spin = LargestMagnitude(_emitter.spin_min, _emitter.spin_max);
  record.color_map = _emitter.GetColorMap();
  DrawEmitter(record, _particles, _time);
}

void d3d_renderer_c::DrawForest(const forest_c& _forest, const std::vector<mesh_c*>& _meshes)
{
  d3d_forest_t record;
  record.object = DrawableOf(_forest);
  record.color_map = _forest.GetColorMap();
  DrawForest(record, _meshes);
}

void d3d_renderer_c::DrawWater(const water_c& _water, const mesh_c* _grid, float _time)
{
  d3d_water_t record;
  record.object = DrawableOf(_water);
  record.visibility_range = _water.GetVisibilityRange();
  // The record overload splits each velocity into a direction and a speed, and turns a length of 0
  // or less into frequency 0.
  for (uint wave = 0; wave < water_c::wave_count; ++wave) {
    record.amplitudes[wave] = _water.GetWaveAmplitude(wave);
    record.lengths[wave] = _water.GetWaveLength(wave);
    record.velocities[wave] = _water.GetWaveVelocity(wave);
  }
  record.reflection_map = _water.GetReflectionMap();
  record.caustic_map = _water.GetCausticMap();
  // Scale and intensity must both be above 0, or the caustic stage stays off.
  record.caustic_scale = _water.GetCausticScale();
  record.caustic_intensity = _water.GetCausticIntensity();
  DrawWater(record, _grid, _time);
}

void d3d_renderer_c::DrawTerrain(const terrain_c& _terrain)
{
  d3d_terrain_t record;
  record.object = DrawableOf(_terrain);
  record.mesh = _terrain.GetMesh();
  // Layer 0 is required for drawing; layer 1 is an optional detail map.
  for (uint layer = 0; layer < terrain_c::map_count; ++layer)
    record.layers[layer] = _terrain.GetColorMap(layer);
  DrawTerrain(record);
}
