/*
 * Fires one bullet per shot from the current slot, with the type its charging stage gives, and
 * reloads afterwards. Charging only updates the level, so a full charge does not fire.
 */
#include "actors/weapons/plasma_gun.h"

#include "actors/weapons/bullet.h"
#include "foundation/script_loader.h"

void plasma_gun_c::Initialize(const creation_params_t& _params)
{
  weapon_c::Initialize(_params);
  // The stage list must not be empty, since front() has no defined result then.
  projectile_speed = ReadProjectileSpeed(bullet_type, NextType(charging_stages.front()));
}

void plasma_gun_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "bullet_type")
    bullet_type = MakeClassId(_reader.GetParameter(1u));
}

void plasma_gun_c::OnCharging(float _time, bool)
{
  UpdateChargeLevel(_time);
}

bool plasma_gun_c::Shoot(float _time)
{
  const int stage = GetChargingStage(_time);
  vector3_c muzzle, direction;
  // Only an installed gun has a muzzle.
  if (!GetMuzzle(muzzle, direction))
    return false;
  FireBullet(bullet_type, NextType(charging_stages[size_t(stage)]), muzzle, direction, carrier);
  SpendShot();
  NextSlot();
  StartReload(_time);
  return true;
}
