/*
 * Creates and releases the Direct3D device together with the resources that live as long as it
 * does. CreateDevice starts from the wishes in the render configuration, fits them to the device's
 * capabilities, picks formats from candidate lists, creates the device and then builds glow
 * buffers, lighting maps and fixed geometry. Each candidate list is in order of preference and
 * ends with unknown or 0; the first entry that the adapter accepts wins. Every failure ends in
 * ReleaseDevice, so no half-built device is left behind. GetAdapterInfo works with or without a
 * device.
 */
#include "renderer/d3d_renderer.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>

#include "image/texture_image.h"
#include "renderer/d3d_font.h"
#include "renderer/d3d_texture.h"
#include "scene/primitive_set.h"

namespace {

using enum gfx_format_e;

// Row 0 holds the choices for flat textures, row 1 those for cube textures.
constexpr int format_rows = 2;
// CreateDevice indexes the table with format_e values, so the entries must keep the order of that
// enumeration.
constexpr int format_entries = 14;

// Device formats tried for each image format, in order (unknown ends a list).
const gfx_format_e texture_candidates[format_entries][3] = {
    {unknown},        {l8, p8, unknown},     {a8, p8, unknown},     {x8r8g8b8, unknown}, {a8r8g8b8, unknown},
    {r5g6b5, unknown}, {x1r5g5b5, unknown}, {a1r5g5b5, unknown}, {x4r4g4b4, unknown}, {a4r4g4b4, unknown},
    {dxt1, unknown},  {dxt3, unknown},     {dxt5, unknown},       {v8u8, unknown},
};

struct format_bits_t {
  int color, alpha, depth, stencil;
};

// Counts usable bits: the x in x8r8g8b8 adds nothing, so that format gives 24 colour and 0 alpha
// bits. Formats not listed give zeros.
format_bits_t FormatBits(gfx_format_e _format)
{
  switch (_format) {
  case r8g8b8:
  case x8r8g8b8: return {24, 0, 0, 0};
  case a8r8g8b8: return {24, 8, 0, 0};
  case r5g6b5: return {16, 0, 0, 0};
  case x1r5g5b5: return {15, 0, 0, 0};
  case a1r5g5b5: return {15, 1, 0, 0};
  case a4r4g4b4: return {12, 4, 0, 0};
  case r3g3b2: return {8, 0, 0, 0};
  case a8r3g3b2: return {8, 8, 0, 0};
  case a8: return {0, 8, 0, 0};
  case x4r4g4b4: return {12, 0, 0, 0};
  case a2b10g10r10: return {30, 2, 0, 0};
  case d16_lockable:
  case d16: return {0, 0, 16, 0};
  case d32: return {0, 0, 32, 0};
  case d15s1: return {0, 0, 15, 1};
  case d24s8: return {0, 0, 24, 8};
  case d24x8: return {0, 0, 24, 0};
  case d24x4s4: return {0, 0, 24, 4};
  default: return {0, 0, 0, 0};
  }
}

// A plain & is already true for one shared bit; this needs all of them.
bool HasAll(uint _word, uint _bits) { return (_word & _bits) == _bits; }

} // namespace

// A candidate must pass twice: as a depth surface in this display mode and as a partner of the
// back buffer. CreateDevice treats unknown as a failure.
gfx_format_e d3d_renderer_c::ChooseDepthFormat(gfx_format_e _adapter_format, gfx_format_e _back_buffer_format,
                                               const gfx_format_e* _candidates) const
{
  if (!direct3d)
    return unknown;
  for (; *_candidates != unknown; ++_candidates)
    if (GfxSucceeded(direct3d->CheckDeviceFormat(_adapter_format, gfx_usage_depth_stencil, gfx_resource_type_e::surface, *_candidates)) &&
        GfxSucceeded(direct3d->CheckDepthStencilMatch(_adapter_format, _back_buffer_format, *_candidates)))
      return *_candidates;
  return unknown;
}

