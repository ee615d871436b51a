#include "platform/graphics/gl_adapter.h"

#include "platform/graphics/device_format.h"
#include "platform/graphics/gl_api.h"
#include "platform/graphics/gl_conventions.h"
#include "platform/graphics/gl_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool IsDisplayFormat(gfx_format_e _format)
{
  return _format == gfx_format_e::x8r8g8b8 || _format == gfx_format_e::r5g6b5;
}

// What the OpenGL device offers, given the limits of the GL in use.
gfx_caps_t DeviceCaps(uint _max_texture_size, uint _max_anisotropy, float _max_point_size)
{
  gfx_caps_t c;
  c.presentation_intervals = gfx_present_interval_one | gfx_present_interval_immediate;
  c.primitive_misc_caps = gfx_pmisc_mask_z | gfx_pmisc_cull_none | gfx_pmisc_cull_cw | gfx_pmisc_cull_ccw | gfx_pmisc_color_write_enable;
  c.raster_caps = gfx_raster_fog_vertex | gfx_raster_mip_map_lod_bias | gfx_raster_anisotropy | gfx_raster_scissor_test;
  c.z_cmp_caps = c.alpha_cmp_caps = 0xFF;
  c.src_blend_caps = c.dest_blend_caps = (1u << uint(gfx_blend_e::src_alpha_sat)) - 1;
  c.shade_caps = gfx_shade_color_gouraud_rgb | gfx_shade_specular_gouraud_rgb | gfx_shade_alpha_gouraud_blend | gfx_shade_fog_gouraud;
  c.texture_caps = gfx_ptex_perspective | gfx_ptex_alpha | gfx_ptex_nonpow2_conditional | gfx_ptex_projected |
                   gfx_ptex_cube_map | gfx_ptex_mip_map | gfx_ptex_mip_cube_map;
  c.texture_filter_caps = c.cube_texture_filter_caps =
    gfx_ptfilter_min_point | gfx_ptfilter_min_linear | gfx_ptfilter_min_anisotropic | gfx_ptfilter_mip_point |
    gfx_ptfilter_mip_linear | gfx_ptfilter_mag_point | gfx_ptfilter_mag_linear | gfx_ptfilter_mag_anisotropic;
  c.texture_address_caps = gfx_ptaddress_wrap | gfx_ptaddress_mirror | gfx_ptaddress_clamp | gfx_ptaddress_border | gfx_ptaddress_independent_uv;
  c.line_caps = gfx_line_texture | gfx_line_z_test | gfx_line_blend | gfx_line_alpha_cmp | gfx_line_fog;
  c.max_texture_width = c.max_texture_height = c.max_texture_aspect_ratio = _max_texture_size;
  c.max_anisotropy = _max_anisotropy;
  c.stencil_caps = ((1u << uint(gfx_stencil_op_e::decr)) - 1) | gfx_stencil_caps_two_sided;
  c.fvf_caps = 8 | gfx_fvfcaps_psize;
  c.texture_op_caps = (1u << uint(gfx_texture_op_e::lerp)) - 1;
  c.max_texture_blend_stages = c.max_simultaneous_textures = gfx_max_texture_stages;
  c.vertex_processing_caps = gfx_vtxpcaps_tex_gen | gfx_vtxpcaps_material_source | gfx_vtxpcaps_directional_lights |
                             gfx_vtxpcaps_positional_lights | gfx_vtxpcaps_local_viewer | gfx_vtxpcaps_tweening |
                             gfx_vtxpcaps_tex_gen_sphere_map;
  c.max_active_lights = gfx_max_lights;
  c.max_vertex_blend_matrices = 4;
  c.max_vertex_blend_matrix_index = gfx_max_world_matrices - 1;
  c.max_point_size = _max_point_size;
  c.max_primitive_count = 0xFFFFFF;
  c.max_vertex_index = 0xFFFFFF;
  c.max_streams = gfx_max_streams;
  c.max_stream_stride = 2048;
  c.vertex_shader_version = GfxShaderVersion(2, 0);
  c.max_vertex_shader_const = 256;
  c.pixel_shader_version = GfxShaderVersion(2, 0);
  c.decl_types = gfx_dtcaps_ubyte4;
  c.num_simultaneous_rts = 1;
  return c;
}

} // namespace

