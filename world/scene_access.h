#pragma once

class camera_c;
class entity_c;
class null_object_c;
class renderer_c;
class scene_c;

// The resource kinds of scene objects: what a cache entry holds, by the class
// of the object. Sounds are kind 4.
enum resource_kind_e : int {
  resource_object = 0,     // any other drawable node
  resource_geometry = 1,   // a geometry object
  resource_aggregate = 2,  // an aggregate that is no scene
  resource_scene = 3,      // a scene
  resource_sound = 4,
};

// What the game world needs of the scene classes built on null_object_c that
// it cannot reach directly (aggregates, scenes and their trails). The scene
// library's side of the game installs a table with SetSceneAccess; until
// then geometry objects are told apart and loaded, every other node counts
// as a plain object, aggregates and scenes do not load, and nothing has
// children or an animation.
struct scene_access_t {
  // The kind of the node's class (resource_kind_e, never resource_sound).
  int (*GetResourceKind)(const null_object_c* _node);
  // A new object of kind 1 to 3 read from the file (a geometry object of
  // layer 0 for kind 1); the readers' errors propagate; null when the file
  // holds no such object.
  null_object_c* (*Load)(int _kind, const char* _path, renderer_c* _renderer);
  // Animates every direct child of the aggregate that is a trail once to
  // time 0, which restarts it.
  void (*RestartTrails)(null_object_c* _aggregate);
  // The animation length (end − start of the time range) of a scene; false
  // for any other node.
  bool (*GetAnimationLength)(const null_object_c* _node, float& _length);
  // Whether the node is one of the aggregate's objects.
  bool (*ContainsObject)(const null_object_c* _aggregate, const null_object_c* _node);
  // Makes the child one of the aggregate's objects, with _parent (one of
  // them) as its parent entity; RemoveObject takes it out again unowned.
  void (*AddObject)(null_object_c* _aggregate, null_object_c* _child, const null_object_c* _parent);
  void (*RemoveObject)(null_object_c* _aggregate, null_object_c* _child);
  // Appends the camera to the scene's cameras, which then own it; false
  // when the scene cannot take it (the caller keeps it). DeleteCamera
  // removes and deletes a camera the scene took.
  bool (*AddCamera)(scene_c* _scene, camera_c* _camera);
  void (*DeleteCamera)(scene_c* _scene, camera_c* _camera);
};

// The installed table; the default one when none was installed. Null
// members of an installed table act as the defaults.
const scene_access_t& GetSceneAccess();
// Copies the table; null restores the defaults.
void SetSceneAccess(const scene_access_t* _access);

inline bool IsAggregateKind(int _kind)
{
  return _kind == resource_aggregate || _kind == resource_scene;
}