// Returns one format, or unknown if the adapter supports none of the list for this use.
gfx_format_e d3d_renderer_c::ChooseTextureFormats(gfx_format_e _adapter_format, bool _render_target, bool _cube,
                                                  const gfx_format_e* _candidates) const
{
  if (!direct3d)
    return unknown;
  for (; *_candidates != unknown; ++_candidates)
    if (GfxSucceeded(direct3d->CheckDeviceFormat(_adapter_format, _render_target ? uint(gfx_usage_render_target) : 0u,
                                                 _cube ? gfx_resource_type_e::cube_texture : gfx_resource_type_e::texture,
                                                 *_candidates)))
      return *_candidates;
  return unknown;
}

// Colour and depth buffers must share one sample count, so both formats have to allow it. With {4,
// 3, 2, 0} and a depth format that supports just 2, the result is 2; 0 means no multisampling.
uint d3d_renderer_c::ChooseMultisampleType(gfx_format_e _back_buffer_format, gfx_format_e _depth_format, bool _windowed,
                                           const uint* _counts) const
{
  if (!direct3d)
    return 0;
  for (; *_counts != 0; ++_counts)
    if (GfxSucceeded(direct3d->CheckDeviceMultiSampleType(_back_buffer_format, _windowed, *_counts)) &&
        GfxSucceeded(direct3d->CheckDeviceMultiSampleType(_depth_format, _windowed, *_counts)))
      return *_counts;
  return 0;
}

