#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "actors/ai_navigator.h"
#include "actors/plane.h"
#include "world/orientation_frame.h"

enum ai2_state_e : int {
  ai2_start = 0, // no mission order yet
  ai2_patrol = 1,
  ai2_attack = 2,
  ai2_guard = 3,
};

// The computer-controlled plane ("aiplane"). Its navigator flies it; the
// plane holds the tactics: the mission's orders (patrol, attack, guard),
// timed scans for enemies, engagement, the memory of who hurt it, evasive
// breaks when hit, and firing at the target of its order or at the enemy
// most in front of it.
//
// Files: plane_ai.cpp (orders, flight and lifecycle), plane_ai_combat.cpp
// (scans, threats, hits and weapons).
class game_object_plane_ai2_c : public game_object_plane_c {
public:
  // What a scan knows of an enemy.
  enum contact_e { contact_far = 0, contact_near = 1, contact_engaged = 2 };
  struct threat_t {
    game_object_c* attacker;
    float damage;
  };

  // Team 1 until the mission sets one.
  game_object_plane_ai2_c();
  ~game_object_plane_ai2_c() override;

  void Update(float _time) override;
  // The plane's, then a first scan between 0 and 1 s later, and a start at
  // a quarter of the top speed in the direction it faces.
  void Initialize(const creation_params_t& _params) override;
  // Also drops the plane's pending events.
  void Deactivate() override;
  void SetPosition(const vector3_c& _position) override;
  // Destroyed planes ignore hits.
  void Hit(const vector3_c& _point, float _damage, game_object_c* _source) override;
  using game_object_c::OnEvent;
  void OnEvent(const game_event_t* _event) override;
  // The navigator's prediction, acceleration included.
  vector3_c GetPredictedPosition(float _dt) const override;
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;
  void RegainControl() override;
  // A new navigator, then the plane's type.
  void LoadType(const creation_params_t& _params) override;
  void SetSteeringDisabled(bool _disabled) override { steering_enabled = !_disabled; }

  // --- The mission's orders.
  // Clears the orders and patrols around the point.
  void Patrol(const vector3_c& _point, float _radius);
  // Chases the target on top of the orders there are.
  void Attack(game_object_c* _target);
  // Clears the orders and circles the object at the distance.
  void Guard(game_object_c* _object, float _distance);
  bool IsSteeringEnabled() const { return steering_enabled; }
  // Position, velocity, speed, altitude, shield and energy, then the
  // navigator's text.
  void GetDebugText(string_c& _out) const;

  // --- Tactics (plane_ai_combat.cpp).
  void Engage(game_object_c* _enemy);
  // The order the plane falls back on when the navigator has none.
  void ReissueOrder();
  void ScanForEnemies();
  void ReGuard();
  void AddThreat(game_object_c* _attacker, float _damage);
  bool IsEngaged(game_object_c* _object) const;
  bool CanShoot(game_object_c* _target, weapon_c* _weapon);
  void Shoot(game_object_c* _target, weapon_c* _weapon);
  void FireWeapons();
  // Turns the plane to the new forward direction, banked by the average of
  // its recent directions.
  void UpdateOrientation(const vector3_c& _new_forward);

  // --- State.
  ai2_state_e GetState() const { return state; }
  // Lets the level or a test put the plane into any state, valid or not.
  void SetState(ai2_state_e _state) { state = _state; }
  ai_navigator_c* GetNavigator() const { return navigator.get(); }
  orientation_frame_c& GetFrame() { return frame; }
  const orientation_frame_c& GetFrame() const { return frame; }
  float GetMaxAcceleration() const { return max_acceleration; }
  float GetScanningRadius() const { return scanning_radius; }
  float GetEngageRadius() const { return engage_radius; }
  float GetNearRadius() const { return near_radius; }
  const std::vector<game_object_c*>& GetCandidates() const { return candidates; }
  game_object_c* GetBestEnemy() const { return best_enemy; }
  const std::vector<threat_t>& GetThreats() const { return threats; }
  // −1 for an object no scan has seen.
  int GetContact(game_object_c* _object) const;
  const vector3_c& GetPatrolPoint() const { return patrol_point; }
  float GetPatrolRadius() const { return patrol_radius; }
  game_object_c* GetGuardedObject() const { return guarded_object; }
  float GetGuardDistance() const { return guard_distance; }
  const std::deque<vector3_c>& GetRecentForwards() const { return recent_forwards; }

private:
  // The break-away of a plane hit by an enemy.
  void BreakAway();
  void ForgetFallenThreats();

  ai2_state_e state = ai2_start;
  orientation_frame_c frame;
  std::unique_ptr<ai_navigator_c> navigator;
  float max_acceleration = 30.0f;
  float last_update_time = 0.0f;
  bool steering_enabled = true;
  float scanning_radius = 2000.0f;
  float engage_radius = 1500.0f;
  float near_radius = 2000.0f;
  std::vector<game_object_c*> candidates;
  game_object_c* best_enemy = nullptr;
  std::vector<threat_t> threats;
  std::map<game_object_c*, int> contacts;
  vector3_c patrol_point;
  float patrol_radius = 120.0f;
  game_object_c* guarded_object = nullptr;
  float guard_distance = 800.0f;
  // The last forward directions, newest first.
  std::deque<vector3_c> recent_forwards;
};
