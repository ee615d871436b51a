/*
 * Flies a homing rocket from launch to explosion. Initialize loads the model or reuses it, Launch
 * builds the steering and sets the start state, and Update moves the rocket and, at intervals,
 * tests the stretch flown since the last test, first against objects and then against the ground.
 * A hit, a ground contact or the expiry time leads to Explode, which deals the blast and removes
 * the rocket. The last test position and time tie these steps together, so Launch resets both.
 */
#include "actors/weapons/rocket.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "foundation/script_loader.h"
#include "scene/null_object.h"
#include "scene/ray.h"
#include "world/collision_model.h"
#include "world/effect.h"
#include "world/game_math.h"
#include "world/level_services.h"
#include "world/sound_emitter.h"
#include "world/steering.h"

namespace {

// Offsets from the shooter's centre line below this count as on it.
constexpr float centre_line_width = 0.005f;
// The ray that finds a surface the rocket has passed under between tests.
constexpr float vertical_ray_height = 10000.0f;
constexpr float vertical_ray_range = 3000.0f;

} // namespace

rocket_c::rocket_c() = default;

rocket_c::~rocket_c()
{
  DeleteSteering();
  ReleaseShotModel(model);
}

void rocket_c::Initialize(const creation_params_t& _params)
{
  game_object_c::Initialize(_params);
  // False means a scale of zero or less: the model is loaded but not shown, and the times stay as
  // they were.
  if (SetUpShot(*this, _params, "rocket_c", model, power, radius)) {
    last_step_time = 0.0f;
    last_test_time = 0.0f;
    if (level_services_c* services = GetLevelServices())
      last_update_time = services->GetLevelTime();
  }
}

void rocket_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  // The shared effect keywords are tried first; what they don't claim is matched against the
  // rocket's own.
  if (effects.ReadParameter(_reader, _keyword))
    return;
  if (_keyword == "no_terrain_explosion_anim") {
    terrain_explosion_anim = false;
  } else if (_keyword == "no_terrain_explosion_sound") {
    terrain_explosion_sound_on = false;
  } else if (_keyword == "traditional") {
    traditional = _reader.GetInt(1u) != 0;
  } else if (_keyword == "deviation_factor") {
    // The clamp keeps the weight 1 - deviation_factor, used in GetLaunchDirection, between 0 and
    // 1.
    deviation_factor = std::clamp(_reader.GetFloat(1u), 0.0f, 1.0f);
  } else if (_keyword == "deviation_dist") {
    deviation_dist = _reader.GetFloat(1u);
  }
}

effect_c* rocket_c::Launch(const rocket_launch_t& _launch)
{
  if (steering != nullptr || _launch.shooter == nullptr || _launch.characteristics == nullptr)
    return nullptr;
  UpdateLight();
  SetCharacteristics(*_launch.characteristics);
  // A rocket from the pool starts without the turn of its last flight.
  tracker->smoothed_acceleration = vector3_c();
  target = _launch.target;

  steering = new arbitrator_c;
  auto* pursuit = new pursuit_behavior_c(_launch.max_prediction_time,
                                         new seek_behavior_tmpl_c<still_target_predictor_c>);
  pursuit->SetTarget(target);
  steering->SetBehavior(0, pursuit, 1.0f);
  SetBehavior(steering);

  // Needs the position set by Initialize, because the launch direction depends on where the rocket
  // hangs relative to its shooter and target.
  ResetDirection(GetLaunchDirection(_launch));
  SetSpeedAlongForward(_launch.shooter->GetSpeed());
  SetPosition(position);

  // The first swept ray starts from here; a position left from an earlier flight would stretch it
  // across the level.
  last_test_position = position;
  last_test_time = 0.0f;
  expiry_time = _launch.expiry_time;
  active = true;
  shooter = _launch.shooter;
  shooter_class = shooter->GetClassId();

  level_services_c* services = GetLevelServices();
  // The rocket is already active at this point, so null here does not mean a refused launch. The
  // launcher tells the two apart with IsActive().
  if (services == nullptr)
    return nullptr;
  effect_c* effect = services->PlayEffect(effects.shoot_effect, position, shooter->GetVelocity());
  services->PlaySound(effects.shoot_sound, position, shooter->GetVelocity());
  return effect;
}

vector3_c rocket_c::GetLaunchDirection(const rocket_launch_t& _launch) const
{
  // With the default distance of 100, a target 80 away is fired at directly, while one 150 away
  // gets the sideways start.
  if (_launch.target == nullptr || _launch.shooter == nullptr || traditional ||
      (_launch.target->GetPosition() - position).Length() <= deviation_dist)
    return _launch.direction;

  matrix33_c rotation;
  rotation.SetRotation(_launch.shooter->GetOrientation());
  matrix33_c to_local;
  // The transpose of a rotation is its inverse, so this turns world offsets into the shooter's own
  // axes, where the sign of x tells the side.
  to_local.SetTransposed(rotation);
  vector3_c offset;
  offset.SetProduct(position - _launch.shooter->GetPosition(), to_local);

  // A rocket hanging on one side of its shooter leaves to the other; one on
  // the centre line to a random side, and less far.
  float side;
  if (std::fabs(offset.x) < centre_line_width)
    side = RandomInt(0, 1) == 0 ? -0.25f : 0.25f;
  else
    side = offset.x < 0.0f ? 1.0f : -1.0f;
  // Against a forward part of 1, the sideways part is 0.35 to 1 off the centre line, but only
  // 0.0875 to 0.25 on it.
  const float out = RandomFloat(0.35f, 1.0f);
  const float up = RandomFloat(0.2f, 0.75f);

  vector3_c deviation;
  deviation.SetProduct(GetNormalized(vector3_c(side * out, up, 1.0f)), rotation);
  // The default factor of 0.85 adds 0.15 of the given direction to the unit deviation; a factor of
  // 1 adds none. The sum is no longer of unit length, hence the normalising below.
  deviation += _launch.direction * (1.0f - deviation_factor);
  return GetNormalized(deviation);
}