// The reference parameters carry wishes in and possible values out. False means the device cannot
// be used, and the values may have changed by then.
bool d3d_renderer_c::CheckDeviceCaps(bool& _vertical_sync, bool& _w_buffering, bool& _stencil_buffer, int& _max_lights,
                                     int& _vertex_processing, bool& _alpha_palette)
{
  gfx_caps_t device_caps;
  if (!direct3d || !GfxSucceeded(direct3d->GetDeviceCaps(device_caps)))
    return false;
  const gfx_caps_t& c = device_caps;
  bool usable = true;
  if (_vertical_sync) {
    if (!(c.presentation_intervals & gfx_present_interval_one))
      _vertical_sync = false;
    if (!(c.presentation_intervals & gfx_present_interval_immediate))
      usable = false;
  } else {
    if (!(c.presentation_intervals & gfx_present_interval_immediate))
      _vertical_sync = true;
    if (!(c.presentation_intervals & gfx_present_interval_one))
      usable = false;
  }
  if (!(c.raster_caps & gfx_raster_w_buffer))
    _w_buffering = false;
  // Lacking one of these four operations costs the whole stencil buffer.
  uint stencil_ops = GfxStencilCap(gfx_stencil_op_e::keep) | GfxStencilCap(gfx_stencil_op_e::replace) |
                     GfxStencilCap(gfx_stencil_op_e::incr) | GfxStencilCap(gfx_stencil_op_e::decr);
  if (!HasAll(c.stencil_caps, stencil_ops))
    _stencil_buffer = false;
  // The highest matrix index must be at least 37: (37 + 1) / 2 - 1 is 18 and passes, while 36
  // gives 17 in whole numbers and fails. The cast to int matters for an index of 0, which gives
  // -1; unsigned arithmetic would wrap to a huge number and pass.
  if (_vertex_processing == hardware_processing &&
      (c.max_streams < 2 || !(c.vertex_processing_caps & gfx_vtxpcaps_tweening) || c.max_vertex_blend_matrices < 4 ||
       !(c.decl_types & gfx_dtcaps_ubyte4) || (int(c.max_vertex_blend_matrix_index) + 1) / 2 - 1 < 18 ||
       c.vertex_shader_version < GfxShaderVersion(1, 1)))
    _vertex_processing = mixed_processing;
  // Looks at the result of the step above, so one call can fall from hardware through mixed to
  // software.
  if (_vertex_processing == mixed_processing &&
      (!HasAll(c.vertex_processing_caps, gfx_vtxpcaps_tex_gen | gfx_vtxpcaps_directional_lights | gfx_vtxpcaps_positional_lights) ||
       c.max_streams == 0))
    _vertex_processing = software_processing;
  // With software processing the device's light limit is not applied and the caller's number
  // stands.
  if (_vertex_processing != software_processing)
    _max_lights = std::min(_max_lights, int(c.max_active_lights));
  if (!(c.texture_caps & gfx_ptex_alpha_palette))
    _alpha_palette = false;

  using enum gfx_blend_e;
  using op = gfx_texture_op_e;
  uint blends = GfxBlendCap(zero) | GfxBlendCap(one) | GfxBlendCap(src_alpha) | GfxBlendCap(inv_src_alpha);
  uint texture_ops = 0;
  for (op o : {op::disable, op::select_arg1, op::modulate, op::modulate2x, op::add, op::blend_diffuse_alpha,
               op::blend_texture_alpha, op::blend_factor_alpha, op::blend_current_alpha})
    texture_ops |= GfxTextureOpCap(o);
  uint filters = gfx_ptfilter_min_point | gfx_ptfilter_min_linear | gfx_ptfilter_mag_point | gfx_ptfilter_mag_linear |
                 gfx_ptfilter_mip_point | gfx_ptfilter_mip_linear;
  // These have no substitute, so one missing bit rejects the device. Note that dest_color is
  // required just as a source factor.
  bool required =
      HasAll(c.primitive_misc_caps, gfx_pmisc_mask_z | gfx_pmisc_cull_none | gfx_pmisc_cull_ccw) &&
      (c.raster_caps & gfx_raster_fog_vertex) && HasAll(c.z_cmp_caps, gfx_cmp_caps_less_equal | gfx_cmp_caps_always) &&
      HasAll(c.src_blend_caps, blends | GfxBlendCap(dest_color)) && HasAll(c.dest_blend_caps, blends) &&
      (c.alpha_cmp_caps & gfx_cmp_caps_greater_equal) &&
      HasAll(c.shade_caps, gfx_shade_color_gouraud_rgb | gfx_shade_specular_gouraud_rgb | gfx_shade_alpha_gouraud_blend |
                               gfx_shade_fog_gouraud) &&
      HasAll(c.texture_caps, gfx_ptex_perspective | gfx_ptex_alpha | gfx_ptex_mip_map) && HasAll(c.texture_filter_caps, filters) &&
      HasAll(c.texture_address_caps, gfx_ptaddress_wrap | gfx_ptaddress_clamp) &&
      HasAll(c.line_caps, gfx_line_z_test | gfx_line_blend) && (c.fvf_caps & gfx_fvfcaps_texcoord_count_mask) >= 1 &&
      HasAll(c.texture_op_caps, texture_ops) && c.max_texture_blend_stages >= 1 && c.max_simultaneous_textures >= 1;
  return usable && required;
}

