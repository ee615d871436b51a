#include "app/system.h"

#include "actors/class_table.h"
#include "app/input/controllers.h"
#include "app/profiler.h"
#include "audio/sound_system.h"
#include "menu/scene_control_scene.h"
#include "platform/failure_reason.h"
#include "renderer/d3d_display_config.h"
#include "renderer/d3d_error.h"
#include "scene/renderer.h"
#include "scenefiles/lightwave_readers.h"
#include "world/engine_services.h"

#include <cstdio>
#include <exception>

system_c* system_c::instance = nullptr;

system_c::system_c(window_t _window, const engine_backends_t& _backends) : window(_window), backends(_backends)
{
  RegisterLightWaveReaders();
  InstallSceneControlSceneLoader();
  RegisterGameObjectClasses();
  try {
    settings.Load();
    renderer.reset(CreateRenderer());
    ApplyGamma();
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

renderer_c* system_c::CreateRenderer()
{
  options_t& options = settings.options;
  const d3d_display_config_c display(options.width, options.height, options.bits_per_pixel, 0);
  try {
    return backends.create_renderer(window, settings.render_config, display);
  } catch (const d3d_error_c& error) {
    if (error.GetCause() != d3d_error_c::display_mode || display == d3d_display_config_c())
      throw;
  }
  const std::string reason = TakeFailureReason();
  std::fprintf(stderr, "Velmora: the display cannot take the mode %dx%dx%d%s%s; the desktop mode is used instead\n",
               options.width, options.height, options.bits_per_pixel, reason.empty() ? "" : ": ", reason.c_str());
  const options_t desktop = options_t::GetDefaults();
  options.width = desktop.width;
  options.height = desktop.height;
  options.bits_per_pixel = desktop.bits_per_pixel;
  return backends.create_renderer(window, settings.render_config, d3d_display_config_c());
}

void system_c::ApplyGamma()
{
  renderer->SetGamma(1.5f * settings.options.gamma + 0.5f, true);
}

void system_c::RecreateRenderer()
{
  if (services)
    services->ClearCache();
  renderer.reset();
  if (services)
    services->SetRenderer(nullptr);
  renderer.reset(CreateRenderer());
  ApplyGamma();
  if (services)
    services->SetRenderer(renderer.get());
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