gl_adapter_c::gl_adapter_c()
{
  video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!video)
    return;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    desktop.width = uint(mode.w);
    desktop.height = uint(mode.h);
    desktop.refresh_rate = uint(std::max(mode.refresh_rate, 0));
    desktop.format = SDL_BITSPERPIXEL(mode.format) <= 16 ? gfx_format_e::r5g6b5 : gfx_format_e::x8r8g8b8;
  }
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
      continue;
    const gfx_display_mode_t entry{uint(mode.w), uint(mode.h), uint(std::max(mode.refresh_rate, 0)), gfx_format_e::unknown};
    if (std::find(modes.begin(), modes.end(), entry) == modes.end())
      modes.push_back(entry);
  }
  // A display without a mode list (as the headless one) offers its desktop mode.
  if (modes.empty() && desktop.width && desktop.height)
    modes.push_back({desktop.width, desktop.height, desktop.refresh_rate, gfx_format_e::unknown});
  Probe();
}

gl_adapter_c::~gl_adapter_c()
{
  RestoreDisplayMode();
  if (video)
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void gl_adapter_c::Probe()
{
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window)
    return;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context) {
    available = true;
    GLint texture_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture_size);
    GLfloat anisotropy = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    GLfloat point_range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, point_range);
    caps = DeviceCaps(uint(texture_size), uint(std::max(anisotropy, 1.0f)), point_range[1]);
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i)
      if (std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))), "GL_EXT_texture_compression_s3tc") == 0)
        compressed_textures = true;
    auto text = [](GLenum _name) {
      const GLubyte* value = glGetString(_name);
      return value ? reinterpret_cast<const char*>(value) : "";
    };
    std::snprintf(identifier.driver, sizeof(identifier.driver), "%s", text(GL_VENDOR));
    std::snprintf(identifier.description, sizeof(identifier.description), "%s", text(GL_RENDERER));
    int major = 0, minor = 0;
    std::sscanf(text(GL_VERSION), "%d.%d", &major, &minor);
    identifier.driver_version = (uint64(major) << 48) | (uint64(minor) << 32);
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(window);
}

gfx_result_e gl_adapter_c::GetAdapterIdentifier(gfx_adapter_identifier_t& _identifier) const
{
  if (!available)
    return gfx_result_e::not_available;
  _identifier = identifier;
  return gfx_result_e::ok;
}

uint gl_adapter_c::GetAdapterModeCount(gfx_format_e _format) const
{
  return IsDisplayFormat(_format) ? uint(modes.size()) : 0;
}

