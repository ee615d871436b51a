/*
 * Opens and closes a 3D scene on the device and draws shadows, screen rectangles and debug shapes.
 * Begin3D turns the scene, camera and lights into device states and members, which the drawing
 * methods read until End3D clears them; shadows and debug shapes are skipped outside that pair.
 * Shadows take two steps that meet in the stencil buffer: DrawShadowVolume counts into it, then
 * DrawShadow paints the viewport where the count is not zero. Debug shapes set a world matrix,
 * call SetDebugStates and then send their vertices straight from memory through DrawDebugShape.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/usage_record.h"
#include "renderer/d3d_geometry.h"
#include "renderer/d3d_renderer.h"
#include "scene/bone.h"
#include "scene/bounding_box.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/mesh.h"
#include "scene/scene.h"

namespace {

using stage_op_t = d3d_setup_c::stage_op_t;

// Passes one argument through unchanged: select_arg1 reads the third entry, and the gfx_ta_current
// on either side are fillers.
stage_op_t Select(uint _argument) { return {gfx_texture_op_e::select_arg1, gfx_ta_current, _argument, gfx_ta_current}; }

// Widens a matrix so that it can be multiplied with a projection. Points are row vectors, so the
// translation sits in row 3 and the added column is 0, 0, 0, 1.
matrix44_c Extend(const matrix34_c& _matrix)
{
  matrix44_c result;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column)
      result.m[row][column] = _matrix.m[row][column];
    result.m[row][3] = row == 3 ? 1.0f : 0.0f;
  }
  return result;
}

vector3_c TransformPoint(const vector3_c& _point, const matrix34_c& _matrix)
{
  const auto& m = _matrix.m;
  return vector3_c(_point.x * m[0][0] + _point.y * m[1][0] + _point.z * m[2][0] + m[3][0],
                   _point.x * m[0][1] + _point.y * m[1][1] + _point.z * m[2][1] + m[3][1],
                   _point.x * m[0][2] + _point.y * m[1][2] + _point.z * m[2][2] + m[3][2]);
}

// Leaves out the translation in row 3, since moving an object must not turn a direction. A scaling
// matrix still changes the length.
vector3_c TransformDirection(const vector3_c& _direction, const matrix34_c& _matrix)
{
  const auto& m = _matrix.m;
  return vector3_c(_direction.x * m[0][0] + _direction.y * m[1][0] + _direction.z * m[2][0],
                   _direction.x * m[0][1] + _direction.y * m[1][1] + _direction.z * m[2][1],
                   _direction.x * m[0][2] + _direction.y * m[1][2] + _direction.z * m[2][2]);
}

vector3_c Normalized(const vector3_c& _vector)
{
  float length = std::sqrt(_vector.x * _vector.x + _vector.y * _vector.y + _vector.z * _vector.z);
  // A zero vector comes back as it is, which avoids a division by zero.
  return length > 0.0f ? vector3_c(_vector.x / length, _vector.y / length, _vector.z / length) : _vector;
}

// Handed to the device as raw memory, so the field order has to match the vertex format: position
// with rhw, then colour.
struct screen_color_vertex_t {
  float x, y, z, rhw;
  uint32 color;
};

struct screen_texture_vertex_t {
  float x, y, z, rhw, u, v;
};

struct debug_vertex_t {
  vector3_c position;
  uint32 color;
};

// The reciprocal w of the screen rectangles: 2 to the power -23.
constexpr float screen_rhw = 1.0f / 8388608.0f;

} // namespace

bool d3d_renderer_c::Begin3D(const scene_c& _scene, const camera_c& _camera, const std::vector<light_c*>& _lights,
                             const light_c* _shadow_light)
{
  d3d_scene_state_t state;
  state.ambient = _scene.GetEffectiveAmbientColor();
  state.fog.mode = _scene.fog.mode;
  state.fog.color = _scene.fog.color;
  state.fog.start = _scene.fog.start;
  state.fog.end = _scene.fog.end;
  state.fog.density = _scene.fog.density;
  state.illumination_map = _scene.GetGlobalIlluminationMap();
  state.reflection_map = _scene.GetGlobalReflectionMap();
  state.dissolve = _scene.dissolve;
  state.flags = _scene.GetFlags();
  return Begin3D(state, _camera, _lights, _shadow_light);
}

// Returns false if the device is lost or absent, or if a scene is already open. In the last case
// End3D would close that outer scene, so pair End3D with a true result.
bool d3d_renderer_c::Begin3D(const d3d_scene_state_t& _scene, const camera_c& _camera, const std::vector<light_c*>& _lights,
                             const light_c* _shadow_light)
{
  BeginFrame();
  if (device_lost || !device || in_3d)
    return false;
  d3d_setup_c::SetViewport(viewport_x, viewport_y, viewport_width, viewport_height);
  SetScissor(false, 0, 0, 0, 0);
  SetProjectionMatrix(_camera.GetProjection());
  SetFillMode((_scene.flags & scene_wireframe) ? gfx_fill_e::wireframe : gfx_fill_e::solid);
  SetAmbient(_scene.ambient);
  // The device gets the first four places of the list; a null entry keeps its place, so later
  // lights do not move up.
  uint lights = uint(std::min<size_t>(_lights.size(), 4));
  for (uint i = 0; i < lights; ++i)
    if (_lights[i])
      SetLight(i, *_lights[i]);
  EnableLights(lights);
  diffuse_lights.clear();
  specular_lights.clear();
  // Distant lights are gathered from the whole list, and one light can enter both groups. Of five
  // distant lights that affect both, the first three land in each group, the fourth has just its
  // device slot and the fifth is left out.
  for (const light_c* light : _lights) {
    if (!light || !(light->GetFlags() & light_distant))
      continue;
    if ((light->GetFlags() & light_affect_diffuse) && diffuse_lights.size() < 3)
      diffuse_lights.push_back(light);
    if ((light->GetFlags() & light_affect_specular) && specular_lights.size() < 3)
      specular_lights.push_back(light);
  }
  // Borrowed pointers: the camera and the lights must live until End3D.
  current_camera = &_camera;
  shadow_light = _shadow_light;
  fog_on = (_scene.flags & scene_fog) != 0;
  fog = _scene.fog;
  illumination_map = _scene.illumination_map;
  reflection_map = _scene.reflection_map;
  scene_opacity = 1.0f - _scene.dissolve;
  depth_test = (_scene.flags & scene_depth_test) != 0;
  glow = (_scene.flags & scene_glow) != 0;
  in_3d = true;
  return true;
}

// Does nothing when no scene is open, so ReleaseDevice can call it at any time.
void d3d_renderer_c::End3D()
{
  if (!in_3d)
    return;
  diffuse_lights.clear();
  specular_lights.clear();
  current_camera = nullptr;
  shadow_light = nullptr;
  scene_opacity = 1.0f;
  depth_test = glow = false;
  in_3d = false;
}

// The backdrop is held behind the scene by its depth, so a depth buffer is needed too.
bool d3d_renderer_c::CanDrawBackdrop() const
{
  return device && !device_lost && depth_bits > 0;
}

void d3d_renderer_c::SetBackdrop(bool _on)
{
  PinToFarPlane(_on && CanDrawBackdrop());
}

// An alpha below 1 shows the volume itself with opacity 1 - alpha, so 0.7 gives 0.3, and leaves
// the stencil alone. An alpha of 1 or more is the real shadow pass, which changes stencil counts
// but neither colour nor depth.
void d3d_renderer_c::DrawShadowVolume(const geom_object_c& _object, const vector3_c& _color, float _alpha)
{
  const mesh_c* volume = _object.GetShadowVolume();
  if (device_lost || !in_3d || !shadow_light || !current_camera || !volume)
    return;
  auto* geometry = static_cast<const d3d_geometry_c*>(volume->GetGeometryHandle());
  if (!geometry)
    return;
  bool visible = _alpha < 1.0f;
  bool masks = (GetCaps().primitive_misc_caps & gfx_pmisc_color_write_enable) != 0;
  if (visible) {
    SetTarget(0, true, true, true, true, nullptr);
    SetBlending(true, gfx_blend_e::src_alpha, gfx_blend_e::inv_src_alpha);
    SetTextureFactor(_color, 1.0f - _alpha);
    SetStage(0, Select(gfx_ta_tfactor), Select(gfx_ta_tfactor), nullptr);
    DisableStage(1);
  } else {
    DisableStage(0);
    // Colour must stay untouched while counting. Where the device cannot mask colour writes,
    // blending with source zero and destination one writes back what was there.
    if (masks) {
      SetTarget(0, false, false, false, false, nullptr);
      SetBlending(false, gfx_blend_e::one, gfx_blend_e::zero);
    } else {
      SetTarget(0, true, true, true, true, nullptr);
      SetBlending(true, gfx_blend_e::zero, gfx_blend_e::one);
    }
  }
  SetNormalizeNormals(false);
  SetClipping(true);
  SetDepth(depth_test, false, gfx_cmp_e::less);
  SetGouraud(false);
  SetSpecular(false);
  SetFog(nullptr, false);
  SetLighting(false);
  SetColorVertex(false);
  SetStreams(geometry, nullptr);

  matrix44_c transform = Extend(_object.GetViewTransformation()) * current_camera->GetProjection();
  float depth = _object.shadow_depth;
  bool infinite = depth >= FLT_MAX;
  int shader;
  if (shadow_light->GetFlags() & light_distant) {
    const matrix34_c& world = shadow_light->GetWorldTransformation();
    // Row 2 of the light's world matrix is its z axis; the position of a distant light plays no
    // part.
    vector3_c direction(world.m[2][0], world.m[2][1], world.m[2][2]);
    direction = Normalized(TransformDirection(direction, _object.GetInverseWorldTransformation()));
    // A shadow_depth of FLT_MAX or more picks 11 or 12 in place of 9 or 10; those two get no depth
    // constant.
    shader = infinite ? 11 : 9;
    SetVertexFormat(shader, geometry->definition.format);
    SetVertexConstantByName(shader, "lt_dir", direction, 0.0f);
  } else {
    vector3_c position = TransformPoint(shadow_light->GetWorldTransformation().GetTranslation(), _object.GetInverseWorldTransformation());
    shader = infinite ? 12 : 10;
    SetVertexFormat(shader, geometry->definition.format);
    SetVertexConstantByName(shader, "lt_pos", position, 1.0f);
  }
  SetVertexConstantMatrixByName(shader, "transform", transform);
  if (!infinite)
    SetVertexConstantByName(shader, "depth", depth);
  d3d_setup_c::SetPixelShader(0);
  auto draw = [geometry] {
    if (geometry->Draw(0, 0, -1))
      usage_record_c::Count("draw", "shadow volume");
  };

  using op_e = gfx_stencil_op_e;
  if (visible) {
    SetCullMode(gfx_cull_e::none);
    SetStencilOff();
    draw();
  } else if (GetCaps().stencil_caps & gfx_stencil_caps_two_sided) {
    // One draw does both counts, so culling is off to let triangles of either winding through.
    SetCullMode(gfx_cull_e::none);
    SetStencil(true, 0, gfx_cmp_e::always, op_e::keep, op_e::keep, op_e::decr, true, gfx_cmp_e::always, op_e::keep, op_e::keep,
               op_e::incr);
    draw();
  } else {
    // Without two-sided stencil the volume is drawn once per winding. The decrement comes first,
    // so a pixel at 0 covered once by each pass returns to 0 only if decr wraps below zero.
    SetCullMode(gfx_cull_e::ccw);
    SetStencil(true, 0, gfx_cmp_e::always, op_e::keep, op_e::keep, op_e::decr);
    draw();
    SetCullMode(gfx_cull_e::cw);
    SetStencil(true, 0, gfx_cmp_e::always, op_e::keep, op_e::keep, op_e::incr);
    draw();
  }
  // Puts shader 0 and colour writes back. Stencil testing is still on after a counting pass;
  // DrawShadow sets its own test and then switches it off.
  SetVertexFormat(0, geometry->definition.format);
  SetTarget(0, true, true, true, true, nullptr);
}

// Has to follow the DrawShadowVolume calls whose counts it reads. The form of the intensity test
// also rejects NaN.
void d3d_renderer_c::DrawShadow(const vector3_c& _color, float _intensity)
{
  if (device_lost || !in_3d || !(_intensity > 0.0f))
    return;
  using op_e = gfx_stencil_op_e;
  SetTarget(0, true, true, true, true, nullptr);
  SetNormalizeNormals(false);
  SetCullMode(gfx_cull_e::none);
  SetClipping(false);
  SetDepth(false, false, gfx_cmp_e::less);
  // The reference is compared with the stored value, so less with 0 passes where 0 < count. Pixels
  // with a count of 0 are lit and stay as they are.
  SetStencil(true, 0, gfx_cmp_e::less, op_e::keep, op_e::keep, op_e::keep);
  SetAlphaTest(false, 0.0f);
  SetBlending(true, gfx_blend_e::src_alpha, gfx_blend_e::inv_src_alpha);
  SetGouraud(false);
  SetSpecular(false);
  SetFog(nullptr, false);
  SetLighting(false);
  SetColorVertex(true);
  DisableStage(0);
  SetStreams(nullptr, 0, nullptr, 0, nullptr);
  SetVertexFormat(0, render_op_t(false, 0, 0, false, true, 0));
  d3d_setup_c::SetPixelShader(0);
  if (DrawScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width), float(viewport_y + viewport_height),
                     ConvertColor(_color) | (ColorChannel(_intensity) << 24)))
    usage_record_c::Count("draw", "shadow");
  SetStencilOff();
}

bool d3d_renderer_c::DrawScreenRect(float _x0, float _y0, float _x1, float _y1, uint32 _color)
{
  if (!device)
    return false;
  // Pixel centres lie at whole coordinates, hence the half pixel shift: a rectangle from 0 to 640
  // runs from -0.5 to 639.5 and covers columns 0 to 639.
  const screen_color_vertex_t vertices[4] = {{_x0 - 0.5f, _y0 - 0.5f, 1.0f, screen_rhw, _color},
                                             {_x1 - 0.5f, _y0 - 0.5f, 1.0f, screen_rhw, _color},
                                             {_x0 - 0.5f, _y1 - 0.5f, 1.0f, screen_rhw, _color},
                                             {_x1 - 0.5f, _y1 - 0.5f, 1.0f, screen_rhw, _color}};
  return device->DrawPrimitiveUP(gfx_primitive_e::triangle_strip, 2, vertices, sizeof(screen_color_vertex_t)) == gfx_result_e::ok;
}

bool d3d_renderer_c::DrawTexturedScreenRect(float _x0, float _y0, float _x1, float _y1, float _u0, float _v0, float _u1, float _v1)
{
  if (!device)
    return false;
  const screen_texture_vertex_t vertices[4] = {{_x0 - 0.5f, _y0 - 0.5f, 1.0f, screen_rhw, _u0, _v0},
                                               {_x1 - 0.5f, _y0 - 0.5f, 1.0f, screen_rhw, _u1, _v0},
                                               {_x0 - 0.5f, _y1 - 0.5f, 1.0f, screen_rhw, _u0, _v1},
                                               {_x1 - 0.5f, _y1 - 0.5f, 1.0f, screen_rhw, _u1, _v1}};
  return device->DrawPrimitiveUP(gfx_primitive_e::triangle_strip, 2, vertices, sizeof(screen_texture_vertex_t)) ==
         gfx_result_e::ok;
}

// Shapes are untextured, unlit, coloured by vertex and not written to depth. The world matrix is
// left to the caller.
void d3d_renderer_c::SetDebugStates(bool _depth_test, gfx_blend_e _source, gfx_blend_e _destination)
{
  SetTarget(0, true, true, true, true, nullptr);
  SetNormalizeNormals(false);
  SetCullMode(gfx_cull_e::none);
  SetClipping(true);
  SetDepth(_depth_test, false, gfx_cmp_e::less);
  SetStencilOff();
  SetAlphaTest(false, 0.0f);
  SetBlending(true, _source, _destination);
  SetSpecular(false);
  SetFog(nullptr, false);
  SetLighting(false);
  SetColorVertex(true);
  DisableStage(0);
  SetStreams(nullptr, 0, nullptr, 0, nullptr);
  SetVertexFormat(0, render_op_t(true, 0, 0, false, true, 0));
  d3d_setup_c::SetPixelShader(0);
}

void d3d_renderer_c::DrawDebugShape(const std::vector<vector3_c>& _points, const std::vector<uint16>& _triangles,
                                    const std::vector<uint16>& _lines, bool _line_strip, uint32 _color, bool _lines_only)
{
  std::vector<debug_vertex_t> vertices;
  if (!_lines_only && !_triangles.empty()) {
    for (uint16 index : _triangles)
      vertices.push_back({_points[index], _color});
    device->DrawPrimitiveUP(gfx_primitive_e::triangle_list, uint(vertices.size() / 3), vertices.data(), sizeof(debug_vertex_t));
    // The outline is added on top of its own fill, so the edges stand out from faces of the same
    // colour.
    SetBlending(true, gfx_blend_e::src_alpha, gfx_blend_e::one);
  }
  vertices.clear();
  for (uint16 index : _lines)
    vertices.push_back({_points[index], _color});
  // A strip of n points has n - 1 segments, a list n / 2: 13 strip points or 24 list points give
  // 12. For an empty strip the subtraction wraps, but the check below skips the draw.
  uint count = _line_strip ? uint(vertices.size()) - 1 : uint(vertices.size() / 2);
  if (!vertices.empty())
    device->DrawPrimitiveUP(_line_strip ? gfx_primitive_e::line_strip : gfx_primitive_e::line_list, count, vertices.data(),
                            sizeof(debug_vertex_t));
}

// Drawn without a depth test, so bones show through the mesh around them.
void d3d_renderer_c::DrawBone(const bone_c& _bone, const vector3_c& _color, float _alpha)
{
  if (device_lost || !in_3d)
    return;
  SetWorldMatrix(0, _bone.GetViewMatrix());
  SetDebugStates(false, gfx_blend_e::src_alpha, gfx_blend_e::inv_src_alpha);
  // For a length of 10, r is 1: the four middle points lie at z = 1, near the start, which shows
  // where the bone points.
  float l = _bone.rest_length, r = 0.1f * l;
  const std::vector<vector3_c> points = {vector3_c(0, 0, 0), vector3_c(0, 0, l),  vector3_c(-r, 0, r),
                                         vector3_c(0, -r, r), vector3_c(r, 0, r), vector3_c(0, r, r)};
  const std::vector<uint16> triangles = {0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 2, 1, 3, 2, 1, 4, 3, 1, 5, 4, 1, 2, 5};
  // Thirteen points walk all twelve edges without repeating one.
  const std::vector<uint16> strip = {0, 2, 3, 1, 4, 0, 5, 1, 2, 5, 4, 3, 0};
  DrawDebugShape(points, triangles, strip, true, ConvertColor(_color) | (ColorChannel(1.0f - _alpha) << 24), false);
}

void d3d_renderer_c::DrawBox(const bounding_box_c& _box, const vector3_c& _color, float _alpha, const matrix34_c& _view_transformation)
{
  if (device_lost || !in_3d)
    return;
  SetWorldMatrix(0, _view_transformation);
  SetDebugStates(depth_test, gfx_blend_e::src_alpha, gfx_blend_e::inv_src_alpha);
  uint32 color = ConvertColor(_color) | (ColorChannel(1.0f - _alpha) << 24);
  std::vector<vector3_c> points;
  // The line lists below join corners whose numbers differ in one bit, such as 1 and 5, so
  // GetCorner has to number them by axis, with bit 2 for z.
  for (int corner = 0; corner < 8; ++corner)
    points.push_back(_box.GetCorner(corner));
  // In a box that is flat in z, corners 4 to 7 coincide with 0 to 3. One rectangle is enough, and
  // more would blend the same colour again.
  if (_box.min.z == _box.max.z)
    DrawDebugShape(points, {0, 1, 3, 0, 3, 2}, {0, 1, 1, 3, 3, 2, 2, 0}, false, color, false);
  else
    DrawDebugShape(points, {0, 1, 3, 0, 3, 2, 4, 7, 5, 4, 6, 7, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3},
                   {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7, 7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7}, false, color, false);
}

// Adds the light's colour to the picture, so a black light leaves no mark.
void d3d_renderer_c::DrawLight(const light_c& _light)
{
  if (device_lost || !in_3d)
    return;
  SetWorldMatrix(0, _light.GetViewTransformation());
  SetDebugStates(depth_test, gfx_blend_e::one, gfx_blend_e::one);
  uint32 color = ConvertColor(_light.GetEffectiveColor()) | 0xFF000000u;
  if (_light.GetFlags() & light_point) {
    const std::vector<vector3_c> points = {vector3_c(-1, 0, 0), vector3_c(1, 0, 0), vector3_c(0, -1, 0),
                                           vector3_c(0, 1, 0),  vector3_c(0, 0, -1), vector3_c(0, 0, 1)};
    DrawDebugShape(points, {}, {0, 1, 2, 3, 4, 5}, false, color, true);
    return;
  }
  std::vector<vector3_c> points;
  // Half width and z of three squares: the first two form a box from z = -1 to 0, and the last
  // flares to double width at z = 1.
  const float squares[3][2] = {{0.5f, -1.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}};
  for (const auto& square : squares)
    for (const auto& corner : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}})
      points.push_back(vector3_c(corner.first * square[0], corner.second * square[0], square[1]));
  std::vector<uint16> lines;
  for (uint16 square = 0; square < 3; ++square)
    for (uint16 corner = 0; corner < 4; ++corner) {
      // The modulo closes each square, so corner 3 joins corner 0. Corners of the first two
      // squares also get a line to the next square, which makes 12 + 8 = 20 lines.
      uint16 a = uint16(square * 4 + corner), b = uint16(square * 4 + (corner + 1) % 4);
      lines.insert(lines.end(), {a, b});
      if (square < 2)
        lines.insert(lines.end(), {a, uint16(a + 4)});
    }
  DrawDebugShape(points, {}, lines, false, color, true);
}
