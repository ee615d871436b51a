#pragma once

#include "world/resource_cache.h"

class aggregate_c;
class geom_object_c;
class null_object_c;
class renderer_c;
class scene_c;
class sound_source_c;
class sound_system_c;

// What the game world needs of the engine services: the renderer, the sound
// system (absent when the game runs without sound) and the resource cache,
// with the loading and release of scene objects and sounds. The engine
// services own one for as long as they live and install it with
// SetEngineServices; they clear it (ClearCache or the destructor) before
// the sound system goes.
class engine_services_c {
public:
  engine_services_c(renderer_c* _renderer, sound_system_c* _sound_system);
  // Clears the cache.
  ~engine_services_c();
  engine_services_c(const engine_services_c&) = delete;
  engine_services_c& operator=(const engine_services_c&) = delete;

  renderer_c* GetRenderer() const { return renderer; }
  void SetRenderer(renderer_c* _renderer) { renderer = _renderer; }
  sound_system_c* GetSoundSystem() const { return sound_system; }
  // Clear the cache first when the system changes: its masters belong to
  // the old one.
  void SetSoundSystem(sound_system_c* _sound_system) { sound_system = _sound_system; }
  resource_cache_c& GetResourceCache() { return cache; }
  void ClearCache() { cache.Clear(); }

  // A scene object read from the file, or when cached a copy of the
  // cache's master. _master, when given, receives the cache's master, or
  // uncached the object returned itself. The loaders' and the cache's
  // errors propagate.
  null_object_c* LoadObject(const char* _file, bool _cached, null_object_c** _master = nullptr);
  geom_object_c* LoadGeomObject(const char* _file, bool _cached, null_object_c** _master = nullptr);
  aggregate_c* LoadAggregate(const char* _file, bool _cached, null_object_c** _master = nullptr);
  scene_c* LoadScene(const char* _file, bool _cached, null_object_c** _master = nullptr);
  // Gives back an object one of the loads made (null does nothing).
  void ReleaseObject(null_object_c* _object);

  // A static source for the file with the priority set, through the cache
  // when asked; null without a sound system.
  sound_source_c* CreateSound(const char* _file, float _priority, int _flags, bool _cached);
  // Gives back a source CreateSound made (null does nothing).
  void ReleaseSound(sound_source_c* _source);

  // Decibels added to the volume of every sound the game world plays: the
  // player's sound volume (0 leaves each sound as its block has it, -100 is
  // silence). The level sets it from the options as it loads.
  void SetSoundVolume(float _decibels) { sound_volume = _decibels; }
  float GetSoundVolume() const { return sound_volume; }

private:
  null_object_c* Load(int _kind, const char* _file, bool _cached, null_object_c** _master);

  renderer_c* renderer;
  sound_system_c* sound_system;
  resource_cache_c cache;
  float sound_volume = 0.0f;
};

// The installed engine services, or null (before they exist, and in tests
// that do without).
engine_services_c* GetEngineServices();
void SetEngineServices(engine_services_c* _services);

// The flags of every sound the game world creates: pitch, volume and 3D
// control.
inline constexpr int game_sound_flags = 11;
