/*
 * Keeps one loaded master per file in a map and hands out clones of it, so a file is read on its
 * first request and copied in memory afterwards. Scene requests run through Get, which looks up
 * the key, loads on a miss, checks that the stored class fits the request and clones the master;
 * GetSound takes the same path for sound sources. Both share one map, so a key holds either an
 * object or a sound. Master pointers stay valid until Clear, while clones belong to their callers.
 */
#include "world/resource_cache.h"

#include <stdexcept>

#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scene/trail.h"

namespace {

[[noreturn]] void ThrowIncompatible()
{
  throw std::runtime_error("imcompatible resource");
}

} // namespace

resource_cache_c::~resource_cache_c()
{
  Clear();
}

null_object_c* resource_cache_c::GetObject(const char* _name, renderer_c* _renderer, null_object_c** _master)
{
  return Get(resource_object, _name, _renderer, _master);
}

// The kind checks of Get guarantee the clone's class.
geom_object_c* resource_cache_c::GetGeomObject(const char* _name, renderer_c* _renderer,
                                               null_object_c** _master)
{
  return static_cast<geom_object_c*>(Get(resource_geometry, _name, _renderer, _master));
}

aggregate_c* resource_cache_c::GetAggregate(const char* _name, renderer_c* _renderer, null_object_c** _master)
{
  // Kind 2 also accepts a stored scene; the cast holds because a scene_c is an aggregate_c.
  return static_cast<aggregate_c*>(Get(resource_aggregate, _name, _renderer, _master));
}

scene_c* resource_cache_c::GetScene(const char* _name, renderer_c* _renderer, null_object_c** _master)
{
  return static_cast<scene_c*>(Get(resource_scene, _name, _renderer, _master));
}

int GetResourceKind(const null_object_c* _node)
{
  if (dynamic_cast<const geom_object_c*>(_node) != nullptr)
    return resource_geometry;
  // Scenes are tested before aggregates: a scene_c is an aggregate_c too and would otherwise be
  // stored as kind 2, which GetScene refuses.
  if (dynamic_cast<const scene_c*>(_node) != nullptr)
    return resource_scene;
  if (dynamic_cast<const aggregate_c*>(_node) != nullptr)
    return resource_aggregate;
  return resource_object;
}

bool resource_cache_c::Fits(int _requested, int _stored)
{
  switch (_requested) {
    case resource_object:
      // The upper bound keeps sounds out: a stored scene, kind 3, passes and a sound, kind 4, does
      // not.
      return _stored >= resource_object && _stored <= resource_scene;
    case resource_geometry:
      return _stored == resource_geometry;
    case resource_aggregate:
      return IsAggregateKind(_stored);
    case resource_scene:
      return _stored == resource_scene;
    default:
      return false;
  }
}

null_object_c* LoadSceneResource(int _kind, const char* _path, renderer_c* _renderer)
{
  const char* path = _path != nullptr ? _path : "";
  switch (_kind) {
    case resource_object:
      return null_object_c::Load(path, _renderer, 0);
    case resource_geometry:
      return geom_object_c::Load(path, _renderer, 0);
    case resource_aggregate:
      return aggregate_c::Load(path, _renderer);
    case resource_scene:
      return scene_c::Load(path, _renderer);
    default:
      throw file_error_c(path, file_error_c::cause_unknown_format);
  }
}

null_object_c* resource_cache_c::Get(int _kind, const char* _name, renderer_c* _renderer,
                                     null_object_c** _master)
{
  // Checked before the lookup, so a kind such as 4 fails alike whether or not the name is cached.
  if (_kind < resource_object || _kind > resource_scene)
    ThrowIncompatible();
  const std::string key = Key(_name);
  auto found = entries.find(key);
  if (found == entries.end()) {
    // The unique_ptr owns the object until it is in the map, so a throw from the check below frees
    // it and leaves the map unchanged.
    std::unique_ptr<null_object_c> loaded(LoadSceneResource(_kind, _name, _renderer));
    // The class decides the stored kind, not the request: a geom_object_c loaded through kind 0 is
    // stored as 1 and later serves GetGeomObject too.
    const int stored_kind = GetResourceKind(loaded.get());
    // A loader that answers with another class than it was asked for would
    // hand the caller an object it casts wrongly.
    if (!Fits(_kind, stored_kind))
      ThrowIncompatible();
    entry_t entry;
    entry.kind = stored_kind;
    entry.object = std::move(loaded);
    found = entries.emplace(key, std::move(entry)).first;
  } else if (!Fits(_kind, found->second.kind)) {
    ThrowIncompatible();
  }

  null_object_c* master = found->second.object.get();
  null_object_c* clone = master->Clone();
  // A copied trail carries the master's history; animating it to time 0
  // starts it afresh where the copy is placed.
  if (aggregate_c* group = dynamic_cast<aggregate_c*>(clone))
    for (null_object_c* child : group->GetObjects())
      if (trail_c* trail = dynamic_cast<trail_c*>(child))
        trail->Animate(0.0f);
  if (_master != nullptr)
    *_master = master;
  return clone;
}

