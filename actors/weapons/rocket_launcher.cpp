#include "actors/weapons/rocket_launcher.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "actors/weapons/rocket.h"
#include "foundation/script_loader.h"
#include "scene/null_object.h"
#include "world/effect.h"
#include "world/game_math.h"
#include "world/gom.h"
#include "world/level_services.h"

namespace {

const class_id_t rocket_class = MakeClassId("rckt");

} // namespace

rocket_launcher_c::rocket_launcher_c()
{
  target_bound = true;
}

void rocket_launcher_c::Initialize(const creation_params_t& _params)
{
  pending_shots.clear();
  rockets_in_flight.clear();
  last_pending_shot_time = 0.0f;
  weapon_c::Initialize(_params);
}

void rocket_launcher_c::Update(float _time)
{
  weapon_c::Update(_time);
  if (!pending_shots.empty() && _time - last_pending_shot_time > pending_shoot_delay) {
    FirePending(_time);
    last_pending_shot_time = _time;
  }
}

// A launcher holds the candidates alive and within range of one of its
// muzzles: what the player's HUD marks as locked, and what turrets need
// before they fire. A shot goes only for one inside a muzzle's field of fire
// as well (half the angle either side of the slot's forward axis, as the
// turrets test their cone): a rocket sent after an enemy behind its carrier
// turns about and is lost. The cone is not applied here because a turret
// hands its targets over at its scans, while its gun still turns towards
// them.
void rocket_launcher_c::SetTargets(const std::vector<game_object_c*>& _candidates, float)
{
  targets.clear();
  for (game_object_c* candidate : _candidates) {
    if (candidate != nullptr && !candidate->IsDestroyed() && IsInReach(*candidate, false))
      targets.push_back(candidate);
  }
}

bool rocket_launcher_c::IsInReach(const game_object_c& _target, bool _in_field_of_fire) const
{
  const float cone = std::cos(field_of_fire * 0.5f);
  for (const weapon_slot_t& slot : slots) {
    if (slot.node == nullptr)
      continue;
    const vector3_c to_target = _target.GetPosition() - slot.node->GetWorldTransformation().GetTranslation();
    const float distance = to_target.Length();
    if (distance > range)
      continue;
    if (!_in_field_of_fire || distance < FLT_EPSILON)
      return true;
    const float* forward = slot.node->GetWorldRotation().m[2];
    if (GetNormalized(vector3_c(forward[0], forward[1], forward[2])).Dot(to_target / distance) >= cone)
      return true;
  }
  return false;
}

void rocket_launcher_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "projectile_characteristics") {
    unit_characteristics_t read;
    float* fields[] = {&read.max_linear_speed, &read.max_angular_speed, &read.max_thrust_force,
                       &read.max_brake_force,  &read.maneuverability,   &read.maneuverability_exponent,
                       &read.reserved};
    // All seven or none: a short line throws before anything changes.
    for (uint i = 0; i < std::size(fields); ++i)
      *fields[i] = _reader.GetFloat(i + 1u);
    characteristics = read;
    projectile_speed = characteristics.max_linear_speed;
  } else if (_keyword == "projectile_lifetime") {
    projectile_lifetime = _reader.GetFloat(1u);
  } else if (_keyword == "max_prediction_time") {
    max_prediction_time = _reader.GetFloat(1u);
  } else if (_keyword == "pending_shoot_delay") {
    pending_shoot_delay = _reader.GetFloat(1u);
  } else if (_keyword == "num_rockets_per_charging_stage") {
    rockets_per_stage = _reader.GetInt(1u);
  }
}

bool rocket_launcher_c::Shoot(float _time)
{
  FireRocket(_time, AimedTarget(), 0);
  StartReload(_time);
  return true;
}

