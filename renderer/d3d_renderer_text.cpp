/*
 * Shares fonts between their users and draws text as textured quads. AcquireFont hands out one
 * counted record per key, and a released record stays in the list until a purge. DrawText lays the
 * text out, works out its visible box, sets the whole pipeline state through the cached setters,
 * then runs one pass for an optional shadow and one for the text. Each pass fills the shared
 * vertex array through BuildTextQuads and submits it before the next pass overwrites it.
 */
#include "renderer/d3d_renderer.h"

#include <algorithm>

#include "foundation/memory_ceiling.h"
#include "foundation/usage_record.h"
#include "renderer/d3d_error.h"
#include "renderer/d3d_font.h"
#include "renderer/d3d_texture.h"
#include "renderer/resource_list.h"
#include "scene/font.h"

namespace {

// The pre-transformed vertex of text quads.
struct text_vertex_t {
  float x, y, z, rhw;
  uint32 color;
  float u, v;
};
// DrawPrimitiveUP takes this size as its stride, so padding would shift every vertex after the
// first: 16 bytes of position, 4 of color and 8 of texture coordinates make 28.
static_assert(sizeof(text_vertex_t) == 28);

// One array for all text drawing, reused from call to call (main thread).
std::vector<text_vertex_t>& TextVertices()
{
  static std::vector<text_vertex_t> vertices;
  return vertices;
}

// Gives null for a font without a handle or with a handle of another type, so callers must test
// the result.
d3d_font_c* FontOf(const font_c& _font) { return dynamic_cast<d3d_font_c*>(_font.GetHandle()); }

} // namespace

font_handle_c* d3d_renderer_c::AcquireFont(const font_def_c& _definition)
{
  string_c key = _definition.GetKey();
  if (d3d_font_c* shared = FindSharedRecord(fonts, key))
    return shared;
  if (fonts.size() >= most_fonts)
    PurgeFonts();
  // The purge can free only fonts nobody holds; if that leaves the list full, the request fails.
  if (fonts.size() >= most_fonts)
    throw d3d_error_c(d3d_error_c::create_font);
  memory_ceiling_c::Ask(font_bytes);
  auto* font = new d3d_font_c(device.get(), key, _definition, display_height);
  // Listed only once built, so a constructor that throws leaves the list as it was.
  fonts.push_back(font);
  font->count = 1;
  // What the rasteriser took shows now.
  memory_ceiling_c::CheckResident();
  return font;
}

void d3d_renderer_c::ReleaseFont(font_handle_c* _font)
{
  // Reaching zero frees nothing here; the record stays available to AcquireFont until PurgeFonts.
  if (auto* font = dynamic_cast<d3d_font_c*>(_font))
    --font->count;
}

void d3d_renderer_c::RebuildFont(font_handle_c* _font)
{
  auto* font = dynamic_cast<d3d_font_c*>(_font);
  if (!font)
    return;
  // The new font is built first and then assigned into the old record, so pointers held by users
  // stay valid and a constructor that throws leaves the old font in place.
  d3d_font_c fresh(device.get(), font->key, font->definition, display_height);
  *font = fresh;
}

void d3d_renderer_c::PurgeFonts() { PurgeUnreferencedRecords(fonts); }

int d3d_renderer_c::MeasureText(const font_c& _font, int& _width, int& _height, const char16_t* _text)
{
  // Zeroed first, so a font that is not this renderer's measures 0 by 0. The return value is 0 in
  // either case.
  _width = _height = 0;
  if (d3d_font_c* font = FontOf(_font))
    font->MeasureText(_text, _width, _height);
  return 0;
}