sound_source_c* resource_cache_c::GetSound(const char* _name, sound_system_c* _system, float _priority,
                                           int _flags)
{
  if (_system == nullptr)
    return nullptr;
  const std::string key = Key(_name);
  auto found = entries.find(key);
  if (found == entries.end()) {
    // The flags count only on this first request; a later hit clones the existing master whatever
    // _flags it passes.
    std::unique_ptr<sound_source_c> created(_system->CreateStaticSource(_name != nullptr ? _name : "", _flags));
    // Nothing is stored for a failure, so the next request asks the sound system again.
    if (created == nullptr)
      return nullptr;
    entry_t entry;
    entry.kind = resource_sound;
    entry.sound = std::move(created);
    found = entries.emplace(key, std::move(entry)).first;
  } else if (found->second.kind != resource_sound) {
    ThrowIncompatible();
  }

  sound_source_c* clone = found->second.sound->Clone();
  // Set on the clone alone, so callers with different priorities can share one master.
  clone->SetPriority(_priority);
  return clone;
}

void resource_cache_c::PreloadObject(const char* _name, renderer_c* _renderer, int)
{
  // Get returns a clone that the caller owns; deleting it leaves just the master in the cache.
  delete Get(resource_object, _name, _renderer);
}

void resource_cache_c::PreloadGeomObject(const char* _name, renderer_c* _renderer)
{
  delete Get(resource_geometry, _name, _renderer);
}

void resource_cache_c::PreloadAggregate(const char* _name, renderer_c* _renderer)
{
  delete Get(resource_aggregate, _name, _renderer);
}

void resource_cache_c::PreloadScene(const char* _name, renderer_c* _renderer)
{
  delete Get(resource_scene, _name, _renderer);
}

void resource_cache_c::PreloadSound(const char* _name, sound_system_c* _system, int, int _flags)
{
  if (_system == nullptr)
    return;
  // The priority goes to a clone that is deleted at once, so it has no effect on later sounds.
  delete GetSound(_name, _system, 0.5f, _flags);
}

null_object_c* resource_cache_c::FindResource(const char* _name) const
{
  const auto found = entries.find(Key(_name));
  // A sound's entry has an empty object pointer, so its name yields null here.
  return found != entries.end() ? found->second.object.get() : nullptr;
}

sound_source_c* resource_cache_c::FindSound(const char* _name) const
{
  const auto found = entries.find(Key(_name));
  return found != entries.end() ? found->second.sound.get() : nullptr;
}

null_object_c* resource_cache_c::AddResource(const char* _name, null_object_c* _object)
{
  if (_object == nullptr)
    throw std::invalid_argument("resource_cache_c::AddResource() null object");
  const std::string key = Key(_name);
  // emplace does not replace an existing entry: without this test the new entry would be dropped
  // and _object deleted while its pointer is still returned.
  if (entries.count(key) != 0)
    throw std::runtime_error("there is resource with this name");
  entry_t entry;
  entry.kind = GetResourceKind(_object);
  // Ownership passes here, after both checks, so a caller that gets one of their exceptions still
  // owns the object.
  entry.object.reset(_object);
  entries.emplace(key, std::move(entry));
  return _object;
}

std::string resource_cache_c::Key(const char* _name)
{
  return FileKey(_name);
}

void resource_cache_c::Clear()
{
  // Pointers gained through _master, FindResource, FindSound or AddResource must not be used after
  // this.
  entries.clear();
}
