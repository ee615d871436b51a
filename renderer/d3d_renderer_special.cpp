#include "renderer/d3d_renderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/usage_record.h"
#include "renderer/d3d_draw_helpers.h"
#include "renderer/d3d_geometry.h"
#include "renderer/d3d_texture.h"
#include "scene/camera.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/null_object.h"
#include "scene/primitive_set.h"
#include "scene/sprite.h"

// The special drawables inside the 3D pass: particle emitters, trails and
// water moved by the built-in vertex programs, terrain with a detail layer
// laid on in object coordinates, sky boxes and alpha-tested forests.

namespace {

using namespace d3d_draw;

constexpr int facing_particles = 1, plane_particles = 2, rotated_particles = 3, spinning_particles = 4,
              rotated_spinning_particles = 5, targeting_particles = 6, trail_shader = 7, water_shader = 8;

const d3d_geometry_c* GeometryOf(const mesh_c* _mesh)
{
  return _mesh ? dynamic_cast<const d3d_geometry_c*>(_mesh->GetGeometryHandle()) : nullptr;
}
const d3d_texture_c* TextureOf(const map_c* _map, float _time)
{
  return _map ? dynamic_cast<const d3d_texture_c*>(_map->GetTexture(_time)) : nullptr;
}

// Texture coordinates 0 to 1 brought in by half a texel at each side. Two
// coordinates go through a texture transformation as (u, v, 1), so the
// offset stands in row 2.
matrix34_c SkyFaceInset(const d3d_texture_c& _texture)
{
  const std::shared_ptr<gfx_base_texture_c> base = _texture.GetBaseTexture();
  const gfx_surface_desc_t desc = base ? base->GetLevelDesc(0) : gfx_surface_desc_t{};
  matrix34_c inset;
  inset.SetIdentity();
  const uint sides[2] = {desc.width, desc.height};
  for (int axis = 0; axis < 2; ++axis)
    if (sides[axis] > 1) {
      inset.m[axis][axis] = float(sides[axis] - 1) / float(sides[axis]);
      inset.m[2][axis] = 0.5f / float(sides[axis]);
    }
  return inset;
}

// The vertices of a trail ribbon's rows (two edge points each, drawn as a
// strip); null when the geometry holds no set.
const std::vector<vertex_t>* RowVerticesOf(const d3d_geometry_c& _geometry)
{
  const auto& sets = _geometry.definition.primitive_sets;
  if (sets.empty() || !sets.front() || _geometry.ranges.empty())
    return nullptr;
  return &sets.front()->vertices;
}

// The distance from the origin to the line segment from _a to _b.
float DistanceFromOrigin(const vector3_c& _a, const vector3_c& _b)
{
  const vector3_c along = _b - _a;
  const float length2 = along.x * along.x + along.y * along.y + along.z * along.z;
  float t = 0.0f;
  if (length2 > 0.0f)
    t = std::clamp(-(_a.x * along.x + _a.y * along.y + _a.z * along.z) / length2, 0.0f, 1.0f);
  return (_a + along * t).Length();
}

bool IsZero(const euler_c& _angles) { return _angles.heading == 0.0f && _angles.pitch == 0.0f && _angles.bank == 0.0f; }

} // namespace

float d3d_renderer_c::OpacityOf(const d3d_drawable_t& _object) const
{
  const float opacity = (1.0f - _object.dissolve) * scene_opacity;
  return std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
}

void d3d_renderer_c::SetSpecialStates(const d3d_drawable_t& _object, gfx_cull_e _cull, bool _depth_write)
{
  SetTarget(0, true, true, true, true, nullptr);
  ResetTargets(1);
  SetNormalizeNormals(false);
  SetCullMode(_cull);
  SetClipping(_object.clip_flags != 0);
  SetDepth(depth_test && (_object.flags & object_depth_test), _depth_write, gfx_cmp_e::less);
  SetStencilOff();
  SetSpecular(false);
  SetLighting(false);
  SetColorVertex(false);
  d3d_setup_c::SetPixelShader(0);
}

void d3d_renderer_c::SetRegisters(uint _register, const matrix34_c& _matrix, uint _rows)
{
  // The registers hold the columns of the row-vector matrix.
  for (uint column = 0; column < _rows && column < 3; ++column)
    SetVertexConstant(_register + column, _matrix.m[0][column], _matrix.m[1][column], _matrix.m[2][column],
                      _matrix.m[3][column]);
}

