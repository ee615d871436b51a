/*
 * Holds the pointer to the installed engine services and turns requests for scene objects and
 * sounds into calls on the resource cache or on the loaders. The typed loaders go through Load,
 * which picks the path by _cached, and then cast its answer to their class. The installed pointer
 * is not owned: SetEngineServices just overwrites it, and the destructor takes it back.
 */
#include "world/engine_services.h"

#include <memory>

#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "scene/scene.h"

namespace {
engine_services_c* current_services = nullptr;
}

engine_services_c* GetEngineServices()
{
  return current_services;
}

void SetEngineServices(engine_services_c* _services)
{
  current_services = _services;
}

engine_services_c::engine_services_c(renderer_c* _renderer, sound_system_c* _sound_system)
    : renderer(_renderer), sound_system(_sound_system)
{
}

engine_services_c::~engine_services_c()
{
  cache.Clear();
  // An instance that has already been replaced must not uninstall its successor, hence the
  // comparison.
  if (current_services == this)
    current_services = nullptr;
}

null_object_c* engine_services_c::Load(int _kind, const char* _file, bool _cached, null_object_c** _master)
{
  if (_cached)
    return cache.Get(_kind, _file, renderer, _master);
  null_object_c* loaded = LoadSceneResource(_kind, _file, renderer);
  // Without the cache there is no separate master, so both pointers name one object and it must be
  // released once, not twice.
  if (_master != nullptr)
    *_master = loaded;
  return loaded;
}

null_object_c* engine_services_c::LoadObject(const char* _file, bool _cached, null_object_c** _master)
{
  return Load(resource_object, _file, _cached, _master);
}

// Each loader answers with its own class, and the cache checks the class
// of what it hands out.
geom_object_c* engine_services_c::LoadGeomObject(const char* _file, bool _cached, null_object_c** _master)
{
  // The static_cast checks nothing at run time, so the resource kind passed here has to be the one
  // whose loader makes this class.
  return static_cast<geom_object_c*>(Load(resource_geometry, _file, _cached, _master));
}

aggregate_c* engine_services_c::LoadAggregate(const char* _file, bool _cached, null_object_c** _master)
{
  return static_cast<aggregate_c*>(Load(resource_aggregate, _file, _cached, _master));
}

scene_c* engine_services_c::LoadScene(const char* _file, bool _cached, null_object_c** _master)
{
  return static_cast<scene_c*>(Load(resource_scene, _file, _cached, _master));
}

void engine_services_c::ReleaseObject(null_object_c* _object)
{
  delete _object;
}

sound_source_c* engine_services_c::CreateSound(const char* _file, float _priority, int _flags, bool _cached)
{
  if (sound_system == nullptr)
    return nullptr;
  if (_cached)
    return cache.GetSound(_file, sound_system, _priority, _flags);
  // A null file name becomes an empty one on this path; the cache receives the pointer as it came.
  sound_source_c* source = sound_system->CreateStaticSource(_file != nullptr ? _file : "", _flags);
  if (source != nullptr)
    source->SetPriority(_priority);
  return source;
}

void engine_services_c::ReleaseSound(sound_source_c* _source)
{
  delete _source;
}
