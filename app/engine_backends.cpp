#include "app/engine_backends.h"

#include "app/input/controllers.h"
#include "app/settings.h"
#include "audio/waveout/waveout_sound_system.h"
#include "renderer/d3d_renderer.h"

// The renderer that draws into the main window.
renderer_c* CreateFullScreenRenderer(window_t _window, const d3d_render_config_c& _config,
                                     const d3d_display_config_c& _display)
{
  return new fullscreen_d3d_renderer_c(GetSdlWindow(_window), _config, _display);
}

// The back ends by the setting. The DirectSound and A3D back ends are not
// part of the build yet: choosing them runs the game without sound, as when
// their device fails.
sound_system_c* CreateSoundSystem(window_t, const settings_c& _settings)
{
  switch (_settings.sound_system) {
  case 2:
    return new waveout_sound_system_c(2, _settings.frequency, _settings.bits, 8);
  default:
    return nullptr;
  }
}

const engine_backends_t& engine_backends_t::Standard()
{
  static const engine_backends_t standard{
      CreateFullScreenRenderer,
      CreateSoundSystem,
      [](window_t _window) { return new controllers_c(GetSdlWindow(_window)); },
  };
  return standard;
}
