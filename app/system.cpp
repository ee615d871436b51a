#include "app/system.h"

#include "actors/class_table.h"
#include "app/input/controllers.h"
#include "app/profiler.h"
#include "audio/sound_system.h"
#include "menu/scene_control_scene.h"
#include "renderer/d3d_display_config.h"
#include "scene/renderer.h"
#include "scenefiles/lightwave_readers.h"
#include "world/engine_services.h"

#include <exception>

system_c* system_c::instance = nullptr;

system_c::system_c(window_t _window, const engine_backends_t& _backends) : window(_window)
{
  RegisterLightWaveReaders();
  InstallSceneControlSceneLoader();
  RegisterGameObjectClasses();
  try {
    settings.Load();
    const d3d_display_config_c display(settings.options.width, settings.options.height,
                                       settings.options.bits_per_pixel, 0);
    renderer.reset(_backends.create_renderer(window, settings.render_config, display));
    renderer->SetGamma(1.5f * settings.options.gamma + 0.5f, true);
    try {
      sound.reset(_backends.create_sound_system(window, settings));
    } catch (const std::exception&) {
      // No device, a back end that cannot start: the game runs silent, and
      // every sound service checks for the missing system.
      sound.reset();
    }
    services = std::make_unique<engine_services_c>(renderer.get(), sound.get());
    ::SetEngineServices(services.get());
    controllers.reset(_backends.create_controllers(window));
    profiler = std::make_unique<profiler_c>();
  } catch (...) {
    ReleaseServices();
    throw;
  }
  instance = this;
}

system_c::~system_c()
{
  ReleaseServices();
  if (instance == this)
    instance = nullptr;
}

void system_c::ReleaseServices()
{
  if (services) {
    services->ClearCache();
    if (::GetEngineServices() == services.get())
      ::SetEngineServices(nullptr);
    services.reset();
  }
  renderer.reset();
  sound.reset();
  controllers.reset();
  profiler.reset();
}
