#pragma once

#include "actors/weapons/sight.h"
#include "actors/weapons/weapon.h"

// The gun of laser bolts (class 'bull'): single shots or bursts, a charge
// that fires by itself once full, and optionally a sight that follows the
// player's stick through the game camera.
class laser_gun_c : public weapon_c {
public:
  // Bursts of this size mean no bursts: every shot reloads.
  static constexpr int no_bursts = 999;
  // Also takes the bullets' speed from the first stage's next type.
  void Initialize(const creation_params_t& _params) override;
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;
  void OnInstalled(game_object_c* _carrier, const std::vector<weapon_slot_t>& _slots) override;
  // One bolt from the current slot; false without carrier or ammunition and,
  // in a burst, before the delay since the last shot has passed.
  bool Shoot(float _time) override;
  // A full charge fires.
  void OnCharging(float _time, bool _started) override;

  bool IsAutoTarget() const { return auto_target; }
  int GetBurstSize() const { return burst_size; }
  int GetBurstShotsLeft() const { return burst_shots_left; }
  float GetShootDelayInBurst() const { return shoot_delay_in_burst; }

  // The shot direction bent towards what the player's sight points at
  // (unchanged when it points at nothing, at water or terrain, or at the
  // player's own plane).
  vector3_c FollowSight(const vector3_c& _muzzle, const vector3_c& _direction) const;

private:
  bool auto_target = false;
  int burst_shots_left = 0;
  int burst_size = no_bursts;
  float last_shot_time = 0.0f;
  float shoot_delay_in_burst = 0.1f;
  player_sight_c sight;
};
