#pragma once

#include "foundation/euler.h"
#include "foundation/vector.h"
#include "world/footprint.h"

#include <cstddef>
#include <utility>

class aggregate_c;
class anim_params_c;
class game_object_c;
class null_object_c;

// One live animation effect: a scene object (usually a small animated scene)
// shown in the level's world scene at a position, drifting with a velocity,
// or attached to a node of a game object's model, until its lifetime has
// passed. The effects manager makes, steps and deletes it; callers may turn
// it (SetOrientation) or attach it, never delete it.
//
// The scene object comes from and goes back to the engine services; the
// world scene and the game camera are the level services'. Without them
// those steps are skipped.
class effect_c {
public:
  effect_c() = default;
  effect_c(const effect_c&) = delete;
  effect_c& operator=(const effect_c&) = delete;
  // Releases nothing: Remove does that.
  ~effect_c() = default;

  // Takes over the scene object, places it, shows it (not ray-testable) in
  // the world scene, and starts the camera shake the parameters ask for.
  // The lifetime is the animation length of a scene, else the parameters'
  // time.
  void Init(null_object_c* _object, const vector3_c& _position, const vector3_c& _velocity,
            const anim_params_c& _params);
  // The first step fixes the end time; every step moves the effect by at
  // most 0.2 s of its velocity. True once the level time has reached the end.
  bool Step(float _time);
  void SetOrientation(const euler_c& _orientation) { orientation = _orientation; }
  // What the effect is charged to a mission's footprint: released when
  // the effect is deleted.
  void TakeCharge(footprint_charge_c _charge) { charge = std::move(_charge); }
  size_t GetChargedBytes() const { return charge.GetBytes(); }
  // Both given: under _node of the parent's model aggregate, at the node's
  // origin, recorded by the parent; a node outside that aggregate throws
  // std::runtime_error "Parent not found in aggregate!" and changes nothing;
  // a model that is no aggregate only clears the attachment. Either missing:
  // leaves the parent's aggregate (while the parent still has that model)
  // and the parent forgets the effect.
  void AttachTo(game_object_c* _parent, null_object_c* _node);
  // Leaves the parent's model for the world scene and plays the rest of its
  // life standing still where the model held it last (the model is about to
  // go, and nothing of the same name takes its place). An effect that is
  // not held by its parent's current model only leaves the parent.
  void LeaveParentInPlace();
  // Takes the scene object out of the aggregate or the world scene and
  // releases it through the engine services.
  void Remove();

  null_object_c* GetObject() const { return object; }
  game_object_c* GetParent() const { return parent; }
  aggregate_c* GetParentModel() const { return parent_model; }
  const vector3_c& GetPosition() const { return position; }
  const vector3_c& GetVelocity() const { return velocity; }
  const euler_c& GetOrientation() const { return orientation; }
  float GetLifetime() const { return lifetime; }
  float GetEndTime() const { return end_time; }
  float GetCameraShockDuration() const { return camera_shock_duration; }

private:
  // Attached, and the parent still shows the model it was attached under.
  bool IsInParentModel() const;
  // Out of the parent's aggregate, forgotten by the parent, links cleared.
  void LeaveParent();
  void PlaceObject();

  game_object_c* parent = nullptr;
  aggregate_c* parent_model = nullptr;
  float last_time = 0.0f;
  float end_time = -1.0f;
  null_object_c* object = nullptr;
  float lifetime = 0.0f;
  vector3_c position;
  vector3_c velocity;
  euler_c orientation;
  float camera_shock_duration = -1.0f;
  footprint_charge_c charge;
};
