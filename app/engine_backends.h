#pragma once

// How the engine services make the renderer, the sound back end and the
// input library. The standard set makes the program's own; tests hand in
// their stand-ins.

#include "platform/window/window.h"

#include <functional>

class controllers_c;
class d3d_display_config_c;
class d3d_render_config_c;
class renderer_c;
class settings_c;
class sound_system_c;

struct engine_backends_t {
  // The full-screen renderer in the display mode; throws when it cannot be
  // made.
  std::function<renderer_c*(window_t, const d3d_render_config_c&, const d3d_display_config_c&)> create_renderer;
  // The back end that the setting "sound_system" names (0 DirectSound,
  // 1 A3D, 2 wave-out), null for any other value; throws when the back end
  // cannot start.
  std::function<sound_system_c*(window_t, const settings_c&)> create_sound_system;
  std::function<controllers_c*(window_t)> create_controllers;

  static const engine_backends_t& Standard();
};

// The standard makers, each on its own.
renderer_c* CreateFullScreenRenderer(window_t _window, const d3d_render_config_c& _config,
                                     const d3d_display_config_c& _display);
sound_system_c* CreateSoundSystem(window_t _window, const settings_c& _settings);
