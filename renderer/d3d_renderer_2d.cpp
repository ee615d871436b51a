/*
 * Draws the flat passes as one rectangle each, in pixels: fills, colour blends and maps. A pass
 * first drops out if its dissolve, threshold or texture leaves nothing to show, then calls
 * Begin2D, Set2DState, its own blending, stage and vertex format, and last the draw. Set2DState
 * has to come before the pass's own settings because it switches off depth, stencil, alpha test
 * and clipping, which some passes turn on again. Draws are counted only when the device took them.
 */
#include "renderer/d3d_renderer.h"

#include "foundation/usage_record.h"
#include "renderer/d3d_texture.h"
#include "scene/map.h"

// The full-viewport and pixel-placed passes outside the 3D pass: fills,
// fades, maps and the rectangles they share with the shadow fill.

namespace {

// The pre-transformed vertex with a colour and one texture coordinate pair.
struct color_texture_vertex_t {
  // The layout has to agree with ScreenFormat(true, 1): position with rhw, then colour, then one
  // coordinate pair. The struct's size is the vertex stride.
  float x, y, z, rhw;
  uint32 color;
  float u, v;
};

// Depth 1.0 at the far plane; the reciprocal w the device ignores for
// flat 2D but keeps positive.
constexpr float screen_z = 1.0f;
constexpr float screen_rhw = 1.1920929e-7f;

// Null when the map has no texture or one of another class. Callers check this before Begin2D, so
// such a map does not even open a frame.
d3d_texture_c* TextureOf(const map_c& _map) { return dynamic_cast<d3d_texture_c*>(_map.GetTexture(0.0f)); }

render_op_t ScreenFormat(bool _color, uint _texture_sets)
{
  render_op_t format;
  format.has_color = _color;
  format.texture_set_count = _texture_sets;
  return format;
}

// select_arg1 passes on the middle argument alone; the two gfx_ta_current entries only fill the
// unused places.
const d3d_setup_c::stage_op_t select_texture{gfx_texture_op_e::select_arg1, gfx_ta_current, gfx_ta_texture, gfx_ta_current};
const d3d_setup_c::stage_op_t select_diffuse{gfx_texture_op_e::select_arg1, gfx_ta_current, gfx_ta_diffuse, gfx_ta_current};

} // namespace

bool d3d_renderer_c::DrawTexturedScreenRect(float _x0, float _y0, float _x1, float _y1, float _u0, float _v0, float _u1,
                                            float _v1, uint32 _color)
{
  if (!device)
    return false;
  // Pixel centres lie on whole coordinates, so the half-pixel shift makes texels fall exactly on
  // pixels: a map 64 wide at x 10 spans 9.5 to 73.5 and covers pixels 10 to 73.
  _x0 -= 0.5f, _y0 -= 0.5f, _x1 -= 0.5f, _y1 -= 0.5f;
  // Strip order is top left, top right, bottom left, bottom right, so the two triangles share a
  // diagonal and fill the rectangle.
  const color_texture_vertex_t vertices[4] = {{_x0, _y0, screen_z, screen_rhw, _color, _u0, _v0},
                                              {_x1, _y0, screen_z, screen_rhw, _color, _u1, _v0},
                                              {_x0, _y1, screen_z, screen_rhw, _color, _u0, _v1},
                                              {_x1, _y1, screen_z, screen_rhw, _color, _u1, _v1}};
  return device->DrawPrimitiveUP(gfx_primitive_e::triangle_strip, 2, vertices, sizeof(color_texture_vertex_t)) ==
         gfx_result_e::ok;
}

bool d3d_renderer_c::Begin2D()
{
  // The result is not used: the members tested next, read after this call, decide whether drawing
  // is possible.
  BeginFrame();
  if (device_lost || !device || in_3d || display_width == 0 || display_height == 0 || viewport_width == 0 ||
      viewport_height == 0)
    return false;
  SetTarget(0, true, true, true, true, nullptr);
  ResetTargets(1);
  return true;
}

