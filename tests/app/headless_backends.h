#pragma once

// The engine's back ends for tests: the recording renderer (handed back
// through _renderer when the application makes it), no sound and the fake
// input devices.

#include "app/engine_backends.h"
#include "app/input/controllers.h"
#include "platform/input/fake_input.h"
#include "support/recording_renderer.h"

#include <memory>

namespace velmora_test {

inline engine_backends_t MakeHeadlessBackends(recording_renderer_c*& _renderer)
{
  engine_backends_t backends;
  backends.create_renderer = [&_renderer](window_t, const d3d_render_config_c&, const d3d_display_config_c&) {
    _renderer = new recording_renderer_c();
    _renderer->ChangeDisplaySize(320, 200);
    return _renderer;
  };
  backends.create_sound_system = [](window_t, const settings_c&) -> sound_system_c* { return nullptr; };
  backends.create_controllers = [](window_t) {
    return new controllers_c(nullptr, std::make_unique<fake_input_system_c>());
  };
  return backends;
}

} // namespace velmora_test