// Releases any earlier device first. Failures return false, but an exception from building the
// resources is passed on after the release.
bool d3d_renderer_c::CreateDevice(gfx_window_t _window, bool _windowed)
{
  ReleaseDevice();
  auto fail = [this] {
    ReleaseDevice();
    return false;
  };
  direct3d = CreateAdapter();
  if (!direct3d)
    return fail();

  // The screen: the mode the display was switched to, else the adapter's.
  // Its pixels, and so a window's on it, are taken as square: the picture
  // keeps the surface's own shape, whatever shape that is.
  gfx_display_mode_t display_mode;
  if (!GfxSucceeded(direct3d->GetAdapterDisplayMode(display_mode)))
    return fail();
  int screen_w = screen_width > 0 ? screen_width : int(display_mode.width);
  int screen_h = screen_height > 0 ? screen_height : int(display_mode.height);
  if (_windowed) {
    int width = 0, height = 0;
    if (_window)
      SDL_GetWindowSize(_window, &width, &height);
    ChangeDisplaySize(width, height, width, height);
  } else
    ChangeDisplaySize(screen_w, screen_h, screen_w, screen_h);
  window = _window;

  const d3d_render_config_c& config = *this;
  w_buffering = config.HasFlags(render_config_w_buffering);
  stencil_buffer = config.HasFlags(render_config_stencil_buffer);
  bool vertical_sync = config.HasFlags(render_config_vertical_sync);
  // Starts from the best case, which CheckDeviceCaps can lower.
  vertex_processing = hardware_processing;
  max_lights = 4;
  bool alpha_palette = true;
  if (!CheckDeviceCaps(vertical_sync, w_buffering, stencil_buffer, max_lights, vertex_processing, alpha_palette))
    return fail();
  if (!GfxSucceeded(direct3d->GetAdapterIdentifier(adapter_identifier)))
    return fail();

  gfx_format_e display_format = display_mode.format;
  if (!GfxSucceeded(direct3d->CheckDeviceFormat(display_format, gfx_usage_render_target, gfx_resource_type_e::surface, display_format)) ||
      !GfxSucceeded(direct3d->CheckDeviceType(display_format, display_format, _windowed)))
    return fail();
  bool sixteen_bit = display_format == r5g6b5 || display_format == x1r5g5b5 || display_format == a1r5g5b5 ||
                     display_format == a4r4g4b4 || display_format == x4r4g4b4;

  int depth_quality = config.GetDepthTestQuality();
  // A negative quality asks for low depth and a positive one for high; 0 follows the display, so
  // the 16-bit formats above get low.
  bool low_depth = depth_quality < 0 || (depth_quality == 0 && sixteen_bit);
  static const gfx_format_e depth_lists[4][4] = {
      {d15s1, d24s8, d24x4s4, unknown}, {d24s8, d24x4s4, d15s1, unknown},
      {d16, d24x8, d32, unknown},       {d32, d24x8, d16, unknown}};
  // Rows 0 and 1 have stencil, 2 and 3 do not, and the odd rows start with more depth. No stencil,
  // quality 0 and a 32-bit display give 2 + 1 = 3, so d32 is tried first. The stencil rows hold no
  // format without stencil, so the search fails rather than dropping the stencil.
  gfx_format_e depth_format = ChooseDepthFormat(display_format, display_format, depth_lists[(stencil_buffer ? 0 : 2) + (low_depth ? 0 : 1)]);
  if (depth_format == unknown)
    return fail();

  bool palette = false;
  bool palette_alpha = false;
  for (int row = 0; row < format_rows; ++row) {
    for (int entry = 0; entry < format_entries; ++entry)
      texture_formats[row][entry] = ChooseTextureFormats(display_format, false, row == 1, texture_candidates[entry]);
    gfx_format_e& alpha_entry = texture_formats[row][int(format_e::alpha)];
    // p8 can stand in for alpha only if palette entries may carry alpha.
    if (alpha_entry == p8 && !alpha_palette)
      alpha_entry = unknown;
    if (texture_formats[row][int(format_e::grayscale)] == p8)
      palette = true;
    if (alpha_entry == p8)
      palette = palette_alpha = true;
  }

  gfx_format_e light_format = texture_formats[0][int(format_e::grayscale)];
  int light_image_format = int(format_e::grayscale);
  // The lighting maps cannot do without a format. Both fallbacks take 4 bytes per pixel, and their
  // channel order does not matter because PaintLightMap writes the same value into all three
  // colours.
  if (light_format == unknown) {
    static const gfx_format_e candidates[] = {x8r8g8b8, x8b8g8r8, unknown};
    light_format = ChooseTextureFormats(display_format, false, false, candidates);
    light_image_format = int(format_e::bgr);
  }
  if (light_format == unknown)
    return fail();

  uint multisample = 0;
  if (config.HasFlags(render_config_antialiasing)) {
    static const uint low[] = {2, 0}, medium[] = {3, 2, 0}, high[] = {4, 3, 2, 0};
    int quality = config.GetAntialiasingQuality();
    multisample = ChooseMultisampleType(display_format, depth_format, _windowed, quality < 0 ? low : quality > 0 ? high : medium);
  }

  present_parameters = {};
  present_parameters.back_buffer_width = uint(display_width);
  present_parameters.back_buffer_height = uint(display_height);
  present_parameters.back_buffer_format = display_format;
  present_parameters.back_buffer_count = 1;
  present_parameters.multisample_type = multisample;
  present_parameters.multisample_quality = 0;
  // Direct3D allows multisampling only with the discard swap effect.
  present_parameters.swap_effect = gfx_swap_effect_e::discard;
  present_parameters.device_window = _window;
  present_parameters.windowed = _windowed;
  present_parameters.enable_auto_depth_stencil = true;
  present_parameters.auto_depth_stencil_format = depth_format;
  present_parameters.flags = gfx_present_flag_discard_depth_stencil;
  // Direct3D expects a refresh rate of 0 for a windowed device.
  present_parameters.full_screen_refresh_rate = _windowed ? 0 : display_mode.refresh_rate;
  present_parameters.presentation_interval = vertical_sync ? gfx_present_interval_one : gfx_present_interval_immediate;

  // Indexed by vertex_processing, so the order has to stay software, mixed, hardware.
  static const uint behaviours[] = {gfx_create_software_vertex_processing, gfx_create_mixed_vertex_processing,
                                    gfx_create_hardware_vertex_processing};
  if (!GfxSucceeded(direct3d->CreateDevice(_window, behaviours[vertex_processing], present_parameters, device)) || !device)
    return fail();

  format_bits_t target_bits = FormatBits(display_format);
  format_bits_t depth_bits_of = FormatBits(depth_format);
  // The display format fills the colour and alpha fields and the depth format the other two, so
  // each sum is just the value of one of them.
  color_bits = target_bits.color + depth_bits_of.color;
  alpha_bits = target_bits.alpha + depth_bits_of.alpha;
  depth_bits = target_bits.depth + depth_bits_of.depth;
  stencil_bits = target_bits.stencil + depth_bits_of.stencil;

  if (!Setup(device.get(), vertex_processing, w_buffering, stencil_buffer, max_lights))
    return fail();

  // These steps allocate and can throw; what was built so far is released before the exception
  // goes on.
  try {
    CreateGlowBuffers();
    CreateLightingMaps(light_format, light_image_format);
    CreateBuiltinGeometries();
  } catch (...) {
    ReleaseDevice();
    throw;
  }

  // Maps index i to gray i, so a byte stored as p8 reads back as itself. The fourth value is i
  // only if alpha images use the palette too.
  if (palette) {
    gfx_palette_entry_t entries[256];
    for (int i = 0; i < 256; ++i)
      entries[i] = {uint8(i), uint8(i), uint8(i), uint8(palette_alpha ? i : 0)};
    device->SetPaletteEntries(0, entries);
    device->SetCurrentTexturePalette(0);
  }
  return true;
}

