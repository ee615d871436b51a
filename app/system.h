#pragma once

#include "app/engine_backends.h"
#include "app/settings.h"
#include "foundation/vector.h"
#include "platform/window/window.h"

#include <memory>

class aggregate_c;
class controllers_c;
class engine_services_c;
class geom_object_c;
class gom_c;
class null_object_c;
class scene_c;
class sound_source_c;
class profiler_c;
class renderer_c;
class sound_system_c;

// The engine services: the settings, the full-screen renderer in the stored
// display mode and gamma, the sound back end the settings choose (or none),
// the input library and the profiler, and the game world's view of them
// (renderer, sound system, resource cache), installed with
// SetEngineServices once the renderer and sound system exist. Start-up also
// registers the LightWave readers and the scene loader of the menu controls.
// One exists at a time, reachable through GetInstance from the end of its
// construction to its destruction.
class system_c {
public:
  // Reads the settings and makes the services in that order. A sound back
  // end that fails leaves the game without sound; any other failure deletes
  // what was made and is thrown on.
  explicit system_c(window_t _window, const engine_backends_t& _backends = engine_backends_t::Standard());
  // Clears the resource cache and uninstalls the world's services (cached
  // sounds belong to the sound system), then deletes the renderer (the
  // desktop gets its mode back), the sound system (streams stop), the input
  // library and the profiler, in that order.
  ~system_c();
  system_c(const system_c&) = delete;
  system_c& operator=(const system_c&) = delete;

  static system_c* GetInstance() { return instance; }

  // Deletes the renderer and makes a new one in the display mode of the
  // options, with the options' gamma; the cached models go first, since
  // they hold the old renderer's resources. What fails is thrown on, and
  // the services are then without a renderer.
  void RecreateRenderer();

  renderer_c* GetRenderer() const { return renderer.get(); }
  // Null when the game runs without sound.
  sound_system_c* GetSoundSystem() const { return sound.get(); }
  controllers_c* GetControllers() const { return controllers.get(); }
  profiler_c* GetProfiler() const { return profiler.get(); }
  engine_services_c* GetEngineServices() const { return services.get(); }
  settings_c& GetSettings() { return settings; }
  window_t GetWindow() const { return window; }

  // Scene objects by file name with the renderer: read anew, or cached a
  // copy of the resource cache's master (handed out through _master when
  // given; uncached _master receives the object itself). The loaders' and
  // the cache's errors propagate.
  null_object_c* LoadObject(const char* _file, bool _cached, null_object_c** _master = nullptr);
  geom_object_c* LoadGeomObject(const char* _file, bool _cached, null_object_c** _master = nullptr);
  aggregate_c* LoadAggregate(const char* _file, bool _cached, null_object_c** _master = nullptr);
  scene_c* LoadScene(const char* _file, bool _cached, null_object_c** _master = nullptr);
  // Deletes what a load handed out (null does nothing); the cache's master
  // stays.
  void ReleaseObject(null_object_c* _object);
  // A static source of the file with the priority set, cached when asked;
  // null without a sound system.
  sound_source_c* CreateSound(const char* _file, float _priority, int _flags, bool _cached);
  void ReleaseSound(sound_source_c* _source);

private:
  void ReleaseServices();
  engine_services_c& GetServices() const;
  // The renderer in the display mode of the options. A mode the display
  // cannot take gives way to the desktop's (and the options take its size),
  // so that one bad stored mode does not end every start.
  renderer_c* CreateRenderer();
  void ApplyGamma();

  static system_c* instance;

  std::unique_ptr<renderer_c> renderer;
  std::unique_ptr<sound_system_c> sound;
  std::unique_ptr<engine_services_c> services;
  std::unique_ptr<controllers_c> controllers;
  std::unique_ptr<profiler_c> profiler;
  settings_c settings;
  window_t window;
  engine_backends_t backends;
};

// Places game objects over the vertices of a geometry file (the mission
// command "CreateObjectsFromGeometry"): every triangle set of every mesh
// whose material (the mesh's material of the set's index) names a class by
// its first four characters and a type by its last four gives one object
// per vertex, at the vertex placed by the position and the direction
// (heading and pitch), turned towards a random direction, scaled by
// _min_scale or, when the two differ, a random scale between them. The
// geometry is loaded uncached through the system and released after.
void CreateObjectsFromGeometryHelper(gom_c* _gom, const char* _file, vector3_c _position, vector3_c _direction,
                                     float _min_scale, float _max_scale);
