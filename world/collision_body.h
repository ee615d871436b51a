#pragma once

#include "foundation/matrix.h"
#include "scene/bounding_box.h"
#include "world/collision_model.h"

class collision_context_c;
class game_object_c;
class geom_object_c;
class null_object_c;

// A game object's entry in the level's collision context: its shared model,
// the transformations at the previous and the current update and the box
// the bounding sphere swept between them. Created and deleted by its owner.
class collision_body_c {
public:
  explicit collision_body_c(game_object_c* _owner);
  // Leaves the context when registered; takes a debug cube out of the scene.
  ~collision_body_c();
  collision_body_c(const collision_body_c&) = delete;
  collision_body_c& operator=(const collision_body_c&) = delete;

  // Leaves the context when registered; the body stays usable.
  void Unregister();
  // Takes the model (finalising it when it is not filled yet) and its
  // radius; null changes nothing.
  void SetModel(collision_model_c* _model);
  // The context's model under the key, filled from the triangle sets of the
  // geometry's meshes (each vertex moved by _offset) unless another body
  // filled it already. Nothing without a context.
  void BuildModel(const void* _key, geom_object_c* _geometry, collision_context_c* _context,
                  const vector3_c& _offset = vector3_c());
  // Both transformations and times anew; the box is the bounding sphere's.
  void ResetTransformation(const matrix34_c& _m);
  // The owner's transformation at this level time; the box grows to what
  // the bounding sphere swept since the previous one.
  void SetTransformation(const matrix34_c& _m, float _time);
  // The swept test: up to 16 sub-steps from the previous to the current
  // places; on a contact, _out holds the point and the time of the sub-step.
  bool Collide(collision_body_c* _other, collision_hit_t& _out);
  // The sub-steps of a swept test of two bodies that moved these distances:
  // one per eighth of a radius travelled by either, at least 1 and at most
  // 16. A body without extent (radius 0: a model without vertices; −1: no
  // model yet) or a distance that is not finite asks for a single step.
  static int GetSweepSteps(float _distance_this, float _radius_this, float _distance_other, float _radius_other);
  // Collide when the mask allows the pair and it has no contact yet; a
  // contact is filed in the context.
  bool TestCollision(collision_body_c* _other);
  // The model placed at the current transformation against the ray; on a
  // hit _out names this body and the current time.
  bool RayCollision(const collision_ray_t& _ray, collision_hit_t& _out);
  // The level's debug display of the swept box, when it is switched on.
  void UpdateDebugCube();

  collision_context_c* GetContext() const { return context; }
  game_object_c* GetOwner() const { return owner; }
  collision_model_c* GetModel() const { return model; }
  // The owner's target number, −1 without an owner.
  int GetUid() const;
  const matrix34_c& GetPrevious() const { return previous; }
  const matrix34_c& GetCurrent() const { return current; }
  float GetPreviousTime() const { return previous_time; }
  float GetCurrentTime() const { return current_time; }
  const bounding_box_c& GetBox() const { return box; }
  float GetRadius() const { return radius; }
  null_object_c* GetDebugCube() const { return debug_cube; }

  // Owners that do not move set it: a static body is not moved in the
  // octree and never searches for partners; moving bodies find it.
  bool is_static = false;

private:
  friend class collision_context_c;

  game_object_c* owner;
  collision_model_c* model = nullptr;
  collision_context_c* context = nullptr;
  float previous_time = 0.0f;
  float current_time = 0.0f;
  matrix34_c previous;
  matrix34_c current;
  bounding_box_c box;
  float radius = -1.0f;
  null_object_c* debug_cube = nullptr;
};