void d3d_renderer_c::SetParticleStates(const d3d_drawable_t& _object, bool _gouraud)
{
  const bool additive = _object.flags & sprite_additive;
  SetSpecialStates(_object, gfx_cull_e::none, false);
  SetAlphaTest(true, 0.01f);
  SetBlending(true, gfx_blend_e::src_alpha, additive ? gfx_blend_e::one : gfx_blend_e::inv_src_alpha);
  SetGouraud(_gouraud);
  SetFog(nullptr, false);
}

void d3d_renderer_c::DrawEmitter(const d3d_emitter_t& _emitter, const mesh_c* _particles, float _time)
{
  const d3d_geometry_c* geometry = GeometryOf(_particles);
  if (device_lost || !in_3d || !current_camera || !geometry)
    return;
  const float opacity = OpacityOf(_emitter.object);
  SetParticleStates(_emitter.object, false);
  if (const d3d_texture_c* texture = TextureOf(_emitter.color_map, _time)) {
    const stage_op_t modulate = Op(op_e::modulate, gfx_ta_texture, gfx_ta_current);
    SetStage(0, modulate, modulate, texture, 0, nullptr, 0.0f);
    SetSampler(0, texture->level_count > 1, _emitter.color_map->filtering, false, 0);
    DisableStage(1);
  } else
    DisableStage(0);
  SetStreams(geometry, nullptr);

  const matrix44_c& view_projection = current_camera->GetViewProjection();
  const matrix44_c m = (_emitter.object.flags & d3d_object_world_coordinates)
                           ? view_projection
                           : Extend(_emitter.object.world_transformation) * view_projection;
  const vector3_c half_gravity = _emitter.gravity * 0.5f;
  if (_emitter.object.flags & d3d_object_face_camera) {
    // Sizes in projected units: divided by the view's extent per unit depth.
    const float h = current_camera->GetHorizontalExtent(), v = current_camera->GetVerticalExtent();
    auto scale = [&](float _size) { return vector3_c(h > 0.0f ? _size / h : 0.0f, v > 0.0f ? -_size / v : 0.0f, 0.0f); };
    const vector3_c start_scale = scale(_emitter.start_size), end_scale = scale(_emitter.end_size);
    SetVertexFormat(facing_particles, geometry->definition.format);
    SetVertexConstantMatrix(0, m);
    SetVertexConstant(8, _time);
    SetVertexConstant(9, half_gravity, 1.0f);
    SetVertexConstant(10, start_scale.x, start_scale.y);
    SetVertexConstant(11, end_scale.x - start_scale.x, end_scale.y - start_scale.y);
    SetVertexConstant(12, _emitter.start_color, opacity);
    SetVertexConstant(13, _emitter.end_color - _emitter.start_color, -opacity);
  } else {
    const bool rotated = !IsZero(_emitter.rotation);
    int shader = _emitter.spin != 0.0f ? (rotated ? rotated_spinning_particles : spinning_particles)
                                       : (rotated ? rotated_particles : plane_particles);
    if (_emitter.object.flags & d3d_object_self_target)
      shader = targeting_particles;
    SetVertexFormat(shader, geometry->definition.format);
    if (rotated && shader != targeting_particles) {
      const int reg = FindVertexConstant(shader, "rotation");
      if (reg >= 0)
        SetRegisters(uint(reg), matrix34_c().SetRotation(_emitter.rotation), 3);
    }
    SetVertexConstantMatrixByName(shader, "projection", m);
    SetVertexConstantByName(shader, "cur_time", _time);
    SetVertexConstantByName(shader, "half_gravity", half_gravity, 1.0f);
    SetVertexConstantByName(shader, "start_scale", _emitter.start_size, -_emitter.start_size);
    SetVertexConstantByName(shader, "end_scale", _emitter.end_size, -_emitter.end_size);
    SetVertexConstantByName(shader, "start_color", _emitter.start_color, opacity);
    SetVertexConstantByName(shader, "end_color", _emitter.end_color, 0.0f);
    if (shader == targeting_particles)
      SetVertexConstantByName(shader, "target", _emitter.object.world_transformation.GetTranslation(), 1.0f);
  }
  if (geometry->Draw(0, 0, -1))
    usage_record_c::Count("draw", "emitter");
}

