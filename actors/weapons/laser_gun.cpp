#include "actors/weapons/laser_gun.h"

#include <cmath>

#include "actors/weapons/bullet.h"
#include "foundation/script_loader.h"
#include "scene/camera.h"
#include "scene/null_object.h"
#include "scene/ray.h"
#include "scene/terrain.h"
#include "scene/water.h"
#include "world/effect.h"
#include "world/game_math.h"
#include "world/level_services.h"

namespace {

const class_id_t laser_bullet_class = MakeClassId("bull");

// Whether the node is the model or lies inside it.
bool IsPartOf(const entity_c* _node, const null_object_c* _model)
{
  for (const entity_c* node = _node; node != nullptr; node = node->parent) {
    if (node == _model)
      return true;
  }
  return false;
}

} // namespace

laser_gun_c::laser_gun_c()
{
  if (level_services_c* services = GetLevelServices()) {
    up_action = services->FindInputAction("up");
    left_action = services->FindInputAction("left");
  }
}

void laser_gun_c::Initialize(const creation_params_t& _params)
{
  weapon_c::Initialize(_params);
  projectile_speed = ReadProjectileSpeed(laser_bullet_class, NextType(charging_stages.front()));
}

void laser_gun_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "num_burst_shoots") {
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
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return _direction;
  camera_c* camera = services->GetCameraObject();
  if (camera == nullptr)
    return _direction;
  float left = services->GetInputActionValue(left_action);
  float up = services->GetInputActionValue(up_action);
  // A user cannon in control aims through the screen centre.
  if (services->GetCannonFlag())
    left = up = 0.0f;
  const ray_t ray = camera->GetPickRay((left * 0.95f + 1.0f) * 0.5f, (up * 0.95f + 1.0f) * 0.5f);
  intersection_t hit;
  null_object_c* object = services->FindNearestVisibleObject(hit, ray, sight_range);
  if (object == nullptr || dynamic_cast<water_c*>(object) != nullptr || dynamic_cast<terrain_c*>(object) != nullptr)
    return _direction;
  game_object_c* player = services->GetPlayerPlane();
  null_object_c* player_model = player != nullptr ? player->GetModel() : nullptr;
  if (player_model != nullptr && IsPartOf(object, player_model))
    return _direction;

  const vector3_c sighted = ray.origin + ray.direction * hit.distance;
  const vector3_c towards = GetNormalized(sighted - _muzzle);
  if (player == nullptr)
    return towards;
  // A sight far off the plane's nose is pulled towards the nose.
  const vector3_c nose = GetNormalized(player->GetDirection());
  const float cosine = std::fabs(nose.Dot(towards));
  if (cosine >= 0.75f)
    return towards;
  return towards + (nose - towards) * (1.0f - 0.25f / (1.0f - cosine));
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
  if (!HasUnlimitedAmmo())
    SetAmmo(ammo - 1);
  --burst_shots_left;
  if (burst_shots_left != 0 && bursts)
    return true;
  burst_shots_left = burst_size;
  StartReload(_time);
  return true;
}