void d3d_renderer_c::Set2DState(bool _color_vertex)
{
  // The qualified call reaches the device setup in the base class, not this class's own
  // SetViewport override.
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
  SetColorVertex(_color_vertex);
  SetStreams(nullptr, 0, nullptr, 0, nullptr);
  SetPixelShader(0);
}

void d3d_renderer_c::Set2DBlending(float _opacity, bool _additive, bool _multiply)
{
  const bool translucent = _opacity < 1.0f;
  const gfx_blend_e source = _multiply ? gfx_blend_e::dest_color : translucent ? gfx_blend_e::src_alpha : gfx_blend_e::one;
  const gfx_blend_e destination = _additive ? gfx_blend_e::one : translucent ? gfx_blend_e::inv_src_alpha : gfx_blend_e::zero;
  SetBlending(_additive || _multiply || translucent, source, destination);
}

bool d3d_renderer_c::Fill(const vector3_c& _color, int _stencil_value, bool _target, bool _depth, bool _stencil)
{
  if (!Begin2D())
    return false;
  // Without stencil bits a stencil request is dropped; if nothing else was asked for, the fill
  // ends with false before any pass state is set.
  const bool fill_stencil = _stencil && stencil_bits != 0;
  if (!_target && !_depth && !fill_stencil)
    return false;
  Set2DState(true);
  if (_target) {
    SetTarget(0, true, true, true, true, nullptr);
    SetBlending(false, gfx_blend_e::one, gfx_blend_e::zero);
  } else if (GetCaps().primitive_misc_caps & gfx_pmisc_color_write_enable) {
    // With the colour channels masked, the rectangle still writes depth and stencil.
    SetTarget(0, false, false, false, false, nullptr);
    SetBlending(false, gfx_blend_e::one, gfx_blend_e::zero);
  } else {
    // Without write masks the colour stays by blending it with itself.
    SetTarget(0, true, true, true, true, nullptr);
    SetBlending(true, gfx_blend_e::zero, gfx_blend_e::one);
  }
  // Depth is written only while the depth test is enabled, so the test is switched on together
  // with the write and set to pass everywhere.
  SetDepth(_depth, _depth, gfx_cmp_e::always);
  // Replace for all three outcomes stores the value in every covered pixel, whatever the tests
  // say.
  SetStencil(fill_stencil, uint(_stencil_value), gfx_cmp_e::always, gfx_stencil_op_e::replace, gfx_stencil_op_e::replace,
             gfx_stencil_op_e::replace);
  DisableStage(0);
  SetVertexFormat(0, ScreenFormat(true, 0));
  if (DrawScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width),
                     float(viewport_y + viewport_height), ConvertColor(_color) | 0xFF000000u))
    usage_record_c::Count("draw", "fill");
  // The passes that follow expect every channel writable.
  SetTarget(0, true, true, true, true, nullptr);
  return true;
}

void d3d_renderer_c::Blend(const vector3_c& _color, float _dissolve, bool _additive, bool _multiply)
{
  // The negated comparison also rejects NaN. A dissolve of 1 or more is fully transparent and
  // draws nothing.
  if (!(_dissolve < 1.0f) || !Begin2D())
    return;
  const float opacity = 1.0f - _dissolve;
  Set2DState(true);
  Set2DBlending(opacity, _additive, _multiply);
  DisableStage(0);
  SetVertexFormat(0, ScreenFormat(true, 0));
  // ConvertColor leaves alpha 0, so the opacity is put in the top byte for the src_alpha factors
  // to read: 0.75 becomes 191, or 0xBF.
  if (DrawScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width),
                     float(viewport_y + viewport_height), ConvertColor(_color) | (ColorChannel(opacity) << 24)))
    usage_record_c::Count("draw", "blend");
}

void d3d_renderer_c::Set2DMapStage(const d3d_texture_c& _texture, const stage_op_t& _alpha, bool _mip, bool _filter)
{
  SetStage(0, select_texture, _alpha, &_texture);
  SetSampler(0, _mip, _filter, false, 0);
  DisableStage(1);
}

