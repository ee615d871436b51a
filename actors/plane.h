#pragma once

#include <memory>
#include <vector>

#include "actors/weapons/weapon.h"
#include "foundation/euler.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "world/anim_params.h"
#include "world/collision_manager.h"
#include "world/game_object.h"
#include "world/sound_params.h"

class collision_body_c;
class null_object_c;
class sound_emitter_c;

// A swept collision segment in the model's space: the end is a direction
// and length from the model's origin.
struct collision_segment_t {
  vector3_c start;
  vector3_c end;
};

// What every plane shares: a type from the parameter registry, a normal and
// a destroyed model with a collision body each, swept collision segments
// against the level's ground, altitude, the drift after a collision, the
// explosion and the equipment of the parameter text (weapons, engine sound
// layers, airscrew, ailerons, shadow). There is no flight model here:
// subclasses move the plane in their Update and call the shared steps.
class game_object_plane_c : public game_object_c, public collision_spin_receiver_c {
public:
  enum aileron_e { aileron_left, aileron_right, aileron_tail, aileron_fin, aileron_count };
  struct aileron_t {
    null_object_c* node = nullptr;
    euler_c negative;
    euler_c positive;
  };

  // Takes the next target number, which is also the collision uid.
  game_object_plane_c();
  // Deletes both collision bodies and the sound layers; removes and
  // releases the shadow model and the model. Weapons belong to the
  // game-object manager.
  ~game_object_plane_c() override;

  // Loads the type on first use; places the plane only with a scale above 0.
  void Initialize(const creation_params_t& _params) override;
  // Leaves the octree and the collision manager, releases the sound
  // sources, hides the model, stops the shadow and switches off the light.
  void Deactivate() override;
  void Preload(int _count) override;
  // Keeps the previous position, moves the model and updates the altitude.
  void SetPosition(const vector3_c& _position) override;
  void SetOrientation(const euler_c& _orientation) override;
  bool IntersectRay(float& _distance, const ray_t& _ray, bool _include_translucent, bool _precise,
                    float _range) override;
  null_object_c* GetModel() override { return model; }
  // The keys of the plane's equipment; anything else is left to subclasses.
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;
  void RestorePosition() override;

  // Destroys the plane outright, once; it neither explodes nor leaves.
  virtual void Crash(float _time);
  // Model, mass and parameter text of the plane's type. A mass of 0 or
  // below is refused with the parameter file's path: the collision
  // responses divide by it.
  virtual void LoadType(const creation_params_t& _params);
  // The level's DisableSteering: a plane that steers itself stops doing so
  // while it holds; one that does not ignores it.
  virtual void SetSteeringDisabled(bool) {}

  // Damage from a hit, for the subclasses' Hit: nothing once the plane is
  // destroyed, so the destruction hook runs once. True when the hit
  // destroyed the plane just now.
  bool TakeHitDamage(float _damage);

  // The drift's turn rates from a collision response: the heading rate
  // from where the contact lies to the side, the pitch rate from where it
  // lies above or below.
  void SetCollisionSpin(float _heading_rate, float _pitch_rate) override;
  // Height above the ground under the plane; its y without ground.
  void UpdateAltitude();
  // The swept segment test against the level's ground: mode 0 nothing,
  // 3 the earliest hit of all segments, anything else the first segment
  // hitting. Below the ground the plane crashes instead; before the
  // level has its planet there is nothing to test.
  bool TestCollisionSegments(int _mode, unsigned _count);
  // One step of the drift of a plane out of control.
  void DriftOutOfControl(float _time, float _dt);
  // 0 the normal model, 1 the destroyed one. The equipment's nodes move to
  // the nodes of the same names in the new model, or are dropped.
  void SwitchModel(int _index);
  bool HasModel(int _index) const;
  // Explosion sound and animation at the plane.
  void Explode();

  // Equipment.
  void InstallWeapon(weapon_c* _weapon);
  // Every direct child of an aggregate model whose name begins with the
  // name (case ignored), or a single geometry model, offers a slot.
  void AddWeaponSlot(int _type, const string_c& _name);
  // A direct child of an aggregate model of that name (case ignored).
  null_object_c* FindModelNode(const char* _name) const;
  void EnableWeapon(class_id_t _class, class_id_t _param, bool _enable);
  void EnableAllWeapons(bool _enable);
  // The first enabled weapon of that type becomes the secondary; none
  // leaves it.
  void SetSecondaryWeapon(class_id_t _class, class_id_t _param);
  // Step the secondary through the enabled weapons with charging stages;
  // std::runtime_error when the secondary is not installed.
  void NextSecondaryWeapon();
  void PreviousSecondaryWeapon();
  void BuildCollisionBody(const char* _file, int _index);
  // A hidden geometry that follows the model and casts the plane's
  // stencil shadow when the graphic detail allows shadows; the first one
  // given stays.
  void SetShadowModel(const char* _file);
  void UpdateSoundLayers(float _x);
  void UpdateAirscrew(float _dt, float _speed);
  void UpdateAilerons();