// Optional: if the flag is off or the device falls short, no buffers are made and CreateDevice
// carries on. A display of 800 by 600 gives full 800 by 600, small 100 by 75, tall 100 by 600 and
// blurred 100 by 77.
void d3d_renderer_c::CreateGlowBuffers()
{
  if (!HasFlags(render_config_glow_buffer) || !(GetCaps().texture_caps & gfx_ptex_nonpow2_conditional) ||
      GetCaps().pixel_shader_version < GfxShaderVersion(2, 0))
    return;
  gfx_format_e format = present_parameters.back_buffer_format;
  const gfx_format_e candidates[] = {format, unknown};
  // The list holds just the back buffer's format, so another answer means that it cannot serve as
  // a render target texture.
  if (ChooseTextureFormats(format, true, false, candidates) != format)
    return;
  texture_def_c full;
  full.width = display_width;
  full.height = display_height;
  glow_buffer = new d3d_texture_c(device.get(), "Glow Buffer", full, true, format);
  texture_def_c small;
  small.width = display_width / 8;
  small.height = display_height / 8;
  glow_buffer_small = new d3d_texture_c(device.get(), "Glow Buffer", small, true, format);
  texture_def_c tall;
  tall.width = small.width;
  tall.height = display_height;
  glow_buffer_tall = new d3d_texture_c(device.get(), "Glow Buffer", tall, true, format);
  texture_def_c blurred;
  blurred.width = small.width;
  blurred.height = small.height + 2;
  glow_buffer_blurred = new d3d_texture_c(device.get(), "Glow Buffer", blurred, true, format);
}

