#include <algorithm>
#include <cmath>

#include "renderer/d3d_renderer.h"
#include "renderer/d3d_texture.h"
#include "scene/map.h"

namespace {

using stage_op_t = d3d_setup_c::stage_op_t;

stage_op_t Select(uint _argument) { return {gfx_texture_op_e::select_arg1, gfx_ta_current, _argument, gfx_ta_current}; }

struct screen_color_texture_vertex_t {
  float x, y, z, rhw;
  uint32 color;
  float u, v;
};

constexpr float screen_rhw = 1.0f / 8388608.0f;

// The blur's taps: seven on each side of the centre.
constexpr int glow_taps = 7;

} // namespace

void d3d_renderer_c::DrawTexturedScreenRect(float _x0, float _y0, float _x1, float _y1, float _u0, float _v0, float _u1, float _v1,
                                            uint32 _color)
{
  if (!device)
    return;
  const screen_color_texture_vertex_t vertices[4] = {{_x0 - 0.5f, _y0 - 0.5f, 1.0f, screen_rhw, _color, _u0, _v0},
                                                     {_x1 - 0.5f, _y0 - 0.5f, 1.0f, screen_rhw, _color, _u1, _v0},
                                                     {_x0 - 0.5f, _y1 - 0.5f, 1.0f, screen_rhw, _color, _u0, _v1},
                                                     {_x1 - 0.5f, _y1 - 0.5f, 1.0f, screen_rhw, _color, _u1, _v1}};
  device->DrawPrimitiveUP(gfx_primitive_e::triangle_strip, 2, vertices, sizeof(screen_color_texture_vertex_t));
}

void d3d_renderer_c::Set2DStates()
{
  SetTarget(0, true, true, true, true, nullptr);
  ResetTargets(1);
  d3d_setup_c::SetViewport(viewport_x, viewport_y, viewport_width, viewport_height);
  SetScissor(false, 0, 0, 0, 0);
  SetNormalizeNormals(false);
  SetCullMode(gfx_cull_e::none);
  SetClipping(false);
  SetFillMode(gfx_fill_e::solid);
  SetDepth(false, false, gfx_cmp_e::less);
  SetStencilOff();
  SetAlphaTest(false, 0.0f);
  SetGouraud(false);
  SetSpecular(false);
  SetFog(nullptr, false);
  SetLighting(false);
  SetColorVertex(true);
  SetStreams(nullptr, 0, nullptr, 0, nullptr);
  d3d_setup_c::SetPixelShader(0);
}

void d3d_renderer_c::Set2DBlending(float _opacity, bool _additive, bool _multiply)
{
  bool partial = _opacity < 1.0f;
  gfx_blend_e source = _multiply ? gfx_blend_e::dest_color : partial ? gfx_blend_e::src_alpha : gfx_blend_e::one;
  gfx_blend_e destination = _additive ? gfx_blend_e::one : partial ? gfx_blend_e::inv_src_alpha : gfx_blend_e::zero;
  SetBlending(_additive || _multiply || partial, source, destination);
}

bool d3d_renderer_c::SetMap2DStage(const map_c& _map, bool _pixel_exact)
{
  const auto* texture = static_cast<const d3d_texture_c*>(_map.GetTexture(0.0f));
  if (!texture)
    return false;
  SetStage(0, Select(gfx_ta_texture), Select(gfx_ta_diffuse), texture);
  if (_pixel_exact)
    SetSampler(0, false, false, false, 0);
  else
    SetSampler(0, texture->level_count > 1, _map.filtering, false, 0);
  DisableStage(1);
  return true;
}

bool d3d_renderer_c::Fill(const vector3_c& _color, int _stencil_value, bool _target, bool _depth, bool _stencil)
{
  BeginFrame();
  if (device_lost || !in_frame || in_3d)
    return false;
  bool stencil = _stencil && stencil_buffer;
  if (!_target && !_depth && !stencil)
    return false;
  bool masks = (GetCaps().primitive_misc_caps & gfx_pmisc_color_write_enable) != 0;
  Set2DStates();
  if (_target || masks) {
    SetTarget(0, _target, _target, _target, _target, nullptr);
    SetBlending(false, gfx_blend_e::one, gfx_blend_e::zero);
  } else
    SetBlending(true, gfx_blend_e::zero, gfx_blend_e::one);
  SetDepth(_depth, _depth, gfx_cmp_e::always);
  if (stencil)
    SetStencil(true, uint(_stencil_value), gfx_cmp_e::always, gfx_stencil_op_e::replace, gfx_stencil_op_e::replace,
               gfx_stencil_op_e::replace);
  DisableStage(0);
  SetVertexFormat(0, render_op_t(false, 0, 0, false, true, 0));
  DrawScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width), float(viewport_y + viewport_height),
                 ConvertColor(_color) | 0xFF000000u);
  SetTarget(0, true, true, true, true, nullptr);
  return true;
}

void d3d_renderer_c::Blend(const vector3_c& _color, float _dissolve, bool _additive, bool _multiply)
{
  BeginFrame();
  if (device_lost || !in_frame || in_3d || !(_dissolve < 1.0f))
    return;
  float opacity = 1.0f - _dissolve;
  Set2DStates();
  Set2DBlending(opacity, _additive, _multiply);
  DisableStage(0);
  SetVertexFormat(0, render_op_t(false, 0, 0, false, true, 0));
  DrawScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width), float(viewport_y + viewport_height),
                 ConvertColor(_color) | (ColorChannel(opacity) << 24));
}

