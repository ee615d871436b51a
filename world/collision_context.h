#pragma once

#include <map>
#include <memory>
#include <vector>

#include "foundation/types.h"
#include "world/class_id.h"
#include "world/collision_model.h"

class collision_body_c;
class game_object_c;
class octree_c;

// The pair key of two uids: the larger in the high 32 bits, the smaller in
// the low ones, so that no two pairs share a key however high the target
// numbers of a long run climb. The static scene has a uid of its own that
// no target number reaches.
uint64 MakeCollisionPairKey(int _uid_a, int _uid_b);
inline constexpr int collision_scene_uid = 0x7FFFFFFF;

// The registry of the level's collision bodies, keyed by their owners' uids
// (target numbers), with the class-by-class mask of which pairs are tested
// and the contacts of the current frame. Once per level frame Update moves
// every body to its owner's place, searches the octree around each moving
// body and files the contacts of new pairs. The models the bodies share are
// made by the implementation (GetModel).
class collision_context_c {
public:
  static constexpr int statistic_count = 6;

  // Every mask cell 3 (tested); the mask covers the classes registered with
  // the object factory by now.
  explicit collision_context_c(octree_c* _octree);
  collision_context_c(const collision_context_c&) = delete;
  collision_context_c& operator=(const collision_context_c&) = delete;
  // Bodies still registered are left unregistered and without a model, so
  // that using or deleting them later does not reach into a context or a
  // model that is gone.
  virtual ~collision_context_c();

  // The model filed under the key (the pointer value of its source), made
  // empty on the first request; owned by the context.
  virtual collision_model_c* GetModel(const void* _key) = 0;

  // Files the body under its owner's uid and resets its transformations to
  // the owner's. Nothing for null, for a body without an owner, for one
  // already registered somewhere, or when another body holds that uid.
  void AddBody(collision_body_c* _body);
  // Nothing for null or a body registered elsewhere (or nowhere); throws
  // std::logic_error "Trying to remove object that's not on the list!" when
  // the body claims this context but is not filed. The body's contacts of
  // this frame leave with it.
  void RemoveBody(collision_body_c* _body);
  bool HasBody(const collision_body_c* _body) const;
  size_t GetBodyCount() const { return bodies.size(); }

  // Cell (class of _a, class of _b), one direction only. A class unknown to
  // the object factory, or registered after the context was made, has no
  // cells: setting changes nothing and reading gives 3.
  void SetPairMask(class_id_t _a, class_id_t _b, int _value);
  void SetRowMask(class_id_t _a, int _value);
  int GetPairMask(class_id_t _a, class_id_t _b) const;

  // A copy filed under the pair key; an existing entry stays.
  void AddContact(const collision_hit_t& _hit, int _uid_a, int _uid_b);
  bool HasContact(int _uid_a, int _uid_b) const;
  // A contact with the static scene, delivered with the next Update; an
  // existing entry of the uid stays.
  void AddSceneContact(const collision_hit_t& _hit, int _uid);
  const std::map<uint64, collision_hit_t>& GetContacts() const { return contacts; }

  void Update(float _time);

  const char* GetStatisticName(int _index) const;
  float GetStatisticValue(unsigned _index) const;

  octree_c* GetOctree() const { return octree; }

private:
  friend class collision_body_c;

  // RemoveBody for a body being deleted, which must leave no entry behind
  // and cannot report anything: found under its owner's uid or, should that
  // have changed, wherever it is filed.
  void ForgetBody(collision_body_c* _body) noexcept;
  // The class index of the id within the mask, or −1.
  int GetClassIndex(class_id_t _id) const;
  void DropContactsOf(const collision_body_c* _body);
  void SearchPartners(collision_body_c* _body, std::vector<game_object_c*>& _found);

  std::map<int, collision_body_c*> bodies;
  int class_count;
  std::vector<int> mask;
  std::map<uint64, collision_hit_t> contacts;
  std::map<uint64, collision_hit_t> scene_contacts;
  octree_c* octree;

  int objects_tested = 0;
  float avg_objects_tested = 0.0f;
  int nodes_tested = 0;
  int avg_nodes_tested = 0;
  int dynamic_count = 0;
};

// The context over the triangle-model collision layer.
class coldet_collision_context_c : public collision_context_c {
public:
  explicit coldet_collision_context_c(octree_c* _octree) : collision_context_c(_octree) {}
  collision_model_c* GetModel(const void* _key) override;

private:
  std::map<const void*, std::unique_ptr<collision_model_c>> models;
};