void rocket_c::Update(float _time)
{
  // Zero marks a flight without a test so far. Dating the last test one interval back makes the
  // first one due now.
  if (last_test_time == 0.0f)
    last_test_time = _time - hit_test_interval;
  last_update_time = _time;
  if (!active)
    return;
  if (_time >= expiry_time) {
    Explode(effects.explosion, effects.explosion_sound, position, velocity);
    return;
  }

  unit_c::Update(_time);
  model->position = position;
  model->rotation = orientation;

  if (_time >= last_test_time + hit_test_interval) {
    radius = GetBoundingRadius();
    TestObjects();
    TestGround();
    last_test_time = _time;
    last_test_position = position;
  }
  if (!IsRemoved() && effects.fly_sound) {
    effects.fly_sound->SetPosition(position);
    effects.fly_sound->SetVelocity(velocity);
    effects.fly_sound->Update(0.0f);
  }
}

bool rocket_c::GetSweptRay(vector3_c& _origin, vector3_c& _direction, float& _length) const
{
  const vector3_c stretch = position - last_test_position;
  const float distance = stretch.Length();
  // Guards the division below: a rocket that has not moved has no direction to sweep along.
  if (distance < FLT_EPSILON)
    return false;
  _direction = stretch / distance;
  // For a move of 10 and a radius of 2, the ray starts 2 behind the old position and is 14 long,
  // ending 2 beyond the new one.
  _origin = last_test_position - _direction * radius;
  _length = distance + 2.0f * radius;
  return true;
}

void rocket_c::TestObjects()
{
  collision_ray_t ray;
  if (!GetSweptRay(ray.origin, ray.direction, ray.max_distance))
    return;
  collision_hit_t hit;
  // The whole stretch since the last test is searched, not only the end:
  // a fast rocket moves farther between two tests than its own size.
  game_object_c* object = FindShotHit(last_test_position, position, 2.0f * radius, ray, shooter, *this, hit);
  if (object == nullptr)
    return;
  // The object struck takes the full power here. The blast in Explode is a separate hit, which
  // reaches it too if its position lies within the blast radius.
  object->Hit(hit.point, power, shooter);
  CountShotEvent("hit", shooter_class, GetClassId());
  Explode(effects.explosion, effects.explosion_sound, hit.point, object->GetVelocity());
}

void rocket_c::TestGround()
{
  level_services_c* services = GetLevelServices();
  // TestObjects runs first and may already have exploded the rocket; this keeps it from exploding
  // twice.
  if (IsRemoved() || services == nullptr)
    return;
  ray_t ray;
  float length = 0.0f;
  if (!GetSweptRay(ray.origin, ray.direction, length))
    return;
  intersection_t hit;
  vector3_c point;
  if (services->FindNearestIntersection(hit, ray, length, true) != 0) {
    point = ray.origin + ray.direction * hit.distance;
  } else {
    // A rocket that went under a thin surface between two tests is caught
    // by the surface above it.
    ray_t down;
    down.origin = vector3_c(position.x, vertical_ray_height, position.z);
    down.direction = vector3_c(0.0f, -1.0f, 0.0f);
    if (services->FindNearestIntersection(hit, down, vertical_ray_range, true) == 0)
      return;
    point = down.origin + down.direction * hit.distance;
    // Only a rocket below the surface goes on: at height 7995 under a surface at 8000 the
    // difference is -5, and it explodes at 8000.
    if (position.y - point.y >= 0.0f)
      return;
  }
  Explode(effects.GetTerrainAnimation(terrain_explosion_anim), effects.GetTerrainSound(terrain_explosion_sound_on),
          point, vector3_c());
}

void rocket_c::Explode(const anim_params_c& _animation, const sound_params_with_file_c& _sound,
                       const vector3_c& _point, const vector3_c& _velocity)
{
  // The damage comes before Remove, as DamageArea stops once the shot is removed. It spreads from
  // the rocket's position, while the effect and sound play at the contact point.
  DamageArea(position, blast_radius, power, shooter, *this);
  PlayShotImpact(_animation, _sound, _point, _velocity);
  Remove();
}

void rocket_c::Deactivate()
{
  active = false;
  if (model != nullptr)
    model->SetVisibility(false, false);
  DeleteSteering();
  if (effects.fly_sound)
    effects.fly_sound->Stop();
  SwitchOffLight();
}

void rocket_c::Preload(int _count)
{
  effects.Preload(_count);
}

void rocket_c::DeleteSteering()
{
  if (steering == nullptr)
    return;
  // The unit must let go of the steering before it is deleted, or it would keep a dangling
  // pointer.
  SetBehavior(nullptr);
  delete steering;
  steering = nullptr;
}
