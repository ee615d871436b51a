/*
 * Sets up and tears down the renderer object, hands out the graphics adapter, and turns float
 * colours into device colours. Construction copies the settings and puts the members into their
 * deviceless state; destruction releases the device. The adapter comes from an installed factory
 * if there is one, otherwise from a single OpenGL adapter shared by its holders.
 */
#include "renderer/d3d_renderer.h"

#include <stdexcept>

#include "platform/graphics/gl_adapter.h"
#include "renderer/d3d_font.h"
#include "renderer/d3d_texture.h"

namespace {

// A function-local static is built on first use, so a factory can be installed even during static
// initialisation elsewhere.
d3d_renderer_c::adapter_factory_t& AdapterFactory()
{
  static d3d_renderer_c::adapter_factory_t factory;
  return factory;
}

} // namespace

void d3d_renderer_c::SetAdapterFactory(adapter_factory_t _factory) { AdapterFactory() = std::move(_factory); }

std::shared_ptr<gfx_adapter_c> d3d_renderer_c::CreateAdapter()
{
  if (AdapterFactory())
    return AdapterFactory()();
  // One adapter while anything holds it: the full-screen renderer switches
  // the display with the adapter its device then comes from, and probing
  // OpenGL again would cost a window and a context.
  static std::weak_ptr<gl_adapter_c> shared;
  // The weak pointer does not keep the adapter alive: once the last holder lets go, lock gives
  // null and a new one is made.
  if (std::shared_ptr<gl_adapter_c> adapter = shared.lock())
    return adapter;
  auto adapter = std::make_shared<gl_adapter_c>();
  // An unavailable adapter is not remembered, so the next call probes again.
  if (!adapter->IsAvailable())
    return nullptr;
  shared = adapter;
  return adapter;
}

d3d_renderer_c::d3d_renderer_c(const d3d_render_config_c& _config) : d3d_render_config_c(_config) { ResetMembers(); }

d3d_renderer_c::~d3d_renderer_c() { ReleaseDevice(); }

// Destroys the device before letting go of the adapter it came from. Texture and geometry pointers
// are only dropped, not deleted, and the resource lists are left as they are.
void d3d_renderer_c::ResetMembers()
{
  window = nullptr;
  device.reset();
  direct3d.reset();
  adapter = 0;
  adapter_identifier = {};
  for (auto& row : texture_formats)
    for (gfx_format_e& format : row)
      format = gfx_format_e::unknown;
  present_parameters = {};
  vertex_processing = 0;
  max_lights = 0;
  w_buffering = stencil_buffer = false;
  color_bits = alpha_bits = depth_bits = stencil_bits = 0;
  glow_buffer = glow_buffer_small = glow_buffer_tall = glow_buffer_blurred = diffuse_map = illumination_cube_map = nullptr;
  for (d3d_texture_c*& map : specular_maps)
    map = nullptr;
  sprite_geometry = sky_box_geometry = nullptr;
  display_width = display_height = 0;
  viewport_x = viewport_y = viewport_width = viewport_height = 0;
  device_lost = in_frame = in_3d = false;
  scene_opacity = 1.0f;
  current_camera = nullptr;
  shadow_light = nullptr;
  fog_on = depth_test = glow = false;
  illumination_map = reflection_map = nullptr;
  diffuse_lights.clear();
  specular_lights.clear();
}

uint d3d_renderer_c::ColorChannel(float _value)
{
  float scaled = _value * 255.0f;
  // Written as a negated test so that NaN also leaves here; converting it to an integer would be
  // undefined. In range, 0.5 gives 127.5 and is cut to 127.
  if (!(scaled > 0.0f))
    return 0;
  return scaled >= 255.0f ? 255 : uint(scaled);
}

uint32 d3d_renderer_c::ConvertColor(const vector3_c& _color)
{
  return GfxColorArgb(0, ColorChannel(_color.x), ColorChannel(_color.y), ColorChannel(_color.z));
}

gfx_format_e d3d_renderer_c::GetTextureFormat(int _image_format, bool _cube) const
{
  if (_image_format < 0 || _image_format >= 14)
    return gfx_format_e::unknown;
  return texture_formats[_cube ? 1 : 0][_image_format];
}