uint d3d_renderer_c::BuildTextQuads(d3d_font_c& _font, int64 _x, int64 _y, const char16_t* _text,
                                    const vector3_c& _color, float _dissolve)
{
  std::vector<text_vertex_t>& vertices = TextVertices();
  vertices.clear();
  if (!_text || !*_text)
    return 0;
  // Characters must be added before the layout, and the atlas size is read only after it, because
  // new characters can change the atlas.
  _font.AddCharacters(_text);
  if (!_font.LayoutGlyphs() || !_font.BuildCharset())
    return 0;
  // The top byte is the opacity: a dissolve of 0 gives opaque text, 1 gives fully transparent
  // text.
  uint32 color = ConvertColor(_color) | (ColorChannel(1.0f - _dissolve) << 24);
  float w = float(_font.atlas_width), h = float(_font.atlas_height);
  float height = float(_font.text_height);
  int64 pen_x = _x;
  // Half the external leading goes above the first line; each line break then adds the text height
  // and the whole leading.
  int64 pen_y = _y + _font.external_leading / 2;
  for (const char16_t* p = _text; *p; ++p) {
    if (*p == u'\n') {
      pen_x = _x;
      pen_y += _font.text_height + _font.external_leading;
      continue;
    }
    const d3d_font_c::glyph_t* glyph = _font.FindGlyph(*p);
    // A character without a glyph takes no room: the pen stays where it is.
    if (!glyph)
      continue;
    if (glyph->b > 0) {
      float left = float(pen_x + glyph->a), top = float(pen_y);
      // The quad reaches past the glyph by the same amount in pixels as in texels, which keeps the
      // scale at one to one: for b = 10 it is 19 pixels wide and spans 19 texels. The extra half
      // pixel puts texel centers on pixel centers, which Direct3D 9 places at whole coordinates.
      float x0 = left - 4.5f, y0 = top - 3.5f, x1 = left + glyph->b + 4.5f, y1 = top + height + 3.5f;
      float u0 = (glyph->x - 4) / w, v0 = (glyph->y - 3) / h, u1 = (glyph->x + glyph->b + 5) / w, v1 = (glyph->y + height + 4) / h;
      const float z = 1.0f, rhw = 1.1920929e-7f;
      text_vertex_t tl{x0, y0, z, rhw, color, u0, v0}, tr{x1, y0, z, rhw, color, u1, v0};
      text_vertex_t bl{x0, y1, z, rhw, color, u0, v1}, br{x1, y1, z, rhw, color, u1, v1};
      // Two triangles of three vertices each, so the count divides evenly by 3 in DrawText: 5
      // visible glyphs give 30 vertices and 10 triangles.
      vertices.insert(vertices.end(), {tl, tr, bl, tr, br, bl});
    }
    pen_x += glyph->a + glyph->b + glyph->c;
  }
  return uint(vertices.size());
}

