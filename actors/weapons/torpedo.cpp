/*
 * Runs a torpedo from launch to explosion. Initialize loads the model and sets the clock, Launch
 * resets the state of one run, and Update then moves the model and, at intervals, tests the
 * stretch covered since the last test. Objects are tested before surfaces, and both tests share
 * the ray built by GetTestRay. A run ends through Explode, which also removes the torpedo, while a
 * water hit only switches it to its underwater motion.
 */
#include "actors/weapons/torpedo.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/script_loader.h"
#include "foundation/usage_record.h"
#include "scene/null_object.h"
#include "scene/ray.h"
#include "world/collision_model.h"
#include "world/effect.h"
#include "world/game_math.h"
#include "world/level_services.h"
#include "world/sound_emitter.h"

torpedo_c::torpedo_c() = default;

torpedo_c::~torpedo_c()
{
  ReleaseShotModel(model);
}

void torpedo_c::Initialize(const creation_params_t& _params)
{
  game_object_c::Initialize(_params);
  if (SetUpShot(*this, _params, "torpedo_c", model, power, radius)) {
    // The clock starts at the level time so that the first step does not count the time since the
    // torpedo's previous use.
    last_test_time = 0.0f;
    if (level_services_c* services = GetLevelServices())
      last_update_time = services->GetLevelTime();
  }
}

void torpedo_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  // The effect blocks get the first look at a key, then the table of speeds. A key that neither
  // knows changes nothing here.
  if (effects.ReadParameter(_reader, _keyword))
    return;
  struct speed_key_t {
    const char* keyword;
    float* value;
  };
  for (const speed_key_t& key : {speed_key_t{"start_speed", &start_speed}, speed_key_t{"min_speed", &min_speed},
                                 speed_key_t{"slow_down", &slow_down}, speed_key_t{"fall_speed", &fall_speed},
                                 speed_key_t{"roll_speed", &roll_speed}}) {
    if (_keyword == key.keyword) {
      *key.value = _reader.GetFloat(1u);
      return;
    }
  }
}

effect_c* torpedo_c::Launch(const torpedo_launch_t& _launch)
{
  // A refused launch leaves the active flag as it was, which is how the launcher tells it from a
  // launch that merely started no effect.
  if (_launch.shooter == nullptr)
    return nullptr;
  UpdateLight();
  last_test_position = position;
  // Zero tells Update that this run has had no test yet. Each field of the run is set again here
  // because the object may have served an earlier one.
  last_test_time = 0.0f;
  expiry_time = _launch.expiry_time;
  active = true;
  roll_angle = 0.0f;
  shooter = _launch.shooter;
  model->rotation = euler_c(_launch.direction);
  torpedo_speed = start_speed;
  in_water = false;

  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return nullptr;
  effect_c* effect = services->PlayEffect(effects.shoot_effect, position, shooter->GetVelocity());
  services->PlaySound(effects.shoot_sound, position, shooter->GetVelocity());
  usage_record_c::Count("torpedo", "launched");
  return effect;
}

void torpedo_c::Update(float _time)
{
  // Backdating by one interval makes the first test due about now, over the stretch moved since
  // the launch point.
  if (last_test_time == 0.0f)
    last_test_time = _time - hit_test_interval;
  // A stall of 0.5 seconds moves the torpedo by only 0.2. The clock below still takes the full
  // time, so the rest is dropped and not caught up later.
  const float dt = std::min(_time - last_update_time, max_step);
  last_update_time = _time;
  if (!active)
    return;
  // Expiry comes before the move and the tests, so a torpedo at the end of its life explodes where
  // it is and strikes nothing more.
  if (_time >= expiry_time) {
    Explode(effects.explosion, effects.explosion_sound, model->position, velocity);
    usage_record_c::Count("torpedo", "expired");
    return;
  }

  Move(dt);
  if (last_test_time + hit_test_interval <= _time) {
    radius = GetBoundingRadius();
    TestObjects();
    TestSurfaces();
    // The next stretch starts exactly where this one ended, so the tests leave no gap in the path
    // between them.
    last_test_time = _time;
    last_test_position = model->position;
  }
  // The tests above may have exploded and removed the torpedo, in which case its fly sound must
  // not be moved on.
  if (!IsRemoved() && effects.fly_sound) {
    effects.fly_sound->SetPosition(model->position);
    effects.fly_sound->SetVelocity(vector3_c());
    effects.fly_sound->Update(0.0f);
  }
}

