#pragma once

#include <map>
#include <memory>
#include <string>


class aggregate_c;
class geom_object_c;
class null_object_c;
class renderer_c;
class sound_source_c;
class scene_c;
class sound_system_c;

// The kinds of cache entries. A scene object is stored with the kind of its
// class; sounds are kind 4.
enum resource_kind_e : int {
  resource_object = 0,     // any other drawable node
  resource_geometry = 1,   // a geom_object_c
  resource_aggregate = 2,  // an aggregate_c that is no scene
  resource_scene = 3,      // a scene_c
  resource_sound = 4,
};

// The kind of the node's class (never resource_sound).
int GetResourceKind(const null_object_c* _node);

inline bool IsAggregateKind(int _kind)
{
  return _kind == resource_aggregate || _kind == resource_scene;
}

// A new scene object of kind 0 to 3 read from the file with that kind's
// loader (layer 0 for geometry objects). The readers' errors propagate; a
// file that holds no such object throws file_error_c cause 11.
null_object_c* LoadSceneResource(int _kind, const char* _path, renderer_c* _renderer);

// Loads each model and sound file once per level, keeps the loaded master
// copy under its name and hands every caller a copy of its own: a clone of
// the scene node or of the sound source. A name is taken as the file it
// opens (FileKey: the file's identity), so every spelling of one file and
// every link to it share one entry, two files never do, and a name of the
// cache's own (AddResource) that opens nothing is taken by its spelling.
// Owned by the engine services; cleared at every level end.
//
// The kind stored for a scene object is that of its class:
// a request for kind 0 fits any stored scene object, kind 2 fits aggregates
// and scenes, kinds 1 and 3 only themselves; a sound fits no scene request
// and a scene object no sound request ("imcompatible resource").
//
// Master sounds belong to the sound system that made them: Clear before the
// sound system goes.
class resource_cache_c {
public:
  resource_cache_c() = default;
  ~resource_cache_c();
  resource_cache_c(const resource_cache_c&) = delete;
  resource_cache_c& operator=(const resource_cache_c&) = delete;

  // Get with kind 0, 1, 2 or 3.
  null_object_c* GetObject(const char* _name, renderer_c* _renderer, null_object_c** _master = nullptr);
  geom_object_c* GetGeomObject(const char* _name, renderer_c* _renderer, null_object_c** _master = nullptr);
  aggregate_c* GetAggregate(const char* _name, renderer_c* _renderer, null_object_c** _master = nullptr);
  scene_c* GetScene(const char* _name, renderer_c* _renderer, null_object_c** _master = nullptr);
  // A new clone, owned by the caller, of the master cached under the name,
  // which is loaded with the kind's loader on a miss. The master, still owned by the
  // cache, goes to _master when given. A file that cannot be loaded throws
  // the loader's error and caches nothing; a cached entry of an unfitting
  // kind, or a kind outside 0 to 3, throws std::runtime_error
  // "imcompatible resource".
  null_object_c* Get(int _kind, const char* _name, renderer_c* _renderer, null_object_c** _master = nullptr);

  // A new clone of the master source of the file, with _priority set; the
  // system makes the master (with the flags) on a miss. Null without a
  // sound system, or when the system makes no source; nothing is cached then.
  sound_source_c* GetSound(const char* _name, sound_system_c* _system, float _priority, int _flags);

  // Make sure the master is cached; the count is not used.
  void PreloadObject(const char* _name, renderer_c* _renderer, int _count);
  void PreloadGeomObject(const char* _name, renderer_c* _renderer);
  void PreloadAggregate(const char* _name, renderer_c* _renderer);
  void PreloadScene(const char* _name, renderer_c* _renderer);
  // Nothing without a sound system.
  void PreloadSound(const char* _name, sound_system_c* _system, int _count, int _flags);

  // The cached master scene object or sound, or null; never loads.
  null_object_c* FindResource(const char* _name) const;
  sound_source_c* FindSound(const char* _name) const;

  // Caches the object under the name (the cache owns it from then on) and
  // returns it. A name already cached throws std::runtime_error "there is
  // resource with this name" and a null object std::invalid_argument; the
  // caller keeps the object then.
  null_object_c* AddResource(const char* _name, null_object_c* _object);

  // Deletes every master and empties the cache.
  void Clear();

  size_t GetSize() const { return entries.size(); }

private:
  struct entry_t {
    int kind = resource_object;
    std::unique_ptr<null_object_c> object;
    std::unique_ptr<sound_source_c> sound;
  };

  // Every name of one file ("data\.\A.lwo", "DATA\a.lwo", a link to it)
  // is one entry: FileKey.
  static std::string Key(const char* _name);
  static bool Fits(int _requested, int _stored);

  std::map<std::string, entry_t> entries;
};