void d3d_renderer_c::DrawTrail(const d3d_trail_t& _trail, const mesh_c* _mesh0, const vector3_c* _heads0,
                               const mesh_c* _mesh1, const vector3_c* _heads1, float _time)
{
  const d3d_geometry_c* geometries[2] = {GeometryOf(_mesh0), GeometryOf(_mesh1)};
  const vector3_c* heads[2] = {_heads0, _heads1};
  // A lifetime not above 0 fades every segment at once: nothing to show.
  if (device_lost || !in_3d || !current_camera || !geometries[0] || !geometries[1] || !_heads0 || !_heads1 ||
      !(_trail.segment_lifetime > 0.0f))
    return;
  const float opacity = OpacityOf(_trail.object);
  SetParticleStates(_trail.object, true);
  if (const d3d_texture_c* texture = TextureOf(_trail.color_map, 0.0f)) {
    const stage_op_t modulate = Op(op_e::modulate, gfx_ta_texture, gfx_ta_current);
    SetStage(0, modulate, modulate, texture, 0, nullptr, 0.0f);
    SetSampler(0, texture->level_count > 1, _trail.color_map->filtering, false, 0);
    DisableStage(1);
  } else
    DisableStage(0);
  // Trail vertices are in world coordinates.
  SetVertexConstantMatrix(0, current_camera->GetViewProjection());
  SetVertexConstant(8, opacity, _time, _trail.segment_lifetime, 1.0f / _trail.segment_lifetime);
  const matrix34_c& eye = current_camera->GetInverseWorldTransformation();
  for (int i = 0; i < 2; ++i) {
    const d3d_geometry_c& geometry = *geometries[i];
    SetStreams(&geometry, nullptr);
    SetVertexFormat(trail_shader, geometry.definition.format);
    SetVertexConstant(9, heads[i][0], 1.0f);
    SetVertexConstant(10, heads[i][1], 1.0f);
    // A ribbon is flat: where it passes through or close by the eye, its
    // near part spreads over the screen as a hard-edged sheet, however
    // narrow the smoke. A segment is left out when an edge of it comes
    // nearer the eye than twice the ribbon's width, or when it lies wholly
    // behind the eye; the rest, seen from the side or end-on farther out,
    // are drawn in runs between those left out.
    const float nearest = 2.0f * (heads[i][0] - heads[i][1]).Length();
    const std::vector<vertex_t>* vertices = RowVerticesOf(geometry);
    const int rows = vertices ? int(std::min<size_t>(vertices->size(), geometry.ranges.front().vertex_count) / 2) : 0;
    // An edge point of a row, in the eye's space.
    auto point_of = [&](int _row, int _edge) {
      const vertex_t& vertex = (*vertices)[size_t(2 * _row + _edge)];
      // The shader puts the head row's edges at the current cross points.
      const float head = vertex.normal.y;
      const vector3_c& point = head == 1.0f ? heads[i][0] : head == 2.0f ? heads[i][1] : vertex.position;
      return point * eye;
    };
    // Drawn: clear of the eye and not wholly behind it.
    auto drawn = [&](int _segment) {
      bool ahead = false;
      for (int edge = 0; edge < 2; ++edge) {
        const vector3_c from = point_of(_segment, edge), to = point_of(_segment + 1, edge);
        if (!(DistanceFromOrigin(from, to) >= nearest))
          return false;
        ahead = ahead || from.z > 0.0f || to.z > 0.0f;
      }
      return ahead;
    };
    int run = 0;
    for (int segment = 0; segment < rows; ++segment) {
      if (segment + 1 < rows && drawn(segment)) {
        ++run;
        continue;
      }
      // Segment r, between rows r and r + 1, is the strip's triangles 2r and 2r + 1.
      if (run > 0 && geometry.Draw(0, 2 * (segment - run), 2 * run))
        usage_record_c::Count("draw", "trail");
      run = 0;
    }
  }
}