void d3d_renderer_c::DrawMap(map_c& _map, float _dissolve, bool _additive, bool _multiply)
{
  BeginFrame();
  if (device_lost || !in_frame || in_3d || !(_dissolve < 1.0f))
    return;
  float opacity = 1.0f - _dissolve;
  Set2DStates();
  Set2DBlending(opacity, _additive, _multiply);
  if (!SetMap2DStage(_map, false))
    return;
  SetVertexFormat(0, render_op_t(false, 0, 0, false, true, 1));
  DrawTexturedScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width), float(viewport_y + viewport_height),
                         0.0f, 0.0f, 1.0f, 1.0f, 0x00FFFFFFu | (ColorChannel(opacity) << 24));
}

void d3d_renderer_c::DrawMapAt(map_c& _map, int _x, int _y, float _dissolve, bool _additive, bool _multiply)
{
  BeginFrame();
  if (device_lost || !in_frame || in_3d || !(_dissolve < 1.0f))
    return;
  const auto* texture = static_cast<const d3d_texture_c*>(_map.GetTexture(0.0f));
  if (!texture)
    return;
  float opacity = 1.0f - _dissolve;
  int x0 = viewport_x + _x, y0 = viewport_y + _y;
  int x1 = x0 + texture->definition.width, y1 = y0 + texture->definition.height;
  Set2DStates();
  SetClipping(x0 < viewport_x || y0 < viewport_y || x1 > viewport_x + viewport_width || y1 > viewport_y + viewport_height);
  Set2DBlending(opacity, _additive, _multiply);
  SetMap2DStage(_map, true);
  SetVertexFormat(0, render_op_t(false, 0, 0, false, true, 1));
  DrawTexturedScreenRect(float(x0), float(y0), float(x1), float(y1), 0.0f, 0.0f, 1.0f, 1.0f,
                         0x00FFFFFFu | (ColorChannel(opacity) << 24));
}

void d3d_renderer_c::BlendMap(map_c& _map, const vector3_c& _color, float _amount, bool _additive, bool _multiply)
{
  BeginFrame();
  if (device_lost || !in_frame || in_3d || !(_amount > 0.0f))
    return;
  Set2DStates();
  SetAlphaTest(true, 1.0f - _amount);
  SetBlending(_additive || _multiply, _multiply ? gfx_blend_e::dest_color : gfx_blend_e::one,
              _additive ? gfx_blend_e::one : gfx_blend_e::zero);
  const auto* texture = static_cast<const d3d_texture_c*>(_map.GetTexture(0.0f));
  if (!texture)
    return;
  SetStage(0, Select(gfx_ta_texture), Select(gfx_ta_texture), texture);
  SetSampler(0, texture->level_count > 1, _map.filtering, false, 0);
  DisableStage(1);
  SetVertexFormat(0, render_op_t(false, 0, 0, false, true, 1));
  DrawTexturedScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width), float(viewport_y + viewport_height),
                         0.0f, 0.0f, 1.0f, 1.0f, ConvertColor(_color) | 0xFF000000u);
}

void d3d_renderer_c::Glow(float _intensity)
{
  BeginFrame();
  if (device_lost || !in_frame || in_3d || !glow_buffer || !glow_buffer_small || !(_intensity > 0.0f))
    return;
  int w8 = viewport_width / 8, h8 = viewport_height / 8;
  if (w8 <= 0 || h8 <= 0)
    return;  // a viewport under 8 pixels has no small-buffer texel to blur over
  float weights[8][4];
  double sum = 0.0;
  for (int k = -glow_taps; k <= glow_taps; ++k)
    sum += std::exp(-double(k * k) / 18.0);
  for (int i = 0; i <= glow_taps; ++i) {
    float w = float(_intensity * std::exp(-double(i * i) / 18.0) / sum);
    weights[i][0] = weights[i][1] = weights[i][2] = w;
    weights[i][3] = 1.0f;
  }
  float dx = 1.0f / float(w8), dy = 1.0f / float(h8);

  Set2DStates();
  SetColorVertex(false);
  d3d_setup_c::SetPixelShader(1);
  SetVertexFormat(0, render_op_t(false, 0, 0, false, false, 1));
  SetPixelConstantByName(1, "weight", &weights[0][0], 8);
  const stage_op_t select = Select(gfx_ta_texture);
  float delta[glow_taps][4] = {};

  // Horizontal pass into the small buffer.
  SetTarget(0, true, true, true, true, glow_buffer_small);
  int sx = viewport_x / 8, sy = viewport_y / 8;
  d3d_setup_c::SetViewport(sx, sy, w8, h8);
  SetBlending(false, gfx_blend_e::one, gfx_blend_e::zero);
  SetStage(0, select, select, glow_buffer);
  DisableStage(1);
  SetSamplerByName(1, "image", false, false, false);
  for (int k = 0; k < glow_taps; ++k) {
    delta[k][0] = float(k + 1) * dx;
    delta[k][1] = 0.0f;
  }
  SetPixelConstantByName(1, "delta", &delta[0][0], glow_taps);
  DrawTexturedScreenRect(float(sx), float(sy), float(sx + w8), float(sy + h8), -dx, 0.0f, 1.0f - dx, 1.0f);

  // Vertical pass added onto the frame.
  SetTarget(0, true, true, true, true, nullptr);
  d3d_setup_c::SetViewport(viewport_x, viewport_y, viewport_width, viewport_height);
  SetBlending(true, gfx_blend_e::one, gfx_blend_e::one);
  SetStage(0, select, select, glow_buffer_small);
  SetSamplerByName(1, "image", false, true, false);
  for (int k = 0; k < glow_taps; ++k) {
    delta[k][0] = 0.0f;
    delta[k][1] = float(k + 1) * dy;
  }
  SetPixelConstantByName(1, "delta", &delta[0][0], glow_taps);
  DrawTexturedScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width), float(viewport_y + viewport_height),
                         -dx, 0.0f, 1.0f - dx, 1.0f);
  d3d_setup_c::SetPixelShader(0);
}