void d3d_renderer_c::DrawMap(map_c& _map, float _dissolve, bool _additive, bool _multiply)
{
  if (!(_dissolve < 1.0f))
    return;
  d3d_texture_c* texture = TextureOf(_map);
  if (!texture || !Begin2D())
    return;
  const float opacity = 1.0f - _dissolve;
  Set2DState(true);
  Set2DBlending(opacity, _additive, _multiply);
  // Colour comes from the texture but alpha from the vertex, so the map's own alpha plays no part
  // here. Mip levels are used only if the texture has more than one.
  Set2DMapStage(*texture, select_diffuse, texture->level_count > 1, _map.filtering);
  SetVertexFormat(0, ScreenFormat(true, 1));
  const uint32 color = 0x00FFFFFFu | (ColorChannel(opacity) << 24);
  if (DrawTexturedScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width),
                             float(viewport_y + viewport_height), 0.0f, 0.0f, 1.0f, 1.0f, color))
    usage_record_c::Count("draw", "map");
}

void d3d_renderer_c::DrawMapAt(map_c& _map, int _x, int _y, float _dissolve, bool _additive, bool _multiply)
{
  if (!(_dissolve < 1.0f))
    return;
  d3d_texture_c* texture = TextureOf(_map);
  if (!texture || !Begin2D())
    return;
  const float opacity = 1.0f - _dissolve;
  // 64-bit sums: a far-off position must not wrap into the viewport.
  const int64 left = int64(viewport_x) + _x, top = int64(viewport_y) + _y;
  // The rectangle takes the size in the texture's definition, so the map is drawn unscaled.
  const int64 right = left + texture->definition.width, bottom = top + texture->definition.height;
  // Clipping is needed only when the map sticks out: in a viewport 640 wide at 0, a map 64 wide at
  // x 600 ends at 664 and turns it on.
  const bool inside = left >= viewport_x && top >= viewport_y && right <= int64(viewport_x) + viewport_width &&
                      bottom <= int64(viewport_y) + viewport_height;
  Set2DState(true);
  SetClipping(!inside);
  Set2DBlending(opacity, _additive, _multiply);
  // One texel per pixel needs neither mip levels nor filtering.
  Set2DMapStage(*texture, select_diffuse, false, false);
  SetVertexFormat(0, ScreenFormat(true, 1));
  const uint32 color = 0x00FFFFFFu | (ColorChannel(opacity) << 24);
  if (DrawTexturedScreenRect(float(left), float(top), float(right), float(bottom), 0.0f, 0.0f, 1.0f, 1.0f, color))
    usage_record_c::Count("draw", "map");
}

void d3d_renderer_c::BlendMap(map_c& _map, const vector3_c& _color, float _threshold, bool _additive, bool _multiply)
{
  if (!(_threshold > 0.0f))
    return;
  d3d_texture_c* texture = TextureOf(_map);
  if (!texture || !Begin2D())
    return;
  Set2DState(true);
  // Pixels whose alpha is below 1 - threshold stay hidden.
  SetAlphaTest(true, 1.0f - _threshold);
  // Set2DBlending is not used because there is no opacity here: a pixel that passes the alpha test
  // is drawn at full strength.
  SetBlending(_additive || _multiply, _multiply ? gfx_blend_e::dest_color : gfx_blend_e::one,
              _additive ? gfx_blend_e::one : gfx_blend_e::zero);
  // Alpha must come from the texture as well, since the alpha test compares it; with the vertex
  // alpha of 255 the threshold would hide nothing.
  Set2DMapStage(*texture, select_texture, texture->level_count > 1, _map.filtering);
  SetVertexFormat(0, ScreenFormat(true, 1));
  // The stage selects the texture alone: the colour reaches the vertices only.
  const uint32 color = ConvertColor(_color) | 0xFF000000u;
  if (DrawTexturedScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width),
                             float(viewport_y + viewport_height), 0.0f, 0.0f, 1.0f, 1.0f, color))
    usage_record_c::Count("draw", "blend map");
}
