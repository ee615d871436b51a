#pragma once

#include <map>
#include <memory>
#include <vector>

#include "scene/bounding_box.h"
#include "world/class_id.h"
#include "world/gog.h"
#include "world/object_desc.h"
#include "world/object_pool.h"
#include "world/octree.h"

class basic_game_object_c;
class camera_c;
class footprint_c;
class game_object_c;

// The owner of every game object of a level. Creates objects on request
// (from the pool when one fits, else through the object factory), hands out
// running ids that are never used twice in a run, updates the live objects
// once per frame, sweeps removed ones into the pool, and finds objects by
// id, name or class. Classes generated on demand become entries of the
// embedded generated group instead, named by negative ids. Also owns the
// level's octree.
//
// The level state keeps one manager for the whole run: Process every frame,
// RemoveAllGameObjects at every level end.
class gom_c {
public:
  gom_c();
  ~gom_c();

  gom_c(const gom_c&) = delete;
  gom_c& operator=(const gom_c&) = delete;

  // The new object's id (> 0), or −n when the request became entry n of
  // the generated group. Mode 1 also sends classes generated on request to
  // the group; the game passes 0. Throws std::runtime_error before the
  // octree exists ("gom_c::AddGameObject() octree == 0") and for a class
  // the factory does not know ("Cannot add object of class with ID: " and
  // the id's four characters); errors of creation propagate and take no id.
  int AddGameObject(const object_desc_t& _desc, int _mode);
  // Updates the live objects in id order (also those added during the
  // walk; not those removed before it reaches them), processes the
  // generated group, then pools every removed object.
  void Process(float _time);

  // While set, every object the factory makes (AddGameObject,
  // ReserveObjects) and every entry of the generated group is charged to
  // the footprint as it is made, weighed by its model: a charge past the
  // bound throws footprint_error_c and the object goes to the pool without
  // an id. What an object makes while it is being made (its parts, its
  // weapons) is counted without refusal, and the object's own charge then
  // decides, so that no half-made object is refused. An object taken from
  // the pool was charged when it was made. Null charges nothing (the
  // objects the game makes by itself).
  void SetFootprint(footprint_c* _footprint) { footprint = _footprint; }
  footprint_c* GetFootprint() const { return footprint; }

  // A live object, or for −n the group's object of entry n (spawned on
  // demand); null otherwise.
  basic_game_object_c* GetGameObject(int _id);
  // The first live object in id order whose name equals the text ignoring
  // case; entries of the generated group are not searched.
  basic_game_object_c* FindGameObject(const char* _name) const;
  // Append the ids (objects) of the live objects of the class in id order
  // and return how many; an object of the class that is no game_object_c
  // is appended as null.
  int GetGameObjectIds(class_id_t _class_id, std::vector<int>& _ids) const;
  int GetGameObjectsOfClass(class_id_t _class_id, std::vector<game_object_c*>& _objects) const;

  // Creates count objects with scale −1, each removed into the pool; the
  // last one preloads the class's resources for the whole count.
  void ReserveObjects(class_id_t _class_id, class_id_t _param_id, int _count);

  // Replaces the octree by one over the game area.
  void CreateOctree(const vector3_c& _min, const vector3_c& _max, int _levels);
  octree_c* GetOctree() const { return octree.get(); }

  void SetCamera(camera_c* _camera) { group.SetCamera(_camera); }
  void SetGenerationDistance(float _distance) { group.SetGenerationDistance(_distance); }
  void BuildGeneratedObjectTree() { group.BuildTree(); }
  void DisableGeneratedObject(int _index) { group.DisableGameObject(_index); }
  // The level's debug switch that stops generation.
  void SetGenerationEnabled(bool _enabled) { group.SetGenerationEnabled(_enabled); }
  gog_c& GetGeneratedGroup() { return group; }
  object_pool_c& GetPool() { return pool; }

  // Level end: the group cleared, every live object deleted, the pool
  // emptied, the octree deleted. The next id keeps counting.
  void RemoveAllGameObjects();

  int GetNextId() const { return next_id; }
  int GetLiveCount() const { return static_cast<int>(objects.size()); }

private:
  // Charges the footprint, if any: without looking at the bound for what
  // is made inside the making of another object (whose own charge then
  // decides), else refusing past it.
  void Charge(size_t _bytes);
  // Charges the footprint for an object the factory made for the pair.
  void ChargeNewObject(basic_game_object_c* _object, class_id_t _class_id, class_id_t _param_id);

  std::map<int, object_entry_t> objects;
  int next_id = 1;
  gog_c group;
  object_pool_c pool;
  std::unique_ptr<octree_c> octree;
  footprint_c* footprint = nullptr;
  // Objects being made (their Init may make more).
  int making = 0;
};

// What a game object costs in memory: its record and the model it shows
// (scene/node_bytes.h).
size_t EstimateGameObjectBytes(basic_game_object_c& _object);
