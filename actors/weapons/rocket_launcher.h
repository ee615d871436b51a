#pragma once

#include <list>

#include "actors/weapons/sight.h"
#include "actors/weapons/unit.h"
#include "actors/weapons/weapon.h"

// A shot the launcher still owes: at a target (may be null) with the types
// of a charging stage.
struct pending_shot_t {
  game_object_c* target = nullptr;
  int stage = 0;
};

// The launcher of homing rockets (class 'rckt'). Each shot makes a rocket
// at the current muzzle, aimed along the player's sight (or at a target's
// predicted place), and launches it with the launcher's rocket limits,
// lifetime and prediction horizon. Queued shots leave in batches of at most
// one per slot, a batch at least the pending delay after the last.
//
// It is target-bound: buildings and robots fire it only while it holds
// targets, the enemies their scans hand over.
class rocket_launcher_c : public weapon_c {
public:
  rocket_launcher_c();

  // Also forgets the shots a pooled launcher still owed and its rockets.
  void Initialize(const creation_params_t& _params) override;
  // The state machine, then the next batch of queued shots when one is due.
  void Update(float _time) override;
  // Keeps the candidates alive and in range of one of the muzzles.
  void SetTargets(const std::vector<game_object_c*>& _candidates, float _time) override;
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;
  // One rocket with the first stage's types at the held target nearest the
  // line of the shot (none: along the sight); reloads.
  bool Shoot(float _time) override;
  // Charging only fills the gauge.
  void OnCharging(float _time, bool _started) override;

  // One rocket from the current slot at the target (null: along the sight)
  // with the next type of the stage; nothing without ammunition or muzzle.
  void FireRocket(float _time, game_object_c* _target, int _stage);
  // The first queued shots, one per slot, in order; the launcher is
  // chargeable again once the queue is empty.
  void FirePending(float _time);
  // The held target, still alive, in range and in the field of fire, that
  // the fewest rockets in flight are after, and of those the one nearest
  // the line from the muzzle to the aim point (without one: the muzzle's
  // axis); or null.
  game_object_c* AimedTarget();
  // Whether the target lies within range of one of the muzzles and, when
  // asked, inside that muzzle's field of fire too.
  bool IsInReach(const game_object_c& _target, bool _in_field_of_fire) const;
  void QueueShot(game_object_c* _target, int _stage) { pending_shots.push_back({_target, _stage}); }

  const std::list<pending_shot_t>& GetPendingShots() const { return pending_shots; }
  const unit_characteristics_t& GetCharacteristics() const { return characteristics; }
  float GetProjectileLifetime() const { return projectile_lifetime; }
  float GetMaxPredictionTime() const { return max_prediction_time; }
  float GetPendingShootDelay() const { return pending_shoot_delay; }
  int GetRocketsPerStage() const { return rockets_per_stage; }

private:
  // A rocket this launcher sent after a target, by the rocket's id.
  struct rocket_in_flight_t {
    int id = 0;
    const game_object_c* target = nullptr;
  };
  // Drops the rockets that have exploded or fly for another launch now.
  void ForgetArrivedRockets();

  player_sight_c sight;
  std::vector<rocket_in_flight_t> rockets_in_flight;
  std::list<pending_shot_t> pending_shots;
  float last_pending_shot_time = 0.0f;
  float pending_shoot_delay = 0.1f;
  unit_characteristics_t characteristics;
  float projectile_lifetime = 15.0f;
  float max_prediction_time = 3.0f;
  int rockets_per_stage = 1;
};