// Of the held targets still alive, in range and in the field of fire, the
// one the fewest of this launcher's rockets are already after, and among
// those the one nearest the line of the shot: a turret aims at the target
// its slot chose, the player's plane along its sight. A rocket takes a few
// seconds to arrive, and the shots fired meanwhile would otherwise all go
// for the same target.
game_object_c* rocket_launcher_c::AimedTarget()
{
  vector3_c muzzle, direction;
  if (!GetMuzzle(muzzle, direction))
    return nullptr;
  ForgetArrivedRockets();
  game_object_c* aimed = nullptr;
  size_t fewest = 0;
  float best = -2.0f;
  for (game_object_c* target : targets) {
    if (target->IsDestroyed() || !IsInReach(*target, true))
      continue;
    const size_t chasing = static_cast<size_t>(std::count_if(
        rockets_in_flight.begin(), rockets_in_flight.end(),
        [target](const rocket_in_flight_t& _rocket) { return _rocket.target == target; }));
    const float alignment = GetNormalized(target->GetPosition() - muzzle).Dot(direction);
    if (aimed == nullptr || chasing < fewest || (chasing == fewest && alignment > best)) {
      aimed = target;
      fewest = chasing;
      best = alignment;
    }
  }
  return aimed;
}

// A rocket is looked up by its id: the manager may have pooled or freed it
// since, and a pooled one may fly for another target now.
void rocket_launcher_c::ForgetArrivedRockets()
{
  level_services_c* services = GetLevelServices();
  gom_c* gom = services != nullptr ? services->GetGameObjectManager() : nullptr;
  std::erase_if(rockets_in_flight, [gom](const rocket_in_flight_t& _rocket) {
    auto* rocket = gom != nullptr ? dynamic_cast<rocket_c*>(gom->GetGameObject(_rocket.id)) : nullptr;
    return rocket == nullptr || rocket->IsRemoved() || !rocket->IsActive() || rocket->GetTarget() != _rocket.target;
  });
}

void rocket_launcher_c::OnCharging(float _time, bool)
{
  UpdateChargeLevel(_time);
}

void rocket_launcher_c::FireRocket(float _time, game_object_c* _target, int _stage)
{
  if (!HasAmmo())
    return;
  vector3_c muzzle, direction;
  if (!GetMuzzle(muzzle, direction))
    return;
  level_services_c* services = GetLevelServices();
  gom_c* gom = services != nullptr ? services->GetGameObjectManager() : nullptr;
  if (gom == nullptr)
    return;
  // Terrain and water under the sight are worth a rocket, unlike a bolt.
  direction = sight.Follow(muzzle, direction, true);

  // A queued shot may name a stage the file no longer has.
  const size_t stage = std::min(static_cast<size_t>(std::max(_stage, 0)), charging_stages.size() - 1);
  object_desc_t desc;
  desc.class_id = rocket_class;
  desc.param_id = NextType(charging_stages[stage]);
  desc.position = muzzle;
  desc.scale = 1.0f;
  const int rocket_id = gom->AddGameObject(desc, 0);
  auto* rocket = dynamic_cast<rocket_c*>(gom->GetGameObject(rocket_id));
  if (rocket == nullptr)
    return;

  rocket_launch_t launch;
  launch.shooter = carrier;
  launch.expiry_time = _time + projectile_lifetime;
  launch.max_prediction_time = max_prediction_time;
  launch.target = _target;
  launch.direction = direction;
  launch.characteristics = &characteristics;
  // Without a speed limit the flight time to the target is unknown: the
  // rocket leaves along the sight.
  if (_target != nullptr && characteristics.max_linear_speed > 0.0f) {
    const float time = (_target->GetPosition() - muzzle).Length() / characteristics.max_linear_speed;
    launch.direction = GetNormalized(_target->GetPredictedPosition(time) - muzzle);
  }

  null_object_c* node = GetCurrentSlot().node;
  if (effect_c* effect = rocket->Launch(launch)) {
    const float* forward = node->GetWorldRotation().m[2];
    effect->SetOrientation(euler_c(vector3_c(forward[0], forward[1], forward[2])));
    effect->AttachTo(carrier, node);
  }
  // A rocket that refused its launch (a launcher installed without a
  // carrier) would wait in the world for ever.
  if (!rocket->IsActive()) {
    rocket->Remove();
  } else {
    CountShotEvent("shot", carrier != nullptr ? carrier->GetClassId() : 0, rocket_class);
    if (_target != nullptr)
      rockets_in_flight.push_back({rocket_id, _target});
  }
  NextSlot();
  SpendShot();
}

void rocket_launcher_c::FirePending(float _time)
{
  size_t count = std::min(slots.size(), pending_shots.size());
  while (count-- > 0) {
    const pending_shot_t shot = pending_shots.front();
    pending_shots.pop_front();
    FireRocket(_time, shot.target, shot.stage);
  }
  if (pending_shots.empty())
    chargeable = true;
}
