#include "app/engine_backends.h"

#include "app/input/controllers.h"
#include "app/settings.h"
#include "audio/a3d/a3d_sound_system.h"
#include "audio/dsound/dsound_sound_system.h"
#include "audio/sound_flags.h"
#include "audio/waveout/waveout_sound_system.h"
#include "renderer/d3d_renderer.h"

// The renderer that draws into the main window.
renderer_c* CreateFullScreenRenderer(window_t _window, const d3d_render_config_c& _config,
                                     const d3d_display_config_c& _display)
{
  return new fullscreen_d3d_renderer_c(GetSdlWindow(_window), _config, _display);
}

// The back ends by the setting; a back end whose device fails throws, and
// the engine services then run the game without sound.
sound_system_c* CreateSoundSystem(window_t _window, const settings_c& _settings)
{
  switch (_settings.sound_system) {
  case 0:
    return new dsound_sound_system_c(GetSdlWindow(_window), 2, _settings.frequency, _settings.bits,
                                     _settings.software_mixing, 8);
  case 1:
    return new a3d_sound_system_c(GetSdlWindow(_window), -1, -1, control_3d);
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
