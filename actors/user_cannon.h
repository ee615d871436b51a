#pragma once

#include <vector>

#include "actors/weapons/weapon.h"
#include "foundation/euler.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "world/game_object.h"

class geom_object_c;
class null_object_c;

// A gun emplacement the player controls instead of a plane: a model with a
// turning gun layer, a camera null the player looks from, one or two
// weapons in slots of the model, optional recoil animation and shaking of
// a node when the primary fires, and the enemies around it, shown on the
// HUD and locked on to. Every frame it reads the "up", "left", "fire" and
// "fire secondary" actions, turns the gun (straight from the stick or
// smoothly after the aimed direction), puts the game camera at its camera
// null and fires.
//
// A scale of 0 or below makes a cannon that is loaded but neither placed,
// nor in the octree, the collision system or the scheduler.
class user_cannon_c : public game_object_c {
public:
  // Around the cannon, targets are looked for within this distance.
  static constexpr float scan_distance = 5500.0f;
  // A button counts as pressed at exactly this value.
  static constexpr float pressed = 1.0f;

  // Takes the next target number.
  user_cannon_c();
  // Leaves the world: the scheduler, the collision system, the octree and
  // the world scene, and releases the model.
  ~user_cannon_c() override;

  void Update(float _time) override;
  void Initialize(const creation_params_t& _params) override;
  // Out of the scheduler, the collision system and the octree, so that a
  // destroyed cannon waiting in the pool is neither hit nor scanned.
  void Deactivate() override;
  void SetPosition(const vector3_c& _position) override;
  void SetOrientation(const euler_c& _orientation) override;
  // Damage; destroyed, the cannon is removed.
  void Hit(const vector3_c& _point, float _damage, game_object_c* _source) override;
  // A TIME event of value 0 scans for targets and schedules the next scan.
  void OnEvent(const game_event_t* _event) override;
  null_object_c* GetModel() override { return model; }
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;

  // Installs the weapon into the slots read so far: the first becomes the
  // primary, the second the secondary. Null does nothing.
  void InstallWeapon(weapon_c* _weapon);
  // The enemies that are not destroyed within the scan distance.
  void ScanTargets();
  // Turns the gun after the stick; returns the world point the stick aims
  // at, (0, 0, 0) when the actions are missing or the in-game menu is open.
  vector3_c Steer(float _dt);
  // The primary's aim point: 100 ahead of its muzzle, towards a locked
  // robot or AI plane near its axis.
  vector3_c AutoTarget();

  weapon_c* GetPrimary() const { return primary; }
  weapon_c* GetSecondary() const { return secondary; }
  const std::vector<game_object_c*>& GetTargets() const { return targets; }
  null_object_c* GetGunLayer() const { return gun_layer; }
  null_object_c* GetCameraNull() const { return camera_null; }
  const vector3_c& GetPivot() const { return pivot; }
  const euler_c& GetRestAngles() const { return rest_angles; }
  const vector3_c& GetShakeOffset() const { return shake_offset; }
  float GetShakeLevel() const { return shake_level; }
  const string_c& GetCollisionModelFile() const { return collision_model_file; }
  bool IsCameraChasing() const { return camera_chasing; }
  // side, up, forward
  const vector3_c* GetGunFrame() const { return gun_frame; }

private:
  void LoadModel(const creation_params_t& _params);
  void BuildCollisionBody();
  // The object of the model of that name (case ignored), or null.
  null_object_c* FindNode(const char* _name) const;
  void ApplyLimits(euler_c& _angles) const;
  // The parent frame of the gun layer: its parent node, or the model.
  null_object_c* GetGunParent() const;
  void FirePrimary(float _time);
  void Shake(float _dt);
  // The cannon's place in the world: octree, collision system, scheduler.
  void LeaveWorld();

  bool auto_targeting = false;
  bool camera_chasing = false;
  null_object_c* model = nullptr;
  null_object_c* gun_layer = nullptr;
  null_object_c* camera_null = nullptr;
  euler_c rest_angles;
  float max_heading_delta = 0.0f;
  float max_pitch_delta_up = 0.0f;
  float max_pitch_delta_down = 0.0f;
  float rotation_speed = 0.0f;
  float last_update_time = 0.0f;
  vector3_c gun_frame[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  vector3_c pivot;
  string_c collision_model_file;
  bool animated = false;
  int animation_mode = 0;
  std::vector<geom_object_c*> animated_objects;
  size_t current_animated = 0;
  bool shaking = false;
  null_object_c* shake_node = nullptr;
  float shake_decay = 0.0f;
  int shake_mode = 0;
  float shake_level = 0.0f;
  vector3_c shake_position_min;
  vector3_c shake_position_max;
  vector3_c shake_angle_min;
  vector3_c shake_angle_max;
  vector3_c shake_offset;
  vector3_c shake_angle_offset;
  std::vector<weapon_slot_t> weapon_slots;
  weapon_c* primary = nullptr;
  weapon_c* secondary = nullptr;
  std::vector<game_object_c*> targets;
  int up_action = -1;
  int left_action = -1;
  int fire_action = -1;
  int fire_secondary_action = -1;
};