// Paints a round spot, brightest in the middle and black from the radius outwards. Seen as a half
// sphere, 1 - t is the squared height of the surface, so the value is 255 times the cosine raised
// to _exponent.
void d3d_renderer_c::PaintLightMap(image_c& _image, float _exponent)
{
  int w = _image.GetWidth(), h = _image.GetHeight();
  if (!_image.IsValid() || w <= 0 || h <= 0)
    return;
  int radius = std::min(w / 2, h / 2);
  bool gray = _image.GetFormat() == format_e::grayscale;
  for (int row = 0; row < h; ++row)
    for (int column = 0; column < w; ++column) {
      double x = column - w / 2, y = row - h / 2;
      // In a 64 by 64 map with exponent 1, column 48 of row 32 has x = 16 and t = 256 / 1024 =
      // 0.25, so the value is 255 * sqrt(0.75), cut to 220. A radius of 0 would divide by zero, so
      // t is 1 and the pixel black.
      double t = radius > 0 ? (x * x + y * y) / double(radius * radius) : 1.0;
      uint8 value = t >= 1.0 ? 0 : uint8(255.0 * std::pow(1.0 - t, _exponent / 2.0));
      uint8* pixel = _image.GetData() + size_t(row) * _image.GetPitch() + (gray ? column : column * 4);
      if (gray)
        *pixel = value;
      else {
        pixel[0] = pixel[1] = pixel[2] = value;
        pixel[3] = 0;
      }
    }
}

void d3d_renderer_c::CreateLightingMaps(gfx_format_e _format, int _image_format)
{
  // The base level is painted before CreateMipmaps, so that the smaller levels show the spot too.
  // The image ends with the call, while the texture stays until ReleaseDevice deletes it.
  auto make = [&](int _size, float _exponent, const char* _key) {
    texture_image_c image(_size, _size, format_e(_image_format), false, false);
    PaintLightMap(image.GetImage(0), _exponent);
    image.CreateMipmaps();
    return new d3d_texture_c(device.get(), _key, texture_def_c(), false, _format, &image);
  };
  diffuse_map = make(64, 1.0f, "Diffuse Map");
  // Exponents double from 4 for map 0 to 2048 for map 9, so a higher index gives a tighter
  // highlight.
  for (int i = 0; i < 10; ++i)
    specular_maps[i] = make(32, float(1 << (i + 2)), "Specular Map");
}

// Holds the same square 256 times, once per alpha value, so an opacity can be picked by the first
// vertex without rewriting any: alpha 128 starts at vertex 512.
geometry_def_c d3d_renderer_c::MakeSpriteGeometryDef()
{
  geometry_def_c definition("Sprite Geometry");
  definition.format = render_op_t(true, 0, 0, false, true, 1);
  auto set = std::make_shared<triangle_set_c>();
  // Each corner is x, y, u, v, in triangle strip order; v grows downwards while y grows upwards.
  static const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
  set->vertices.resize(1024);
  for (int group = 0; group < 256; ++group)
    for (int corner = 0; corner < 4; ++corner) {
      vertex_t& vertex = set->vertices[group * 4 + corner];
      vertex.position = vector3_c(corners[corner][0], corners[corner][1], 0.0f);
      vertex.texture_coordinates[0] = vector2_c(corners[corner][2], corners[corner][3]);
      vertex.color.blue = vertex.color.green = vertex.color.red = 255;
      vertex.color.alpha = uint8(group);
    }
  definition.primitive_sets.push_back(set);
  return definition;
}

