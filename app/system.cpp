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
#include "scenefiles/max_scene_readers.h"
#include "foundation/random.h"
#include "foundation/reading_place.h"
#include "platform/registry_store.h"
#include "scene/geom_object.h"
#include "scene/geometry_def.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "world/engine_services.h"
#include "world/gom.h"
#include "world/object_desc.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

system_c* system_c::instance = nullptr;

namespace {

// The sound back end of the settings, opened on a thread of its own while
// the renderer is made: both spend most of their time in their system's
// start-up, and neither needs the other. A back end that throws leaves the
// game silent, as when it opens in line.
class sound_opening_c {
public:
  sound_opening_c(const engine_backends_t& _backends, window_t _window, const settings_c& _settings)
      : backends(_backends), window(_window), settings(_settings)
  {
    // SDL's audio start counts its subsystems without a lock, as does the
    // renderer's video start: the wave-out back end opens in line.
    if (settings.sound_system == wave_out_choice)
      return;
    try {
      thread = std::thread([this] { Open(); });
    } catch (const std::system_error&) {
      // No thread to be had: Take opens it.
    }
  }
  ~sound_opening_c()
  {
    if (thread.joinable())
      thread.join();
  }
  sound_opening_c(const sound_opening_c&) = delete;
  sound_opening_c& operator=(const sound_opening_c&) = delete;

  // The opened back end, or null; waits for the thread.
  std::unique_ptr<sound_system_c> Take()
  {
    if (thread.joinable())
      thread.join();
    else
      Open();
    if (failure)
      std::rethrow_exception(failure);
    return std::move(opened);
  }

private:
  static constexpr int wave_out_choice = 2;

  void Open()
  {
    try {
      opened.reset(backends.create_sound_system(window, settings));
    } catch (const std::exception&) {
      // No device, a back end that cannot start: the game runs silent, and
      // every sound service checks for the missing system.
      opened.reset();
    } catch (...) {
      failure = std::current_exception();
    }
  }

  const engine_backends_t& backends;
  window_t window;
  const settings_c& settings;
  std::unique_ptr<sound_system_c> opened;
  std::exception_ptr failure;
  std::thread thread;
};

} // namespace

system_c::system_c(window_t _window, const engine_backends_t& _backends) : window(_window), backends(_backends)
{
  RegisterLightWaveReaders();
  RegisterMaxSceneReaders();
  InstallSceneControlSceneLoader();
  RegisterGameObjectClasses();
  try {
    PrepareSettingsStore();
    {
      // Whatever holds the reading, a watch names the store.
      const reading_place_c::scope_c reading(registry_store_c::CurrentUser().GetFile().c_str());
      settings.Load();
    }
    sound_opening_c sound_opening(_backends, window, settings);
    renderer.reset(CreateRenderer());
    ApplyGamma();
    sound = sound_opening.Take();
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

engine_services_c& system_c::GetServices() const
{
  // The services live from the end of construction to destruction, which is
  // when a system_c can be reached at all.
  return *services;
}

null_object_c* system_c::LoadObject(const char* _file, bool _cached, null_object_c** _master)
{
  return GetServices().LoadObject(_file, _cached, _master);
}

geom_object_c* system_c::LoadGeomObject(const char* _file, bool _cached, null_object_c** _master)
{
  return GetServices().LoadGeomObject(_file, _cached, _master);
}

aggregate_c* system_c::LoadAggregate(const char* _file, bool _cached, null_object_c** _master)
{
  return GetServices().LoadAggregate(_file, _cached, _master);
}

scene_c* system_c::LoadScene(const char* _file, bool _cached, null_object_c** _master)
{
  return GetServices().LoadScene(_file, _cached, _master);
}

void system_c::ReleaseObject(null_object_c* _object)
{
  GetServices().ReleaseObject(_object);
}

sound_source_c* system_c::CreateSound(const char* _file, float _priority, int _flags, bool _cached)
{
  return GetServices().CreateSound(_file, _priority, _flags, _cached);
}

void system_c::ReleaseSound(sound_source_c* _source)
{
  GetServices().ReleaseSound(_source);
}

namespace {

// The id of up to four characters of the text from _first on.
class_id_t IdOfCharacters(const std::string& _text, size_t _first)
{
  return MakeClassId(_text.substr(_first, 4).c_str());
}

} // namespace

void CreateObjectsFromGeometryHelper(gom_c* _gom, const char* _file, vector3_c _position, vector3_c _direction,
                                     float _min_scale, float _max_scale)
{
  system_c* system = system_c::GetInstance();
  if (_gom == nullptr || system == nullptr)
    return;
  matrix34_c placement;
  placement.SetRotation(euler_c(_direction.Normalize()));
  placement.SetTranslationPart(_position);
  std::unique_ptr<geom_object_c, void (*)(geom_object_c*)> geometry(
      system->LoadGeomObject(_file, false), [](geom_object_c* _object) {
        if (system_c* owner = system_c::GetInstance())
          owner->ReleaseObject(_object);
        else
          delete _object;
      });
  for (int m = 0; m < geometry->GetMeshCount(); ++m) {
    const mesh_c& mesh = *geometry->GetMesh(m);
    const std::vector<primitive_set_ptr_c>& sets = mesh.GetGeometry().primitive_sets;
    for (size_t i = 0; i < sets.size(); ++i) {
      const triangle_set_c* set = dynamic_cast<const triangle_set_c*>(sets[i].get());
      const material_c* material = mesh.GetMaterial(static_cast<uint>(i));
      if (set == nullptr || material == nullptr)
        continue;
      const std::string name = material->name.GetStdString();
      object_desc_t desc;
      desc.class_id = IdOfCharacters(name, 0);
      desc.param_id = IdOfCharacters(name, name.size() > 4 ? name.size() - 4 : 0);
      for (const vertex_t& vertex : set->vertices) {
        desc.position = vertex.position * placement;
        vector3_c facing;
        desc.orientation = euler_c(facing.SetRandomUnit());
        desc.scale = _min_scale == _max_scale ? _min_scale : RandomFloat(_min_scale, _max_scale);
        _gom->AddGameObject(desc, 0);
      }
    }
  }
}
