/*
 * Fires laser bolts singly or in bursts, from one slot after another. A charge that reaches 1
 * calls the inherited Fire, while Shoot makes the bolt: it checks carrier, ammunition and burst
 * delay, takes the muzzle, bends the direction if auto targeting is on, then moves on to the next
 * slot. The reload starts when a burst is used up, or after each single shot.
 */
#include "actors/weapons/laser_gun.h"

#include "actors/weapons/bullet.h"
#include "foundation/script_loader.h"
#include "scene/null_object.h"
#include "world/effect.h"

namespace {

const class_id_t laser_bullet_class = MakeClassId("bull");

} // namespace

void laser_gun_c::Initialize(const creation_params_t& _params)
{
  weapon_c::Initialize(_params);
  projectile_speed = ReadProjectileSpeed(laser_bullet_class, NextType(charging_stages.front()));
}

void laser_gun_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "num_burst_shoots") {
    // Both fields are set so that the first burst starts full.
    burst_size = burst_shots_left = _reader.GetInt(1u);
  } else if (_keyword == "shoot_delay_in_burst") {
    shoot_delay_in_burst = _reader.GetFloat(1u);
  } else if (_keyword == "auto_target") {
    auto_target = true;
  }
}

void laser_gun_c::OnInstalled(game_object_c*, const std::vector<weapon_slot_t>&) {}

void laser_gun_c::OnCharging(float _time, bool)
{
  if (UpdateChargeLevel(_time) >= 1.0f)
    Fire(_time);
}

vector3_c laser_gun_c::FollowSight(const vector3_c& _muzzle, const vector3_c& _direction) const
{
  return sight.Follow(_muzzle, _direction, false);
}

bool laser_gun_c::Shoot(float _time)
{
  if (carrier == nullptr || !HasAmmo())
    return false;
  const bool bursts = burst_size != no_bursts;
  if (bursts && (_time - last_shot_time < shoot_delay_in_burst || burst_shots_left == 0))
    return false;
  const int stage = GetChargingStage(_time);
  vector3_c muzzle, direction;
  if (!GetMuzzle(muzzle, direction))
    return false;
  if (auto_target)
    direction = FollowSight(muzzle, direction);

  null_object_c* node = GetCurrentSlot().node;
  effect_c* effect =
      FireBullet(laser_bullet_class, NextType(charging_stages[size_t(stage)]), muzzle, direction, carrier);
  last_shot_time = _time;
  // The muzzle flash moves with the gun.
  if (effect != nullptr)
    effect->AttachTo(carrier, node);

  NextSlot();
  SpendShot();
  --burst_shots_left;
  if (burst_shots_left != 0 && bursts)
    return true;
  // With a burst size of 3 the counter runs 3, 2, 1 and at 0 is refilled to 3 here. Without bursts
  // every shot comes straight here.
  burst_shots_left = burst_size;
  StartReload(_time);
  return true;
}
