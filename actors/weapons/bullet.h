#pragma once

#include <memory>

#include "actors/weapons/projectile.h"
#include "actors/weapons/shot_effects.h"
#include "foundation/euler.h"
#include "world/class_id.h"
#include "world/anim_params.h"
#include "world/sound_params.h"

class effect_c;
class game_object_c;
class light_c;
class null_object_c;
class script_loader_c;
class sound_emitter_c;

// What a weapon hands the bullet it has just made.
struct launch_t {
  game_object_c* owner = nullptr; // never hit by the bullet
  euler_c rotation;               // the muzzle's
};

// The fast unguided shot of the laser and plasma guns and of turrets. It
// flies straight (accelerating up to its maximum speed) or under gravity,
// turns its model to its flight, carries an optional point light and fly
// sound, and up to 15 times a second tests the stretch it flew against the
// game objects near it and the ground and water. A hit damages the object
// (and, with an explosion range, everything near), plays the explosion and
// removes the bullet; at the end of its life an explosive bullet explodes,
// any other vanishes.
//
// Class ids 'bull', 'plbu' and 'prbu' all make this class. The model, the
// parameter file's values, the sounds and the light are made once per
// object and survive its stays in the pool.
class bullet_c : public projectile_c {
public:
  enum flag_e : unsigned {
    flag_light_diffuse = 0x01,
    flag_light_specular = 0x02,
    flag_terrain_explosion_anim = 0x04,
    flag_terrain_explosion_sound = 0x08,
    flag_explosive = 0x10,
    flag_gravity = 0x20,
    flag_light = 0x40,
  };
  static constexpr float hit_test_interval = 1.0f / 15.0f;
  static constexpr float max_step = 0.2f;

  bullet_c();
  // Takes the model out of the world scene and releases it; deletes the
  // light and the fly sound.
  ~bullet_c() override;

  void Update(float _time) override;
  // The model and the parameter file on the first call, then placement and
  // the flight values of the parameter set.
  void Initialize(const creation_params_t& _params) override;
  // Silences the fly sound, switches the light off and hides the model.
  void Deactivate() override;
  void Preload(int _count) override;
  void SetPosition(const vector3_c& _position) override;
  void SetDirection(const vector3_c& _direction) override;

  // Starts the flight from the current place; returns the shoot effect, if
  // one started, for the weapon to attach to its muzzle.
  effect_c* Launch(const launch_t& _launch);
  vector3_c GetVelocity() const { return direction * speed; }

  game_object_c* GetOwner() const { return owner; }
  float GetPower() const { return power; }
  float GetLife() const { return life; }
  float GetExplosionRange() const { return explosion_range; }
  unsigned GetFlags() const { return flags; }
  null_object_c* GetModel() const { return model; }
  light_c* GetLight() const { return light; }
  sound_emitter_c* GetFlySound() const { return effects.fly_sound.get(); }
  float GetBankAngle() const { return bank_angle; }
  const vector3_c& GetLaunchPosition() const { return launch_position; }

private:
  void ReadParameters(const char* _path);
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword);
  void Move(float _time, float _dt);
  void TestObjects(const vector3_c& _start, const vector3_c& _end);
  void TestGround(const vector3_c& _start, const vector3_c& _end);
  void Explode(const anim_params_c& _animation, const sound_params_with_file_c& _sound, const vector3_c& _point,
               const vector3_c& _velocity);
  void SetFlag(unsigned _flag, bool _on);

  float last_update_time = 0.0f; // 0: not updated since the launch
  float last_test_time = 0.0f;
  vector3_c launch_position;
  float life = 0.0f;
  float power = 0.0f;
  float explosion_range = 0.0f;
  null_object_c* model = nullptr;
  game_object_c* owner = nullptr;
  // Taken at the launch: the owner may have left the world by the hit.
  class_id_t owner_class = 0;
  shot_effects_t effects;
  float bank_angle = 0.0f;
  float bank_speed = 0.0f;
  light_c* light = nullptr;
  float light_falloff_nominal_distance = 150.0f;
  vector3_c light_color{1.0f, 1.0f, 1.0f};
  float light_intensity = 1.0f;
  unsigned flags = flag_light_diffuse | flag_light_specular | flag_terrain_explosion_anim |
                   flag_terrain_explosion_sound;
};

// Makes a bullet of the class and parameter set at the muzzle, flying in the
// direction (bank 0), through the level's game-object manager, and launches
// it for the owner. Returns the shoot effect the launch started, or null.
effect_c* FireBullet(class_id_t _class, class_id_t _param, const vector3_c& _muzzle, const vector3_c& _direction,
                     game_object_c* _owner);
