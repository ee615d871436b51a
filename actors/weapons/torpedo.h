#pragma once

#include "actors/weapons/shot_effects.h"
#include "foundation/euler.h"
#include "world/game_object.h"

class effect_c;
class null_object_c;
class script_loader_c;

// What the torpedo launcher hands the torpedo it has just made.
struct torpedo_launch_t {
  game_object_c* shooter = nullptr; // never hit by its own torpedo
  float expiry_time = 0.0f;
  vector3_c direction{0.0f, 0.0f, 1.0f}; // unit
};

// The torpedo planes drop over the sea. It falls with its nose coming up to
// the horizontal, splashes into the water (playing its water explosion once)
// and runs on level under the surface, its speed decaying towards a minimum
// while it rolls about its axis. Up to 15 times a second it looks 30 units
// ahead of its last test point for an object, the ground or (until it is in
// the water) the water. It explodes on the first object or ground it meets,
// or when its life ends; only the object it hits is damaged.
//
// The torpedo moves its model; its game-object position stays where it was
// launched. The model and the parameter file are read once per object.
class torpedo_c : public game_object_c {
public:
  static constexpr float hit_test_interval = 1.0f / 15.0f;
  static constexpr float max_step = 0.2f;
  static constexpr float test_reach = 30.0f;

  torpedo_c();
  // Takes the model out of the world scene and releases it.
  ~torpedo_c() override;

  void Update(float _time) override;
  void Initialize(const creation_params_t& _params) override;
  // Hides the model, silences the fly sound and switches the light off.
  void Deactivate() override;
  void Preload(int _count) override;
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;

  // Starts the run; returns the shoot effect, if one started, for the
  // launcher to attach to its muzzle. Null and nothing done without a
  // shooter.
  effect_c* Launch(const torpedo_launch_t& _launch);

  null_object_c* GetModel() override { return model; }
  bool IsActive() const { return active; }
  bool IsInWater() const { return in_water; }
  game_object_c* GetShooter() const { return shooter; }
  float GetExpiryTime() const { return expiry_time; }
  float GetPower() const { return power; }
  float GetTorpedoSpeed() const { return torpedo_speed; }
  float GetRollAngle() const { return roll_angle; }
  float GetRadius() const { return radius; }
  const shot_effects_t& GetEffects() const { return effects; }
  float GetStartSpeed() const { return start_speed; }
  float GetMinSpeed() const { return min_speed; }
  float GetSlowDown() const { return slow_down; }
  float GetFallSpeed() const { return fall_speed; }
  float GetRollSpeed() const { return roll_speed; }

private:
  void Move(float _dt);
  // The ray from the last test point towards the model, 30 units long;
  // false when the model has not moved since.
  bool GetTestRay(vector3_c& _origin, vector3_c& _direction) const;
  void TestObjects();
  void TestSurfaces();
  void Explode(const anim_params_c& _animation, const sound_params_with_file_c& _sound, const vector3_c& _point,
               const vector3_c& _velocity);

  game_object_c* shooter = nullptr;
  bool active = false;
  float expiry_time = 0.0f;
  vector3_c last_test_position;
  null_object_c* model = nullptr;
  float radius = 0.0f;
  float power = 0.0f;
  float last_test_time = 0.0f;
  float last_update_time = 0.0f;
  float roll_angle = 0.0f;
  shot_effects_t effects;
  // The game object's speed is its (unused) velocity's; this one runs the
  // model.
  float torpedo_speed = 0.0f;
  bool in_water = false;
  float start_speed = 100.0f;
  float min_speed = 100.0f;
  float slow_down = 100.0f;  // speed lost per second
  float fall_speed = 100.0f; // downward speed in the air
  float roll_speed = 100.0f; // radians per second
};