void d3d_renderer_c::DrawWater(const d3d_water_t& _water, const mesh_c* _grid, float _time)
{
  const d3d_geometry_c* geometry = GeometryOf(_grid);
  const d3d_texture_c* reflection = TextureOf(_water.reflection_map, 0.0f);
  if (device_lost || !in_3d || !current_camera || !geometry || !reflection || !reflection->cube_texture)
    return;
  SetSpecialStates(_water.object, gfx_cull_e::ccw, false);
  SetWorldMatrix(0, _water.object.view_transformation);
  SetAlphaTest(false, 0.0f);
  SetBlending(true, gfx_blend_e::one, gfx_blend_e::inv_src_alpha);
  SetGouraud(true);
  SetFog(nullptr, false);
  SetStage(0, Op(op_e::modulate, gfx_ta_texture, gfx_ta_diffuse), Op(op_e::select_arg1, gfx_ta_diffuse), reflection, 0,
           nullptr, 0.0f);
  SetSampler(0, reflection->level_count > 1, _water.reflection_map->filtering, _water.reflection_map->wrap, 0);
  const gfx_caps_t& caps = GetCaps();
  const d3d_texture_c* caustic = TextureOf(_water.caustic_map, _time);
  if (caustic && (caps.texture_op_caps & GfxTextureOpCap(op_e::multiply_add)) && GetStageCount() >= 2 &&
      caps.max_simultaneous_textures >= 2 && _water.caustic_intensity > 0.0f && _water.caustic_scale > 0.0f) {
    SetStage(1, Op3(op_e::multiply_add, gfx_ta_current, gfx_ta_texture, gfx_ta_specular), Op(op_e::select_arg1, gfx_ta_current),
             caustic, 1, nullptr, 0.0f);
    SetSampler(1, caustic->level_count > 1, _water.caustic_map->filtering, _water.caustic_map->wrap, 0);
    DisableStage(2);
  } else
    DisableStage(1);

  SetStreams(geometry, nullptr);
  SetVertexFormat(water_shader, geometry->definition.format);
  const int shader = water_shader;
  SetVertexConstantMatrixByName(shader, "proj_transformation", current_camera->GetViewProjection());
  const int world = FindVertexConstant(shader, "world_transformation");
  if (world >= 0)
    SetRegisters(uint(world), _water.object.view_transformation * current_camera->GetWorldTransformation(), 3);
  float dir_x[3], dir_z[3], offset[3], freq[3];
  for (int i = 0; i < 3; ++i) {
    const vector3_c& velocity = _water.velocities[i];
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    dir_x[i] = speed > 0.0f ? velocity.x / speed : 0.0f;
    dir_z[i] = speed > 0.0f ? velocity.z / speed : 0.0f;
    offset[i] = _time * speed;
    // A wave without length has no frequency rather than an infinite one.
    freq[i] = _water.lengths[i] > 0.0f ? 2.0f * std::numbers::pi_v<float> / _water.lengths[i] : 0.0f;
  }
  SetVertexConstantByName(shader, "waves_dir_x", dir_x[0], dir_x[1], dir_x[2], 0.0f);
  SetVertexConstantByName(shader, "waves_dir_z", dir_z[0], dir_z[1], dir_z[2], 0.0f);
  SetVertexConstantByName(shader, "waves_offset", offset[0], offset[1], offset[2], 0.0f);
  SetVertexConstantByName(shader, "waves_amp", _water.amplitudes[0], _water.amplitudes[1], _water.amplitudes[2], 0.0f);
  SetVertexConstantByName(shader, "waves_freq", freq[0], freq[1], freq[2], 0.0f);
  SetVertexConstantByName(shader, "camera_pos", current_camera->GetWorldTransformation().GetTranslation(), 1.0f);
  SetVertexConstantByName(shader, "inv_caustic_scale", _water.caustic_scale > 0.0f ? 1.0f / _water.caustic_scale : 0.0f);
  SetVertexConstantByName(shader, "caustic_intensity", _water.caustic_intensity);
  // A range not above 0 shows no waves at all.
  const float range = _water.visibility_range;
  SetVertexConstantByName(shader, "inv_visibility_range", range >= FLT_MAX ? 0.0f : range > 0.0f ? 1.0f / range : FLT_MAX);
  if (geometry->Draw(0, 0, -1))
    usage_record_c::Count("draw", "water");
}

