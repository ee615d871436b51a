#pragma once

#include <array>
#include <memory>
#include <vector>

#include "actors/weapons/weapon.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "world/anim_params.h"
#include "world/game_object.h"
#include "world/orientation_frame.h"
#include "world/sound_params.h"

class null_object_c;
class pathway_c;
class walk_path_c;

enum robot_state_e : int {
  robot_patrol = 0,
  robot_attack = 1,
  robot_dying = 2,
};

// A walking or driving ground machine. It patrols along a walk path of the
// level, scans for enemies, turns towards one, drives at it and shoots it
// with the weapons in the slots of its model, and tips over when destroyed.
// Its motion is a steered vehicle kept on the ground (robot_motion.cpp).
//
// A creation scale of 0 or below makes a robot that is loaded but neither
// in the octree, the collision system nor the event chain.
class robot_c : public game_object_c {
public:
  static constexpr float path_radius = 8.0f;
  static constexpr int direction_history_size = 10;
  static constexpr int path_history_size = 3;

  // Takes the next target number; target kind 2.
  robot_c();
  // Releases the model and the path; the weapons belong to the manager.
  ~robot_c() override;

  void Update(float _time) override;
  void Initialize(const creation_params_t& _params) override;
  // Leaves the scheduler, the octree and the collision system, hides the
  // model and forgets the path.
  void Deactivate() override;
  void Preload(int _count) override;
  // Also the frame's origin.
  void SetPosition(const vector3_c& _position) override;
  // A robot turns only by its motion.
  void SetOrientation(const euler_c&) override {}
  void Hit(const vector3_c& _point, float _damage, game_object_c* _source) override;
  void OnEvent(const game_event_t* _event) override;
  // Position + velocity × dt + smoothed acceleration × dt² / 2.
  vector3_c GetPredictedPosition(float _dt) const override;
  null_object_c* GetModel() override { return model; }
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;

  // A cyclic route of radius path_radius through the path's keys. Repeated
  // points are dropped, and a path of fewer than two distinct points gives
  // no route (the robot stands where it is). Null does nothing.
  void SetWalkPath(const walk_path_c* _path);
  const pathway_c* GetWalkPath() const { return walk_path.get(); }
  // The speed at which the robot advances along its own forward axis every
  // update while it is not destroyed, on top of its steering; 0 (from
  // construction) stops that.
  void SetTrackSpeed(float _speed) { track_speed = _speed; }
  float GetTrackSpeed() const { return track_speed; }
  // 0 normal, 1 destroyed; the model of that file, or none without one.
  void SetModelKind(int _kind);

  // --- Behaviour.
  // One behaviour step at the level time: the step's length, the hold on
  // firing, the ground, a pending state switch and the state's update.
  void Think(float _time);
  void Scan();
  void Patrol(float _dt);
  void Attack(float _dt);
  void Dying(float _dt);
  void OnDyingEnter();
  void FireWeapon(weapon_c* _weapon, int _index, float _time);
  void RequestState(int _state) { next_state = _state; }
  int GetState() const { return state; }
  game_object_c* GetAttackTarget() const { return attack_target; }
  void SetAttackTarget(game_object_c* _target) { attack_target = _target; }

  // --- Motion (robot_motion.cpp).
  // The object's box from the model, moved down onto the model's origin,
  // and a closed box body of it; the body's model is shared under the key.
  void BuildCollisionBox(const void* _key);
  void ProbeGround();
  void ApplySteeringForce(const vector3_c& _force, float _dt);
  // The force turned into the forward cone at low speed.
  vector3_c AdjustRawSteeringForce(const vector3_c& _force) const;
  void UpdateLocalSpace(const vector3_c& _velocity, float _dt);
  void RegenerateLocalSpace(const vector3_c& _velocity);
  vector3_c SteerToAvoidObstacles(float _min_time) const;
  vector3_c SteerToAvoidNeighbors(float _min_time, const std::vector<game_object_c*>& _objects) const;
  vector3_c SteerToAvoidCloseNeighbors(float _min_separation, const std::vector<game_object_c*>& _objects) const;
  vector3_c SteerToStayOnPath(float _prediction_time, const pathway_c* _path) const;
  vector3_c SteerForSeek(const vector3_c& _point) const;
  void Brake(float _rate, float _dt);
  // The steering of the patrol (false) or attack (true) state, then the
  // brake on slopes and the force applied.
  void Steer(bool _attacking, float _dt);

