#pragma once

#include <memory>
#include <vector>

#include "world/class_id.h"
#include "world/collision_model.h"

class collision_body_c;
class collision_context_c;
class collision_manager_c;
class game_object_c;
class geom_object_c;
class octree_c;

// The level's collision tuning values (its common parameters); the level
// state reads and clamps them and hands them to the manager.
struct collision_tuning_t {
  float restitution_coeff = 1.0f;
  float max_angle_delta = 1.7278f;
  float destruction_coeff = 1.0f;
  float max_destruction = 30.0f;
  float player_destruction_coeff = 5.0f;
  float player_max_destruction = 60.0f;
};

// What the responses hand the drift of an object that a collision set
// spinning: planes and meteors derive from it. The rates are already
// clamped.
class collision_spin_receiver_c {
public:
  virtual void SetCollisionSpin(float _heading_rate, float _pitch_rate) = 0;

protected:
  ~collision_spin_receiver_c() = default;
};

// A response to a contact: the two objects in the order the table names
// their classes (the second null for a contact with the static scene).
using collision_response_t = void (*)(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                                      collision_manager_c* _manager);

// The responses by pair of class indexes, and by single class index for a
// contact with the scene. Classes unknown to the object factory (or
// registered after the table was made) have no entries.
class collision_response_table_c {
public:
  collision_response_table_c();

  // Entry (_a, _b); with _symmetric 1 also entry (_b, _a), marked swapped.
  void AddPairResponse(class_id_t _a, class_id_t _b, collision_response_t _function, int _symmetric);
  void AddSingleResponse(class_id_t _a, collision_response_t _function);
  // The entry of the two objects' classes (of _a's alone when _b is null),
  // called with the objects in the entry's order; nothing for a null _a or
  // an empty entry.
  void Dispatch(game_object_c* _a, game_object_c* _b, collision_hit_t& _hit, collision_manager_c* _manager);

private:
  struct entry_t {
    collision_response_t function = nullptr;
    bool swapped = false;
  };

  int GetClassIndex(class_id_t _id) const;

  int class_count;
  std::vector<entry_t> pairs;
  std::vector<entry_t> singles;
};

// The game's responses: planes, meteors, buildings, robots and the scene.
collision_response_table_c* CreateCollisionResponseTable();

// The response kind of a class pair: 0 never tests a body of the first
// class against one of the second, any other kind tests the pair and hands
// its contacts to the table's response. Every pair starts at
// collision_kind_respond.
enum collision_kind_e : int { collision_kind_none = 0, collision_kind_respond = 3 };

// The level's collision system: the context over the level's octree and the
// response table. Made when the mission declares its game area; Tick runs
// once per level frame.
class collision_manager_c {
public:
  explicit collision_manager_c(octree_c* _octree);
  ~collision_manager_c();
  collision_manager_c(const collision_manager_c&) = delete;
  collision_manager_c& operator=(const collision_manager_c&) = delete;

  collision_context_c* GetContext() const { return context.get(); }
  collision_response_table_c* GetResponseTable() const { return responses.get(); }

  void AddBody(collision_body_c* _body);
  void RemoveBody(collision_body_c* _body);

  // The kind of the pair (class _a, class _b), one direction only; the
  // second form sets the whole row of class _a.
  void SetResponseKind(class_id_t _a, class_id_t _b, int _kind);
  void SetResponseKind(class_id_t _a, int _kind);
  int GetResponseKind(class_id_t _a, class_id_t _b) const;

  // The level's side of game_object_c::CreateCollisionBody: a body of the
  // owner with the geometry's model (shared under the key) from this
  // manager's context; and its deletion, which takes it out of the context.
  collision_body_c* CreateCollisionBody(game_object_c* _owner, geom_object_c* _geometry, const void* _key);
  void DeleteCollisionBody(collision_body_c* _body);

  // The context's update at the level time, then ProcessContacts.
  void Tick(float _time);
  // Hands every contact whose sides approach each other to its response,
  // pass after pass while some contact still approaches, at most 50 passes.
  void ProcessContacts();

  const collision_tuning_t& GetTuning() const { return tuning; }
  void SetTuning(const collision_tuning_t& _tuning) { tuning = _tuning; }

private:
  std::unique_ptr<collision_context_c> context;
  std::unique_ptr<collision_response_table_c> responses;
  collision_tuning_t tuning;
};
