/*
 * Reads the first display's modes and the limits of an OpenGL context once, in the constructor,
 * and answers the later queries from those stored values. Format checks combine the probe's
 * outcome with the format tables in gl_conventions. CreateDevice hands the probe's context on and
 * then drops the probe, so the first call alone can pass one. ChangeDisplayMode remembers the
 * window it put in full screen, and RestoreDisplayMode, which the destructor runs too, takes it
 * back out.
 */
#include "platform/graphics/gl_adapter.h"

#include "platform/failure_reason.h"

#include "platform/graphics/device_format.h"
#include "platform/graphics/gl_api.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/gl_conventions.h"
#include "platform/graphics/gl_device.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

// Modes are listed and checks pass for these two formats; with another one the mode count is 0 and
// the checks answer not_available.
bool IsDisplayFormat(gfx_format_e _format)
{
  return _format == gfx_format_e::x8r8g8b8 || _format == gfx_format_e::r5g6b5;
}

// The display's first mode of that size (and rate, unless 0).
bool FindDisplayMode(const gfx_display_mode_t& _mode, SDL_DisplayMode& _found)
{
  // SDL returns a negative count on failure, which skips the loop and so reports no match.
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    // SDL lists deeper colours and then higher rates first within a size, so a rate of 0 picks the
    // deepest and then fastest mode.
    if (SDL_GetDisplayMode(0, i, &mode) == 0 && uint(mode.w) == _mode.width && uint(mode.h) == _mode.height &&
        (!_mode.refresh_rate || uint(mode.refresh_rate) == _mode.refresh_rate)) {
      _found = mode;
      return true;
    }
  }
  return false;
}

} // namespace

gl_adapter_c::gl_adapter_c()
{
  // Without video the members keep their initial values: no modes, and available stays false.
  video = HoldVideoSystem();
  if (!video)
    return;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    desktop.width = uint(mode.w);
    desktop.height = uint(mode.h);
    // The clamp comes before the cast, since a negative rate would turn into a huge unsigned one.
    desktop.refresh_rate = uint(std::max(mode.refresh_rate, 0));
    // Anything up to 16 bits counts as R5G6B5, so a 15-bit desktop does too; a 24-bit one gives
    // X8R8G8B8.
    desktop.format = SDL_BITSPERPIXEL(mode.format) <= 16 ? gfx_format_e::r5g6b5 : gfx_format_e::x8r8g8b8;
  }
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    // Failed queries and empty sizes are left out before the casts to unsigned below.
    if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
      continue;
    // SDL lists a size and rate once per pixel format. With the format left unknown those entries
    // are equal, and the search below keeps one of them.
    const gfx_display_mode_t entry{uint(mode.w), uint(mode.h), uint(std::max(mode.refresh_rate, 0)), gfx_format_e::unknown};
    if (std::find(modes.begin(), modes.end(), entry) == modes.end())
      modes.push_back(entry);
  }
  // A display without a mode list (as the headless one) offers its desktop mode.
  if (modes.empty() && desktop.width && desktop.height)
    modes.push_back({desktop.width, desktop.height, desktop.refresh_rate, gfx_format_e::unknown});
  // The list is not changed after this, so an index given to EnumAdapterModes keeps its meaning:
  // 640x480 at 60 comes before 640x480 at 75, and both before 800x600 at 60.
  std::sort(modes.begin(), modes.end(), [](const gfx_display_mode_t& _a, const gfx_display_mode_t& _b) {
    return std::tie(_a.width, _a.height, _a.refresh_rate) < std::tie(_b.width, _b.height, _b.refresh_rate);
  });
  Probe();
}

gl_adapter_c::~gl_adapter_c()
{
  // The probe's window goes first; a window still in full screen must exist until the adapter is
  // gone, as the next call uses it.
  DropProbe();
  RestoreDisplayMode();
}