gfx_result_e gl_adapter_c::EnumAdapterModes(gfx_format_e _format, uint _index, gfx_display_mode_t& _mode) const
{
  if (!IsDisplayFormat(_format) || _index >= modes.size())
    return gfx_result_e::invalid_call;
  _mode = modes[_index];
  _mode.format = _format;
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::GetAdapterDisplayMode(gfx_display_mode_t& _mode) const
{
  if (!video || desktop.width == 0)
    return gfx_result_e::not_available;
  _mode = desktop;
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::GetDeviceCaps(gfx_caps_t& _caps) const
{
  if (!available)
    return gfx_result_e::not_available;
  _caps = caps;
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::CheckDeviceType(gfx_format_e _display_format, gfx_format_e _back_buffer_format, bool) const
{
  if (!available || !IsDisplayFormat(_display_format) || !GlIsRenderTargetFormat(_back_buffer_format))
    return gfx_result_e::not_available;
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::CheckDeviceFormat(gfx_format_e _adapter_format, uint _usage, gfx_resource_type_e _type, gfx_format_e _format) const
{
  if (!available || !IsDisplayFormat(_adapter_format))
    return gfx_result_e::not_available;
  bool supported = false;
  if (_usage & gfx_usage_depth_stencil)
    supported = _type == gfx_resource_type_e::surface && GlDepthStencilFormat(_format) != 0;
  else if (_usage & gfx_usage_render_target)
    supported = (_type == gfx_resource_type_e::surface || _type == gfx_resource_type_e::texture) && GlIsRenderTargetFormat(_format);
  else if (_type == gfx_resource_type_e::texture || _type == gfx_resource_type_e::cube_texture)
    supported = GlTextureFormat(_format).internal_format != 0 && (compressed_textures || !GfxFormatIsCompressed(_format));
  else if (_type == gfx_resource_type_e::surface)
    supported = GfxFormatBitsPerPixel(_format) != 0 && !GfxFormatIsDepthStencil(_format) && _format != gfx_format_e::p8;
  return supported ? gfx_result_e::ok : gfx_result_e::not_available;
}

gfx_result_e gl_adapter_c::CheckDepthStencilMatch(gfx_format_e _adapter_format, gfx_format_e _render_target_format, gfx_format_e _depth_stencil_format) const
{
  if (!available || !IsDisplayFormat(_adapter_format) || !GlIsRenderTargetFormat(_render_target_format) ||
      !GlDepthStencilFormat(_depth_stencil_format))
    return gfx_result_e::not_available;
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::CheckDeviceMultiSampleType(gfx_format_e _format, bool, uint _samples) const
{
  // The back buffer is single-sampled.
  if (!available || _samples > 1 || (!GlIsRenderTargetFormat(_format) && !GlDepthStencilFormat(_format)))
    return gfx_result_e::not_available;
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::CreateDevice(gfx_window_t _window, uint _behaviour, gfx_present_parameters_t& _parameters, std::unique_ptr<gfx_device_c>& _device)
{
  if (!available || !_window)
    return gfx_result_e::invalid_call;
  const uint mode = _behaviour & (gfx_create_software_vertex_processing | gfx_create_mixed_vertex_processing | gfx_create_hardware_vertex_processing);
  if (mode != gfx_create_software_vertex_processing && mode != gfx_create_mixed_vertex_processing &&
      mode != gfx_create_hardware_vertex_processing)
    return gfx_result_e::invalid_call;
  if (_parameters.back_buffer_count > 1 || _parameters.multisample_type > 1)
    return gfx_result_e::not_available;
  _parameters.device_window = _window;
  std::unique_ptr<gl_device_c> device = gl_device_c::Create(_window, caps, mode == gfx_create_software_vertex_processing, _parameters);
  if (!device)
    return gfx_result_e::not_available;
  _device = std::move(device);
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::ChangeDisplayMode(gfx_window_t _window, const gfx_display_mode_t& _mode)
{
  if (!video || !_window)
    return gfx_result_e::invalid_call;
  if (_mode.width == desktop.width && _mode.height == desktop.height &&
      (_mode.refresh_rate == 0 || _mode.refresh_rate == desktop.refresh_rate))
    return gfx_result_e::ok;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0 || uint(mode.w) != _mode.width || uint(mode.h) != _mode.height ||
        (_mode.refresh_rate && uint(mode.refresh_rate) != _mode.refresh_rate))
      continue;
    if (SDL_SetWindowDisplayMode(_window, &mode) != 0 || SDL_SetWindowFullscreen(_window, SDL_WINDOW_FULLSCREEN) != 0)
      return gfx_result_e::fail;
    full_screen_window = _window;
    return gfx_result_e::ok;
  }
  return gfx_result_e::not_available;
}

gfx_result_e gl_adapter_c::RestoreDisplayMode()
{
  if (full_screen_window) {
    SDL_SetWindowFullscreen(full_screen_window, 0);
    full_screen_window = nullptr;
  }
  return gfx_result_e::ok;
}
