#pragma once

#include "actors/weapons/shot_effects.h"
#include "actors/weapons/unit.h"

class arbitrator_c;
class effect_c;
class null_object_c;
class script_loader_c;

// What the rocket launcher hands the rocket it has just made.
struct rocket_launch_t {
  game_object_c* shooter = nullptr; // never hit by its own rocket
  float expiry_time = 0.0f;         // level time at which the life ends
  float max_prediction_time = 0.0f;
  game_object_c* target = nullptr;  // may be null: straight ahead
  vector3_c direction{0.0f, 0.0f, 1.0f};
  const unit_characteristics_t* characteristics = nullptr;
};

// The homing rocket of the rocket launcher: a steered unit that pursues its
// target from its launch on. Fired at a distant target it first leaves
// sideways and upwards, away from its shooter, and the pursuit bends it
// round. Up to 15 times a second it tests the stretch it flew, lengthened
// by its size at both ends, against the objects near it and against the
// ground and the water; a hit, a ground contact or the end of its life
// makes it explode with a blast of 30 units.
//
// The model and the parameter file are read once per object; the steering
// is made at each launch and deleted when the rocket leaves the world.
class rocket_c : public unit_c {
public:
  static constexpr float blast_radius = 30.0f;
  static constexpr float hit_test_interval = 1.0f / 15.0f;

  rocket_c();
  // Deletes the steering and takes the model out of the world scene.
  ~rocket_c() override;

  void Update(float _time) override;
  void Initialize(const creation_params_t& _params) override;
  // Hides the model, deletes the steering, silences the fly sound and
  // switches the light off.
  void Deactivate() override;
  void Preload(int _count) override;
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;

  // Starts the flight; returns the shoot effect, if one started, for the
  // launcher to attach to its muzzle. Refused (null, nothing changes) when
  // the rocket is already launched or the record has no shooter or no
  // characteristics.
  effect_c* Launch(const rocket_launch_t& _launch);

  // The launch direction: the record's, or for a target farther than the
  // deviation distance (and a rocket that is not traditional) a direction
  // thrown off to the side away from the shooter and upwards, blended with
  // the record's.
  vector3_c GetLaunchDirection(const rocket_launch_t& _launch) const;

  bool IsActive() const { return active; }
  game_object_c* GetTarget() const { return target; }
  game_object_c* GetShooter() const { return shooter; }
  arbitrator_c* GetSteering() const { return steering; }
  float GetExpiryTime() const { return expiry_time; }
  float GetRadius() const { return radius; }
  float GetPower() const { return power; }
  null_object_c* GetModel() override { return model; }
  const shot_effects_t& GetEffects() const { return effects; }
  bool IsTraditional() const { return traditional; }
  float GetDeviationFactor() const { return deviation_factor; }
  float GetDeviationDistance() const { return deviation_dist; }

private:
  // The stretch since the last test, lengthened by the radius at both ends;
  // false when the rocket has not moved.
  bool GetSweptRay(vector3_c& _origin, vector3_c& _direction, float& _length) const;
  void TestObjects();
  void TestGround();
  void Explode(const anim_params_c& _animation, const sound_params_with_file_c& _sound, const vector3_c& _point,
               const vector3_c& _velocity);
  void DeleteSteering();

  game_object_c* target = nullptr;
  game_object_c* shooter = nullptr;
  // Taken at the launch: the shooter may have left the world by the hit.
  class_id_t shooter_class = 0;
  arbitrator_c* steering = nullptr;
  bool active = false;
  float expiry_time = 0.0f;
  vector3_c last_test_position;
  null_object_c* model = nullptr;
  float radius = 0.0f;
  float power = 0.0f;
  float last_test_time = 0.0f;
  float last_update_time = 0.0f;
  shot_effects_t effects;
  bool terrain_explosion_anim = true;
  bool terrain_explosion_sound_on = true;
  bool traditional = false;
  float deviation_factor = 0.85f;
  float deviation_dist = 100.0f;
};