  weapon_c* GetPrimaryWeapon() const { return primary_weapon; }
  weapon_c* GetSecondaryWeapon() const { return secondary_weapon; }
  const std::vector<weapon_c*>& GetWeapons() const { return weapons; }
  const std::vector<weapon_slot_t>& GetWeaponSlots() const { return weapon_slots; }
  const std::vector<collision_segment_t>& GetCollisionSegments() const { return collision_segments; }
  const std::vector<std::unique_ptr<sound_emitter_c>>& GetSoundLayers() const { return sound_layers; }
  collision_body_c* GetCollisionBodyOf(int _index) const { return collision_bodies[_index]; }
  const string_c& GetModelFile(int _index) const { return model_files[_index]; }
  int GetModelIndex() const { return model_index; }
  float GetAltitude() const { return altitude; }
  bool IsCrashed() const { return crashed; }
  float GetMinSpeed() const { return min_speed; }
  float GetMaxSpeed() const { return max_speed; }
  bool IsAirscrewEnabled() const { return airscrew_enabled; }
  null_object_c* GetAirscrewNode(int _index) const { return airscrew_nodes[_index]; }
  bool AreAileronsEnabled() const { return ailerons_enabled; }
  const aileron_t& GetAileron(int _index) const { return ailerons[_index]; }
  null_object_c* GetShadowModel() const { return shadow_model; }
  const vector3_c& GetPreviousPosition() const { return previous_position; }
  const vector3_c& GetSegmentTestPosition() const { return segment_test_position; }
  float GetSpinHeadingRate() const { return spin_heading_rate; }
  float GetSpinPitchRate() const { return spin_pitch_rate; }
  const sound_params_with_file_c& GetExplosionSound() const { return explosion_sound; }
  const anim_params_c& GetExplosionAnim() const { return explosion_anim; }

  // Control inputs, −1 … 1, for the ailerons.
  float pitch_input = 0.0f;
  float roll_input = 0.0f;
  // 1 while intact; 0 once destroyed by a hit (the airscrew stops).
  float engine_running = 1.0f;

protected:
  float min_speed = 25.0f;
  float max_speed = 70.0f;
  null_object_c* model = nullptr;

private:
  // Out of the octree and the collision manager.
  void LeaveWorld();
  void ReleaseModel();
  void ReleaseShadowModel();
  // Shadows only from a level whose detail draws them.
  void UpdateShadowCasting();
  // Points the airscrew, ailerons and shadow at the new model before the
  // current one goes (the weapon slots move with the model's replacement).
  void MoveEquipmentTo(null_object_c* _next);
  // Steps the secondary weapon by ±1 through the list, wrapping.
  void StepSecondaryWeapon(int _step);

  int model_index = 0;
  collision_body_c* collision_bodies[2] = {nullptr, nullptr};
  string_c model_files[2];
  bool airscrew_enabled = false;
  null_object_c* airscrew_nodes[2] = {nullptr, nullptr};
  null_object_c* shadow_model = nullptr;
  float airscrew_rate_min = 0.0f;
  float airscrew_rate_max = 0.0f;
  bool ailerons_enabled = false;
  aileron_t ailerons[aileron_count];
  std::vector<std::unique_ptr<sound_emitter_c>> sound_layers;
  std::vector<int> layer_kinds;
  vector3_c previous_position;
  float spin_heading_rate = 0.0f;
  float spin_pitch_rate = 0.0f;
  std::vector<collision_segment_t> collision_segments;
  vector3_c segment_test_position;
  float altitude = 0.0f;
  bool crashed = false;
  weapon_c* primary_weapon = nullptr;
  weapon_c* secondary_weapon = nullptr;
  std::vector<weapon_c*> weapons;
  std::vector<weapon_slot_t> weapon_slots;
  sound_params_with_file_c explosion_sound;
  anim_params_c explosion_anim;
  // The parameter file being read, for errors about the plane's type.
  string_c type_file;
};