// SDL needs a window to make a context, so a hidden one of 1x1 serves for the queries. On success
// window and context stay held for CreateDevice; on failure both are dropped and available stays
// false.
void gl_adapter_c::Probe()
{
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    SetFailureReason(std::string("SDL cannot create an OpenGL window: ") + SDL_GetError());
    return;
  }
  probe_window = window;
  // SDL makes a new context current on creation, so the GL queries below need no MakeCurrent.
  if (std::shared_ptr<gl_context_c> context = gl_context_c::Create(window)) {
    probe_context = context;
    available = true;
    // GL leaves the output untouched when a query fails, so the starting values here and below
    // then stand as the limits.
    GLint texture_size = 0, samples = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture_size);
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    max_samples = uint(std::max(samples, 0));
    // A ratio of 1 means no anisotropic filtering.
    GLfloat anisotropy = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    GLfloat point_range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, point_range);
    // point_range holds the smallest and largest size; the largest is the one passed on.
    caps = GfxStandardCaps(uint(texture_size), uint(std::max(anisotropy, 1.0f)), point_range[1]);
    // Indexed blending reaches the matrices the vertex programs hold.
    caps.max_vertex_blend_matrix_index = gl_palette_size - 1;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    // S3TC is an extension, not core OpenGL, so DXT textures are offered only when its exact name
    // is in the list.
    for (GLint i = 0; i < extensions; ++i)
      if (std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))), "GL_EXT_texture_compression_s3tc") == 0)
        compressed_textures = true;
    // glGetString may return null; the empty string keeps the formatting and scanning below
    // defined.
    auto text = [](GLenum _name) {
      const GLubyte* value = glGetString(_name);
      return value ? reinterpret_cast<const char*>(value) : "";
    };
    std::snprintf(identifier.driver, sizeof(identifier.driver), "%s", text(GL_VENDOR));
    std::snprintf(identifier.description, sizeof(identifier.description), "%s", text(GL_RENDERER));
    int major = 0, minor = 0;
    // The version string starts with "major.minor"; when it cannot be read both numbers stay 0.
    std::sscanf(text(GL_VERSION), "%d.%d", &major, &minor);
    // Major goes in bits 48 and up, minor in bits 32 to 47: 4.6 gives 0x0004000600000000.
    identifier.driver_version = (uint64(major) << 48) | (uint64(minor) << 32);
  }
  if (!available)
    DropProbe();
}