void d3d_renderer_c::DrawText(const font_c& _font, int _x, int _y, int _width, int _height, const char16_t* _text,
                              const vector3_c* _color, float _dissolve)
{
  BeginFrame();
  d3d_font_c* font = FontOf(_font);
  if (device_lost || !device || !font || display_width == 0 || display_height == 0 || viewport_width == 0 ||
      viewport_height == 0 || in_3d || !_text || !*_text)
    return;
  vector3_c color = _color ? *_color : vector3_c(1.0f, 1.0f, 1.0f);
  // The text's layout may add characters and so change whether a shadow
  // texture exists; lay out first.
  font->AddCharacters(_text);
  if (!font->LayoutGlyphs() || !font->BuildCharset())
    return;
  // Half the internal leading, rounded down: 5 moves the shadow by 2 pixels. The box below grows
  // by the same amount so that the scissor does not cut the shadow off.
  const int shadow = font->charset_shadow ? font->internal_leading / 2 : 0;
  // 64-bit sums: a far-off place (a position saturated by the font, a size
  // from the caller) must not wrap into the viewport.
  const int64 viewport_left = viewport_x, viewport_top = viewport_y;
  const int64 viewport_right = viewport_left + viewport_width, viewport_bottom = viewport_top + viewport_height;
  const int64 left = viewport_left + _x, top = viewport_top + _y;
  const int64 right = left + _width + shadow, bottom = top + _height + shadow;
  // Nothing shows outside the text's box (the scissor) or outside the
  // viewport: a box wholly outside the viewport is not drawn.
  if (right <= viewport_left || bottom <= viewport_top || left >= viewport_right || top >= viewport_bottom)
    return;
  const bool clipping = left < viewport_left || top < viewport_top || right > viewport_right || bottom > viewport_bottom;
  // The scissor is the box within the viewport: it shows the same, and its
  // edges are ints however far the box reaches.
  const int64 scissor_left = std::max(left, viewport_left), scissor_top = std::max(top, viewport_top);
  // With a viewport from 100 to 740, _x = -20 and a width of 200 with no shadow, the box runs from
  // 80 to 280 and the scissor from 100 to 280.
  const int64 scissor_right = std::min(right, viewport_right), scissor_bottom = std::min(bottom, viewport_bottom);

  // Comes before the viewport and scissor calls, because a change of the first target makes the
  // device reset both.
  SetTarget(0, true, true, true, true, nullptr);
  ResetTargets(1);
  d3d_setup_c::SetViewport(viewport_x, viewport_y, viewport_width, viewport_height);
  SetScissor(true, int(scissor_left), int(scissor_top), int(scissor_right - scissor_left),
             int(scissor_bottom - scissor_top));
  SetNormalizeNormals(false);
  SetCullMode(gfx_cull_e::none);
  SetClipping(clipping);
  SetFillMode(gfx_fill_e::solid);
  SetDepth(false, false, gfx_cmp_e::less_equal);
  SetStencilOff();
  // The threshold becomes int(2.55) = 2, so pixels with an alpha of 0 or 1 out of 255 are dropped.
  SetAlphaTest(true, 0.01f);
  SetBlending(true, gfx_blend_e::src_alpha, gfx_blend_e::inv_src_alpha);
  SetGouraud(false);
  SetSpecular(false);
  SetLighting(false);
  SetColorVertex(true);
  // The vertices come from memory, not from a buffer. Direct3D 9 also unbinds stream 0 in
  // DrawPrimitiveUP, so clearing it here first keeps the cached stream true.
  SetStreams(nullptr, 0, nullptr, 0, nullptr);
  render_op_t format;
  format.has_color = true;
  format.texture_set_count = 1;
  SetVertexFormat(0, format);
  SetPixelShader(0);

  // Color comes from the vertex alone; the texture only shapes the alpha, which is multiplied by
  // the vertex's opacity.
  const stage_op_t color_op{gfx_texture_op_e::select_arg1, gfx_ta_current, gfx_ta_diffuse, gfx_ta_current};
  const stage_op_t alpha_op{gfx_texture_op_e::modulate, gfx_ta_current, gfx_ta_texture, gfx_ta_diffuse};
  // Whether the device took the pass's glyphs (none to draw is no draw).
  auto pass = [&](const d3d_texture_c* _texture, int64 _left, int64 _top, const vector3_c& _pass_color) {
    uint count = BuildTextQuads(*font, _left, _top, _text, _pass_color, _dissolve);
    if (count == 0)
      return false;
    SetStage(0, color_op, alpha_op, _texture);
    SetSampler(0, false, false, false, 0);
    // Stages left on by earlier drawing would otherwise go on changing the result of stage 0.
    for (uint stage = 1; stage < GetCaps().max_texture_blend_stages; ++stage)
      DisableStage(stage);
    return device->DrawPrimitiveUP(gfx_primitive_e::triangle_list, count / 3, TextVertices().data(), sizeof(text_vertex_t)) ==
           gfx_result_e::ok;
  };
  // The shadow goes first: with the depth test off, the later pass covers the earlier one.
  if (font->charset_shadow)
    pass(font->charset_shadow, left + shadow, top + shadow, vector3_c(0.0f, 0.0f, 0.0f));
  // The shadow alone shows no text.
  if (pass(font->charset, left, top, color))
    usage_record_c::Count("draw", "text");
}