// Each face is a set of its own, in the order +x, -x, +y, -y, +z, -z, so it can be drawn alone.
// Corners are repeated per face because their u and v differ.
geometry_def_c d3d_renderer_c::MakeSkyBoxGeometryDef()
{
  geometry_def_c definition("Sky Box Geometry");
  definition.format = render_op_t(true, 0, 0, false, false, 1);
  // Per face: four corners of x, y, z, u, v.
  static const float faces[6][4][5] = {
      {{1, 1, 1, 0, 0}, {1, 1, -1, 1, 0}, {1, -1, 1, 0, 1}, {1, -1, -1, 1, 1}},
      {{-1, 1, -1, 0, 0}, {-1, 1, 1, 1, 0}, {-1, -1, -1, 0, 1}, {-1, -1, 1, 1, 1}},
      {{-1, 1, -1, 0, 0}, {1, 1, -1, 1, 0}, {-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}},
      {{-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}, {-1, -1, -1, 0, 1}, {1, -1, -1, 1, 1}},
      {{-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}},
      {{1, 1, -1, 0, 0}, {-1, 1, -1, 1, 0}, {1, -1, -1, 0, 1}, {-1, -1, -1, 1, 1}},
  };
  for (const auto& face : faces) {
    auto set = std::make_shared<triangle_set_c>();
    for (const auto& corner : face) {
      vertex_t vertex;
      vertex.position = vector3_c(corner[0], corner[1], corner[2]);
      vertex.texture_coordinates[0] = vector2_c(corner[3], corner[4]);
      set->vertices.push_back(vertex);
    }
    definition.primitive_sets.push_back(set);
  }
  return definition;
}

// Also runs on a renderer that was never or only partly set up, as deleting null pointers is
// harmless. The order matters: the open scene and frame end first, the resources go while the
// device still exists, and the adapter goes last.
void d3d_renderer_c::ReleaseDevice()
{
  End3D();
  EndFrame();
  for (d3d_font_c* font : fonts)
    delete font;
  fonts.clear();
  for (d3d_texture_c* texture : textures)
    delete texture;
  textures.clear();
  DeleteGeometries();
  // Apart from specular_maps, the map and buffer pointers are not cleared on the spot, so
  // ResetMembers must leave them null before the next call.
  delete illumination_cube_map;
  for (d3d_texture_c*& map : specular_maps) {
    delete map;
    map = nullptr;
  }
  delete diffuse_map;
  delete glow_buffer_blurred;
  delete glow_buffer_tall;
  delete glow_buffer_small;
  delete glow_buffer;
  d3d_setup_c::Reset();
  device.reset();
  direct3d.reset();
  ResetMembers();
}

// Empties the outputs first, so they hold no old text when it returns false. Without an adapter of
// its own it asks a temporary one, which is dropped at the end of the block.
bool d3d_renderer_c::GetAdapterInfo(string_c& _driver, string_c& _description, string_c& _version) const
{
  _driver = "";
  _description = "";
  _version = "";
  gfx_adapter_identifier_t identifier;
  if (direct3d)
    identifier = adapter_identifier;
  else {
    std::shared_ptr<gfx_adapter_c> temporary = CreateAdapter();
    if (!temporary || !GfxSucceeded(temporary->GetAdapterIdentifier(identifier)))
      return false;
  }
  // The buffers have a fixed size, so a 0 in the last byte makes sure that each string ends inside
  // it.
  identifier.driver[sizeof(identifier.driver) - 1] = 0;
  identifier.description[sizeof(identifier.description) - 1] = 0;
  _driver = identifier.driver;
  _description = identifier.description;
  // Four 16-bit numbers packed with the highest first: 0x0006000E000A0001 becomes 6.14.10.1.
  uint64 v = identifier.driver_version;
  char version[64];
  std::snprintf(version, sizeof(version), "%d.%d.%d.%d", int((v >> 48) & 0xFFFF), int((v >> 32) & 0xFFFF),
                int((v >> 16) & 0xFFFF), int(v & 0xFFFF));
  _version = version;
  return true;
}
