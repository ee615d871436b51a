#include "renderer/d3d_error.h"
#include "renderer/d3d_renderer.h"

#include "platform/failure_reason.h"

fullscreen_d3d_renderer_c::fullscreen_d3d_renderer_c(gfx_window_t _window, const d3d_render_config_c& _config,
                                                     const d3d_display_config_c& _display)
    : d3d_renderer_c(_config), d3d_display_config_c(_display)
{
  const d3d_display_config_c& mode = *this;
  if (mode.width != 0 && mode.height != 0 && mode.bits != 0) {
    std::shared_ptr<gfx_adapter_c> adapter_object = CreateAdapter();
    gfx_display_mode_t wanted;
    wanted.width = uint(mode.width);
    wanted.height = uint(mode.height);
    wanted.refresh_rate = mode.frequency > 0 ? uint(mode.frequency) : 0;
    wanted.format = mode.bits == 16 ? gfx_format_e::r5g6b5 : mode.bits == 32 ? gfx_format_e::x8r8g8b8 : gfx_format_e::unknown;
    if (!adapter_object || mode.width < 0 || mode.height < 0 ||
        !GfxSucceeded(adapter_object->ChangeDisplayMode(_window, wanted)))
      throw d3d_error_c(d3d_error_c::display_mode);
    display_adapter = adapter_object;
    mode_changed = true;
    screen_width = mode.width;
    screen_height = mode.height;
  } else {
    KeepDesktopMode(_window);
  }
  if (!CreateDevice(_window, false)) {
    RestoreMode();
    throw d3d_error_c(d3d_error_c::create_device);
  }
}

fullscreen_d3d_renderer_c::~fullscreen_d3d_renderer_c()
{
  ReleaseDevice();
  RestoreMode();
}

void fullscreen_d3d_renderer_c::KeepDesktopMode(gfx_window_t _window)
{
  // The desktop's own mode needs no switch, yet the window goes full screen
  // in it as in any mode, where a window that only covers the display would
  // have the desktop's panels over it. A window that cannot go so still
  // covers the display, as it was made.
  std::shared_ptr<gfx_adapter_c> adapter_object = CreateAdapter();
  gfx_display_mode_t desktop;
  if (adapter_object && GfxSucceeded(adapter_object->GetAdapterDisplayMode(desktop)) &&
      GfxSucceeded(adapter_object->ChangeDisplayMode(_window, desktop))) {
    display_adapter = adapter_object;
    mode_changed = true;
  } else {
    TakeFailureReason();
  }
}

void fullscreen_d3d_renderer_c::RestoreMode()
{
  if (mode_changed && display_adapter)
    display_adapter->RestoreDisplayMode();
  mode_changed = false;
  display_adapter.reset();
}