  struct obstacle_t {
    vector3_c centre;
    float radius = 0.0f;
  };

  const orientation_frame_c& GetFrame() const { return frame; }
  orientation_frame_c& GetFrame() { return frame; }
  const vector3_c& GetSmoothedAcceleration() const { return smoothed_acceleration; }
  float GetGroundHeight() const { return ground_height; }
  const vector3_c& GetGroundNormal() const { return ground_normal; }
  float GetHeightOffset() const { return height_offset; }
  float GetMaxSpeed() const { return max_speed; }
  float GetAcceleration() const { return acceleration; }
  const std::vector<weapon_c*>& GetWeapons() const { return weapons; }
  const std::vector<game_object_c*>& GetWeaponTargets() const { return weapon_targets; }
  const std::vector<game_object_c*>& GetScanResult() const { return scan_result; }
  std::vector<obstacle_t>& GetObstacles() { return obstacles; }
  bool IsHoldingFire() const { return hold_fire; }
  bool IsFallFinished() const { return fall_finished; }
  const vector3_c& GetFallSpin() const { return fall_spin; }
  void SetFallSpin(const vector3_c& _spin) { fall_spin = _spin; }
  int GetModelKind() const { return model_kind; }
  std::array<int, path_history_size>& GetPathHistory() { return path_history; }

private:
  void LoadType(const creation_params_t& _params);
  void SwitchState();
  void EnterState(int _state);
  void ChooseWeaponTarget(int _index);
  void ChooseAttackTarget();
  void ShakeModel(float _time, float _previous);
  void PlaceModel();
  void LeaveWorld();
  // The world position and forward axis of a weapon's current slot node;
  // false without one.
  static bool GetSlotFrame(weapon_c* _weapon, vector3_c& _position, vector3_c& _forward);

  null_object_c* model = nullptr;
  int model_kind = 0;
  float last_update_time = 0.0f;
  bool disable_rotation = false;
  orientation_frame_c frame;
  float max_speed = 20.0f;
  float acceleration = 5.0f;
  float base_max_speed = 20.0f;
  float base_acceleration = 5.0f;
  vector3_c smoothed_acceleration;
  float ground_height = 0.0f;
  vector3_c ground_normal{0.0f, 1.0f, 0.0f};
  bool use_banking = true;
  std::unique_ptr<pathway_c> walk_path;
  anim_params_c explosion_anim;
  sound_params_with_file_c explosion_sound;
  string_c destroyed_model_file;
  string_c model_file;
  float height_offset = 0.0f;
  std::array<vector3_c, direction_history_size> direction_history{};
  std::vector<weapon_c*> weapons;
  weapon_c* current_weapon = nullptr;
  std::vector<weapon_slot_t> slot_table;
  std::vector<game_object_c*> weapon_targets;
  string_c rotating_layer;
  int state = robot_patrol;
  int next_state = -1;
  game_object_c* attack_target = nullptr;
  float attack_cooldown = 0.0f;
  float attack_area_radius = 200.0f;
  float scanning_radius = 200.0f;
  std::vector<game_object_c*> scan_result;
  std::vector<obstacle_t> obstacles;
  std::array<int, path_history_size> path_history{1, 1, 1};
  bool hold_fire = false;
  float hold_fire_start = 0.0f;
  bool fall_down_when_die = true;
  float fall_pitch_limit = 0.0f;
  float death_time = 0.0f;
  vector3_c fall_rate;
  vector3_c fall_spin;
  bool fall_finished = false;
  float track_speed = 0.0f;
};