void torpedo_c::Move(float _dt)
{
  euler_c& rotation = model->rotation;
  // In the air the pitch shrinks by the step's share, to 0.9 of itself for a step of 0.1 seconds.
  // In water it drops to level at once.
  if (rotation.pitch != 0.0f)
    rotation.pitch = in_water ? 0.0f : rotation.pitch * (1.0f - _dt);

  vector3_c direction(0.0f, 0.0f, 1.0f);
  direction.Rotate(rotation);
  direction.Normalize();
  // The fall is added to the run along the nose and not to torpedo_speed, so the decay below works
  // on the forward speed alone.
  vector3_c run = direction * torpedo_speed;
  if (!in_water)
    run.y -= fall_speed;
  model->position += run * _dt;

  // Below the minimum for one update at most.
  if (torpedo_speed > min_speed)
    torpedo_speed -= _dt * slow_down;
  else if (torpedo_speed < min_speed)
    torpedo_speed = min_speed;

  rotation.bank = roll_angle;
  roll_angle += _dt * roll_speed;
}

bool torpedo_c::GetTestRay(vector3_c& _origin, vector3_c& _direction) const
{
  const vector3_c stretch = model->position - last_test_position;
  const float distance = stretch.Length();
  // With no movement there is no direction to take, and the division below would be by zero or
  // nearly so.
  if (distance < FLT_EPSILON)
    return false;
  _origin = last_test_position;
  _direction = stretch / distance;
  return true;
}

void torpedo_c::TestObjects()
{
  collision_ray_t ray;
  if (!GetTestRay(ray.origin, ray.direction))
    return;
  // The reach counts from the last test point, not from the model. After a stretch of 7 units, the
  // ray still looks 23 units ahead of the torpedo.
  ray.max_distance = test_reach;
  collision_hit_t hit;
  // The stretch since the last test is searched, not only its end.
  game_object_c* object =
      FindShotHit(last_test_position, model->position, 2.0f * radius, ray, shooter, *this, hit);
  if (object == nullptr)
    return;
  object->Hit(hit.point, power, shooter);
  Explode(effects.explosion, effects.explosion_sound, hit.point, object->GetVelocity());
  usage_record_c::Count("torpedo", "hit");
}

void torpedo_c::TestSurfaces()
{
  level_services_c* services = GetLevelServices();
  // TestObjects runs first and may have removed the torpedo, and going on could explode it a
  // second time.
  if (IsRemoved() || services == nullptr)
    return;
  ray_t ray;
  if (!GetTestRay(ray.origin, ray.direction))
    return;
  intersection_t hit;
  // Water is asked for only until the splash. Otherwise the surface could be met again and the
  // splash replayed.
  const int kind = services->FindNearestIntersection(hit, ray, test_reach, !in_water);
  const vector3_c point = ray.origin + ray.direction * hit.distance;
  if (kind == 1) {
    Explode(effects.terrain_explosion, effects.terrain_explosion_sound, point, vector3_c());
    usage_record_c::Count("torpedo", "hit ground");
  } else if (kind == 2) {
    // The torpedo survives the splash and runs on under the surface.
    PlayShotImpact(effects.water_explosion, effects.water_explosion_sound, point, vector3_c());
    in_water = true;
  }
}

void torpedo_c::Explode(const anim_params_c& _animation, const sound_params_with_file_c& _sound,
                        const vector3_c& _point, const vector3_c& _velocity)
{
  PlayShotImpact(_animation, _sound, _point, _velocity);
  Remove();
}

void torpedo_c::Deactivate()
{
  // Update stops at this flag, so a deactivated torpedo neither moves nor tests. The model is only
  // hidden, ready for the next Launch.
  active = false;
  if (model != nullptr)
    model->SetVisibility(false, false);
  if (effects.fly_sound)
    effects.fly_sound->Stop();
  SwitchOffLight();
}

void torpedo_c::Preload(int _count)
{
  effects.Preload(_count);
}