void gl_adapter_c::DropProbe()
{
  // The context is let go before its window is destroyed. After CreateDevice has moved it away
  // this reset does nothing, and a repeated call finds both members null.
  probe_context.reset();
  if (probe_window)
    SDL_DestroyWindow(probe_window);
  probe_window = nullptr;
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
  // Stored modes have no format, so the copy takes the one asked for; one list serves both display
  // formats.
  _mode = modes[_index];
  _mode.format = _format;
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::GetAdapterDisplayMode(gfx_display_mode_t& _mode) const
{
  // A width of 0 means the desktop mode could not be read at start-up.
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

// The windowed flag makes no difference, and the two formats need not agree: an R5G6B5 display
// with an A8R8G8B8 back buffer passes.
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
  // Usage decides before type, and depth-stencil before render target. A depth-stencil format thus
  // passes as a surface but not as a texture, and a type no branch names stays unsupported.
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
  // Each format is checked alone, so D16 goes with X8R8G8B8 as well as with R5G6B5.
  if (!available || !IsDisplayFormat(_adapter_format) || !GlIsRenderTargetFormat(_render_target_format) ||
      !GlDepthStencilFormat(_depth_stencil_format))
    return gfx_result_e::not_available;
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::CheckDeviceMultiSampleType(gfx_format_e _format, bool, uint _samples) const
{
  // The limit is inclusive, and any count up to it passes: with a maximum of 8, 0 and 8 pass and 9
  // does not.
  if (!available || _samples > max_samples || (!GlIsRenderTargetFormat(_format) && !GlDepthStencilFormat(_format)))
    return gfx_result_e::not_available;
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::CreateDevice(gfx_window_t _window, uint _behaviour, gfx_present_parameters_t& _parameters, std::unique_ptr<gfx_device_c>& _device)
{
  if (!available || !_window)
    return gfx_result_e::invalid_call;
  // Exactly one of the three processing flags must be set. Other behaviour bits are masked off;
  // none or two of the flags match no comparison below.
  const uint mode = _behaviour & (gfx_create_software_vertex_processing | gfx_create_mixed_vertex_processing | gfx_create_hardware_vertex_processing);
  if (mode != gfx_create_software_vertex_processing && mode != gfx_create_mixed_vertex_processing &&
      mode != gfx_create_hardware_vertex_processing)
    return gfx_result_e::invalid_call;
  if (_parameters.back_buffer_count > 1 || _parameters.multisample_type > max_samples)
    return gfx_result_e::not_available;
  // The caller's parameters are written before creation, so they name the window even when it
  // fails.
  _parameters.device_window = _window;
  // Moving leaves probe_context null, so a later call passes an empty pointer here.
  std::unique_ptr<gl_device_c> device = gl_device_c::Create(_window, caps, mode, _parameters, std::move(probe_context));
  // The probe's window is of no more use, whether its context moved or not.
  DropProbe();
  if (!device)
    return gfx_result_e::not_available;
  _device = std::move(device);
  return gfx_result_e::ok;
}

gfx_result_e gl_adapter_c::ChangeDisplayMode(gfx_window_t _window, const gfx_display_mode_t& _mode)
{
  if (!video || !_window)
    return gfx_result_e::invalid_call;
  // The desktop's own mode needs no switch.
  const bool desktop_mode = _mode.width == desktop.width && _mode.height == desktop.height &&
                            (_mode.refresh_rate == 0 || _mode.refresh_rate == desktop.refresh_rate);
  // For the desktop's mode only the size is filled in, as it merely sizes the window; a mode found
  // in the list goes to SDL whole.
  SDL_DisplayMode mode{};
  if (desktop_mode) {
    mode.w = int(desktop.width);
    mode.h = int(desktop.height);
  } else if (!FindDisplayMode(_mode, mode)) {
    SetFailureReason("the display offers no mode of " + std::to_string(_mode.width) + "x" + std::to_string(_mode.height) +
                     (_mode.refresh_rate ? " at " + std::to_string(_mode.refresh_rate) + " Hz" : std::string()));
    return gfx_result_e::not_available;
  }
  // The window takes the mode's size before it goes full screen: without a
  // window manager nothing resizes it afterwards.
  if (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN)
    SDL_SetWindowFullscreen(_window, 0);
  FitWindowToDisplay(_window, mode.w, mode.h);
  // In the desktop's mode too the window is in the window manager's
  // full-screen state, as in a mode switched to: a window that only covers
  // the display, however high it stands, leaves the desktop's panels over
  // it.
  const bool full_screen =
      desktop_mode ? SDL_SetWindowFullscreen(_window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0
                   : SDL_SetWindowDisplayMode(_window, &mode) == 0 && SDL_SetWindowFullscreen(_window, SDL_WINDOW_FULLSCREEN) == 0;
  // For a switched mode the window's display mode is set before full screen, because SDL applies
  // it on entering that state.
  if (!full_screen) {
    SetFailureReason(std::string(desktop_mode ? "SDL cannot put the window in full screen: " : "SDL cannot switch the display mode: ") +
                     SDL_GetError());
    return gfx_result_e::fail;
  }
  // Recorded only on success; RestoreDisplayMode acts on this window alone.
  full_screen_window = _window;
  return gfx_result_e::ok;
}

// Without a window in full screen this does nothing and still returns ok, so it can be called at
// any time.
gfx_result_e gl_adapter_c::RestoreDisplayMode()
{
  if (full_screen_window) {
    SDL_SetWindowFullscreen(full_screen_window, 0);
    // Back on the desktop the window covers it again, whether or not a
    // window manager gives it back its earlier size.
    FitWindowToDisplay(full_screen_window, int(desktop.width), int(desktop.height));
    full_screen_window = nullptr;
  }
  return gfx_result_e::ok;
}