void d3d_renderer_c::DrawTerrain(const d3d_terrain_t& _terrain)
{
  const d3d_geometry_c* geometry = GeometryOf(_terrain.mesh);
  const map_c* layer0 = _terrain.layers[0];
  if (device_lost || !in_3d || !geometry || !layer0)
    return;
  SetSpecialStates(_terrain.object, gfx_cull_e::ccw, true);
  SetWorldMatrix(0, _terrain.object.view_transformation);
  SetAlphaTest(false, 0.0f);
  SetBlending(false, gfx_blend_e::one, gfx_blend_e::zero);
  SetGouraud(false);
  SetFog(fog_on && (_terrain.object.flags & object_affected_by_fog) ? &fog : nullptr, false);
  SetStreams(geometry, nullptr);
  SetVertexFormat(0, geometry->definition.format);
  if (!SetMapStage(0, *layer0, 0.0f, select_texture, select_texture))
    return;
  const map_c* layer1 = _terrain.layers[1];
  const gfx_caps_t& caps = GetCaps();
  bool detail = layer1 && caps.max_simultaneous_textures >= 2 && GetStageCount() >= 2;
  op_e op = op_e::modulate;
  if (detail) {
    switch (layer1->blending) {
      case 1: op = op_e::modulate; break;
      case 2: op = op_e::modulate2x; break;
      case 3: op = op_e::add; break;
      default: detail = false;
    }
  }
  const d3d_texture_c* texture = detail ? TextureOf(layer1, 0.0f) : nullptr;
  if (texture) {
    // The detail map lies on in object coordinates: camera-space positions
    // taken back through the inverse view transformation.
    matrix34_c transform;
    transform.SetInverse(_terrain.object.view_transformation);
    if (const matrix34_c* uv = layer1->GetTransformation())
      transform = transform * *uv;
    const stage_op_t stage = Op(op, gfx_ta_texture, gfx_ta_current);
    SetStage(1, stage, stage, texture, int(gfx_tci_camera_space_position | 1), &transform, 0.0f);
    SetSampler(1, texture->level_count > 1, layer1->filtering, layer1->wrap, 0);
    DisableStage(2);
  } else
    DisableStage(1);
  if (geometry->Draw(0, 0, -1))
    usage_record_c::Count("draw", "terrain");
}

void d3d_renderer_c::DrawSkyBox(const d3d_sky_box_t& _sky_box)
{
  if (device_lost || !in_3d || !sky_box_geometry)
    return;
  SetSpecialStates(_sky_box.object, gfx_cull_e::ccw, false);
  SetWorldMatrix(0, _sky_box.object.view_transformation);
  SetAlphaTest(false, 0.0f);
  SetBlending(false, gfx_blend_e::one, gfx_blend_e::zero);
  SetGouraud(false);
  SetFog(fog_on && (_sky_box.object.flags & object_affected_by_fog) ? &fog : nullptr, false);
  SetStreams(sky_box_geometry, nullptr);
  SetVertexFormat(0, render_op_t(true, 0, 0, false, false, 1));
  DisableStage(1);
  for (uint face = 0; face < 6; ++face) {
    const map_c* map = _sky_box.faces[face];
    const d3d_texture_c* texture = TextureOf(map, 0.0f);
    if (!texture)
      continue;
    // The cube's edges meet the faces' outer texel centres, not their outer
    // rims: beyond those centres the clamped sampler repeats the last texel,
    // and two faces would meet in two flat bands with a step between them, a
    // line across the sky wherever a face edge shows.
    const matrix34_c inset = SkyFaceInset(*texture);
    const matrix34_c transform = map->GetTransformation() ? *map->GetTransformation() * inset : inset;
    SetStage(0, select_texture, select_texture, texture, int(map->GetTextureSet()), &transform, 0.0f);
    SetSampler(0, texture->level_count > 1, map->filtering, map->wrap, 0);
    if (sky_box_geometry->Draw(face, 0, -1))
      usage_record_c::Count("draw", "sky box");
  }
}

void d3d_renderer_c::DrawForest(const d3d_forest_t& _forest, const std::vector<mesh_c*>& _batches)
{
  const d3d_texture_c* texture = TextureOf(_forest.color_map, 0.0f);
  if (device_lost || !in_3d || _batches.empty() || !texture)
    return;
  SetSpecialStates(_forest.object, gfx_cull_e::none, true);
  SetWorldMatrix(0, _forest.object.view_transformation);
  SetAlphaTest(true, 0.5f);
  SetBlending(false, gfx_blend_e::one, gfx_blend_e::zero);
  SetGouraud(false);
  SetFog(fog_on && (_forest.object.flags & object_affected_by_fog) ? &fog : nullptr, false);
  SetStage(0, Op(op_e::modulate, gfx_ta_texture, gfx_ta_current), select_texture, texture, 0, nullptr, 0.0f);
  SetSampler(0, texture->level_count > 1, _forest.color_map->filtering, _forest.color_map->wrap, 0);
  DisableStage(1);
  for (const mesh_c* batch : _batches)
    if (const d3d_geometry_c* geometry = GeometryOf(batch)) {
      SetStreams(geometry, nullptr);
      SetVertexFormat(0, geometry->definition.format);
      if (geometry->Draw(0, 0, -1))
        usage_record_c::Count("draw", "forest");
    }
}
