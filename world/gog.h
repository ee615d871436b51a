#pragma once

#include <map>
#include <memory>
#include <vector>

#include "foundation/vector.h"
#include "world/class_id.h"
#include "world/object_desc.h"
#include "world/object_pool.h"

class basic_game_object_c;
class camera_c;

// A node of the tree over the entries of a generated group.
struct gog_node_t {
  int count = 0;
  vector3_c box_min;
  vector3_c box_max;
  vector3_c mean;
  // Octant i: x above the mean with bit 0, y with bit 1, z with bit 2
  // (strictly above; equal goes below). Null where an octant is empty.
  std::unique_ptr<gog_node_t> children[8];
  // Entry indexes, in leaves only.
  std::vector<int> indexes;
};

// The instances of classes that exist only while in view (clouds, meteors):
// a description per instance (entry n, from 1, named by the id −n), a tree
// over the entries' positions, and live objects for the entries that came
// into view, taken from the manager's pool of reserved objects. A live
// object that removes itself goes back to the pool and its entry becomes
// available again; a disabled entry (negative scale) is never generated.
class gog_c {
public:
  // Leaves hold at most this many entries unless they all share a position.
  static constexpr int leaf_size = 16;

  gog_c() = default;
  // Deletes the live objects.
  ~gog_c();

  gog_c(const gog_c&) = delete;
  gog_c& operator=(const gog_c&) = delete;

  // Appends an entry; returns its index (the new number of entries). It is
  // generated only after the next BuildTree.
  int AddGameObject(const object_desc_t& _desc);
  // The tree anew over all entries; none without entries.
  void BuildTree();
  // Fills the vector (emptied first) with the entries whose positions lie
  // strictly inside the box, returns how many; 0 without a tree.
  int GetGameObjects(const vector3_c& _min, const vector3_c& _max, std::vector<int>& _indexes);
  // The entry's live object, or one spawned for it from the pool whatever
  // its place or disabling, or null (index out of range, nothing pooled).
  basic_game_object_c* GetGameObject(int _index);
  // The entry is never generated again; indexes out of range are ignored.
  void DisableGameObject(int _index);
  // Gives pooled objects to the entries in front of the camera within the
  // generation distance and their type's `dist`.
  void GenerateObjectsInVF();
  // Generation (unless switched off), updates of the live objects, then
  // the removed ones back into the pool.
  void Process(float _time);
  // 0 everything, 1 the live objects only (deleted), 2 the entries and the
  // tree only.
  void Clear(int _kind);

  void SetCamera(camera_c* _camera) { camera = _camera; }
  camera_c* GetCamera() const { return camera; }
  void SetGenerationDistance(float _distance) { generation_distance = _distance; }
  float GetGenerationDistance() const { return generation_distance; }
  void SetPool(object_pool_c* _pool) { pool = _pool; }
  // The level's debug switch that stops generation.
  void SetGenerationEnabled(bool _enabled) { generation_enabled = _enabled; }

  int GetEntryCount() const { return static_cast<int>(entries.size()); }
  const object_desc_t& GetEntry(int _index) const { return entries[_index - 1]; }
  const gog_node_t* GetTree() const { return root.get(); }
  // The live object of the entry, or null; spawns nothing.
  basic_game_object_c* FindLiveObject(int _index) const;
  int GetLiveCount() const { return static_cast<int>(live.size()); }

private:
  std::unique_ptr<gog_node_t> BuildNode(const std::vector<int>& _indexes) const;
  void CollectNode(const gog_node_t& _node, std::vector<int>& _indexes) const;
  // Takes an object for the entry from the pool and makes it live.
  basic_game_object_c* Spawn(int _index, float _scale);

  std::vector<object_desc_t> entries;
  std::unique_ptr<gog_node_t> root;
  vector3_c query_min;
  vector3_c query_max;
  camera_c* camera = nullptr;
  float generation_distance = 500.0f;
  object_pool_c* pool = nullptr;
  std::vector<int> candidates;
  std::map<int, object_entry_t> live;
  bool generation_enabled = true;
};
