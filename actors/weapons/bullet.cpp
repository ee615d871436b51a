/*
 * Carries a shot from its making to its end. Initialize sets place, direction, speed, life and
 * power, Launch then records the owner and the starting point, and Update moves the shot until it
 * strikes something or its life runs out. Launch has to follow Initialize, which clears the owner
 * and sets the position that Launch copies. Hits and the expiry of explosive shots end in Explode,
 * which deals the area damage, plays the effects and removes the bullet. FireBullet runs the
 * making and the launch in the right order for a weapon.
 */
#include "actors/weapons/bullet.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "foundation/script_loader.h"
#include "scene/light.h"
#include "scene/null_object.h"
#include "scene/ray.h"
#include "world/effect.h"
#include "world/engine_services.h"
#include "world/collision_model.h"
#include "world/game_math.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/parameter_registry.h"
#include "world/sound_emitter.h"

namespace {

// Keys that Initialize reads from the parameter set. Only mxsp and acc are tested for presence and
// may be left out; the blank in "acc " belongs to the key.
constexpr class_id_t param_id_scal = MakeClassId("scal");
constexpr class_id_t param_id_spee = MakeClassId("spee");
constexpr class_id_t param_id_mxsp = MakeClassId("mxsp");
constexpr class_id_t param_id_acc = MakeClassId("acc ");
constexpr class_id_t param_id_life = MakeClassId("life");
constexpr class_id_t param_id_powr = MakeClassId("powr");

constexpr float gravity = 9.81f;
// Margin of the octree box around a tested stretch.
constexpr float query_margin = 2.0f;
// The ray test reaches a little beyond the stretch.
constexpr float ray_reach = 1.1f;

} // namespace

bullet_c::bullet_c() = default;

bullet_c::~bullet_c()
{
  // The light is taken out of the level before it is deleted; without level services it is just
  // deleted.
  ReleaseShotModel(model);
  if (light != nullptr) {
    if (level_services_c* services = GetLevelServices())
      services->RemoveLight(light);
    delete light;
    light = nullptr;
  }
}

void bullet_c::Initialize(const creation_params_t& _params)
{
  const param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
  if (model == nullptr) {
    model = LoadShotModel(set, "bullet_c");
    const string_c path(set.GetString(param_id_scr));
    ReadParameters(path.GetData());
  }
  // Has to be reset before SetDirection below, which builds the model's rotation from it;
  // otherwise a reused bullet would start with the roll of its last flight.
  bank_angle = 0.0f;
  SetPosition(_params.position);
  model->rotation = _params.orientation;
  model->scale = set.GetVector(param_id_scal) * std::fabs(_params.scale);
  SetDirection(vector3_c(_params.orientation));
  speed = set.GetFloat(param_id_spee);
  // Without a maximum the launch speed is the cap, so a positive acceleration then has no effect:
  // at speed 300 and acceleration 5, Move takes min(305, 300) = 300.
  max_speed = set.Has(param_id_mxsp, param_float) ? set.GetFloat(param_id_mxsp) : speed;
  acceleration = set.Has(param_id_acc, param_float) ? set.GetFloat(param_id_acc) : 0.0f;
  life = set.GetFloat(param_id_life);
  power = set.GetFloat(param_id_powr);
  // Zero makes the next Update start the clocks of a new flight.
  last_update_time = 0.0f;
  owner = nullptr;
  // A bullet made with a scale of 0 or below is the same shot, unseen.
  if (_params.scale > 0.0f)
    model->SetVisibility(true, false);
  else
    model->SetVisibility(false, false);
}

void bullet_c::ReadParameters(const char* _path)
{
  script_loader_c reader(_path);
  while (reader.GetNextCommand() != nullptr)
    reader.RunCommand([&] { ReadParameter(reader, string_c(reader.GetCommand())); });
}

void bullet_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  // The effects get each keyword first, and what they accept never reaches the chain below. A
  // keyword that neither knows is ignored.
  if (effects.ReadParameter(_reader, _keyword))
    return;
  if (_keyword == "no_terrain_explosion_anim") {
    SetFlag(flag_terrain_explosion_anim, false);
  } else if (_keyword == "no_terrain_explosion_sound") {
    SetFlag(flag_terrain_explosion_sound, false);
  } else if (_keyword == "is_explosive") {
    SetFlag(flag_explosive, true);
  } else if (_keyword == "obeys_gravity_law") {
    SetFlag(flag_gravity, _reader.GetInt(1u) != 0);
  } else if (_keyword == "explosion_range") {
    explosion_range = _reader.GetFloat(1u);
  } else if (_keyword == "bank_speed") {
    bank_speed = _reader.GetFloat(1u);
  } else if (_keyword == "has_light") {
    SetFlag(flag_light, _reader.GetInt(1u) != 0);
  } else if (_keyword == "light_falloff_nominal_distance") {
    light_falloff_nominal_distance = _reader.GetFloat(1u);
  } else if (_keyword == "light_color") {
    light_color = _reader.GetColor(1u);
  } else if (_keyword == "light_affects_diffuse") {
    SetFlag(flag_light_diffuse, _reader.GetInt(1u) != 0);
  } else if (_keyword == "light_affects_specular") {
    SetFlag(flag_light_specular, _reader.GetInt(1u) != 0);
  } else if (_keyword == "light_intensity") {
    light_intensity = _reader.GetFloat(1u);
  }
}

void bullet_c::SetFlag(unsigned _flag, bool _on)
{
  flags = _on ? (flags | _flag) : (flags & ~_flag);
}

void bullet_c::SetPosition(const vector3_c& _position)
{
  projectile_c::SetPosition(_position);
  if (model != nullptr)
    model->position = _position;
}

void bullet_c::SetDirection(const vector3_c& _direction)
{
  // The base class goes first because the rotation is built from the stored direction, not from
  // the argument.
  projectile_c::SetDirection(_direction);
  if (model != nullptr)
    model->rotation = euler_c(direction, bank_angle);
}

effect_c* bullet_c::Launch(const launch_t& _launch)
{
  owner = _launch.owner;
  // Class 0 stands for a shot without an owner.
  owner_class = owner != nullptr ? owner->GetClassId() : 0;
  launch_position = position;
  level_services_c* services = GetLevelServices();
  if ((flags & flag_light) != 0 && services != nullptr) {
    // The light is made at the first launch that needs it and reused afterwards. Deactivate clears
    // its two affect flags, so they are set again below on each launch.
    if (light == nullptr) {
      light = services->CreateLight("blight");
      if (light != nullptr) {
        light->SetType(light_point);
        light->SetColor(light_color);
        light->ClearFlags(light_produce_shadows);
        light->SetFalloffDistance(light_falloff_nominal_distance);
        light->SetFalloff(true, true);
        light->SetIntensity(light_intensity);
      }
    }
    if (light != nullptr) {
      light->position = position;
      light->SetFlag(light_affect_diffuse, (flags & flag_light_diffuse) != 0);
      light->SetFlag(light_affect_specular, (flags & flag_light_specular) != 0);
    }
  }
  // Without level services the flight is still set up; only the effect and the sound are left out.
  if (services == nullptr)
    return nullptr;
  effect_c* effect = services->PlayEffect(effects.shoot_effect, position, GetVelocity());
  if (effect != nullptr)
    effect->SetOrientation(_launch.rotation);
  services->PlaySound(effects.shoot_sound, position, GetVelocity());
  return effect;
}

void bullet_c::Update(float _time)
{
  // The first update moves the bullet by a zero step and dates the last test one interval back, so
  // that a test falls due without a wait. With a life of 2, a first update at 10 sets the expiry
  // to 12; an update at exactly 12 still flies.
  if (last_update_time == 0.0f) {
    last_update_time = _time;
    last_test_time = _time - hit_test_interval;
    expiry_time = _time + life;
  }
  // A long frame is cut for the movement but not for the life: after a gap of 0.5 the bullet
  // advances by 0.2, while the expiry time stays as it was.
  const float dt = std::min(_time - last_update_time, max_step);
  last_update_time = _time;
  if (expiry_time >= _time) {
    Move(_time, dt);
    // Move may have ended the flight, and a removed bullet's fly sound must not be updated again.
    if (!IsRemoved() && effects.fly_sound) {
      effects.fly_sound->SetPosition(position);
      effects.fly_sound->SetVelocity(GetVelocity());
      effects.fly_sound->Update(_time);
    }
  } else if ((flags & flag_explosive) != 0) {
    Explode(effects.explosion, effects.explosion_sound, position, GetVelocity());
  } else {
    Remove();
  }
}

void bullet_c::Move(float _time, float _dt)
{
  vector3_c velocity = GetVelocity();
  if ((flags & flag_gravity) != 0)
    velocity += vector3_c(0.0f, -gravity, 0.0f) * _dt;
  // The acceleration is a step per update, whatever the frame time.
  const float new_speed = std::min(velocity.Length() + acceleration, max_speed);
  // Gravity bends the heading here, while the length of the step comes from the capped speed. With
  // speed 100, acceleration 2, maximum 103 and no gravity, successive updates give 102, 103, 103.
  const vector3_c heading = GetNormalized(velocity);
  SetDirection(heading);
  const vector3_c next = position + heading * new_speed * _dt;
  speed = new_speed;
  SetPosition(next);
  // Raised after SetDirection, so the model shows the new roll from the next update on.
  bank_angle += _dt * bank_speed;
  if (light != nullptr && (flags & flag_light) != 0)
    light->position = next;

  // A shot under gravity is tested from 10 above its new place straight down to it. If it has sunk
  // to height -2 through ground at 0, the ray starts at 8 and meets the ground at distance 8.
  if (last_test_time + hit_test_interval <= _time) {
    // A straight shot tests its whole path since the launch, so that fast
    // bullets cannot pass through thin objects between two tests.
    const vector3_c start =
        (flags & flag_gravity) != 0 ? next + vector3_c(0.0f, 10.0f, 0.0f) : launch_position;
    // Objects come first: a hit there removes the bullet, and TestGround then returns at its
    // IsRemoved check, so the shot explodes only once.
    TestObjects(start, next);
    TestGround(start, next);
    last_test_time = _time;
  }
}

void bullet_c::TestObjects(const vector3_c& _start, const vector3_c& _end)
{
  // Without a stretch there is no direction to normalize, as on the first update of a straight
  // shot.
  if (IsNearlyEqual(_start, _end, FLT_EPSILON))
    return;
  const vector3_c stretch = _end - _start;
  collision_ray_t ray;
  ray.origin = _start;
  ray.direction = GetNormalized(stretch);
  // A stretch of 50 gives a ray of 55, so an object just ahead of the bullet already counts.
  ray.max_distance = ray_reach * stretch.Length();
  collision_hit_t hit;
  game_object_c* object = FindShotHit(_start, _end, query_margin, ray, owner, *this, hit);
  if (object == nullptr)
    return;
  // The struck object takes the power here, apart from the area damage that Explode deals when the
  // range is above 0.
  object->Hit(hit.point, power, owner);
  CountShotEvent("hit", owner_class, GetClassId());
  Explode(effects.explosion, effects.explosion_sound, hit.point, object->GetVelocity());
}

void bullet_c::TestGround(const vector3_c& _start, const vector3_c& _end)
{
  // A bullet that has not moved since its launch has no stretch to test.
  if (IsRemoved() || IsNearlyEqual(_start, _end, FLT_EPSILON))
    return;
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return;
  const vector3_c stretch = _end - _start;
  ray_t ray;
  ray.origin = _start;
  ray.direction = GetNormalized(stretch);
  intersection_t hit;
  const int kind = services->FindNearestIntersection(hit, ray, stretch.Length(), true);
  // Kind 0 means nothing was met, 1 picks the terrain effects and 2 the water effects; with
  // another value the bullet flies on. Both explosions get a zero velocity, whereas one on an
  // object gets that object's velocity.
  if (kind == 0)
    return;
  const vector3_c point = _start + ray.direction * hit.distance;
  if (kind == 1) {
    Explode(effects.GetTerrainAnimation((flags & flag_terrain_explosion_anim) != 0),
            effects.GetTerrainSound((flags & flag_terrain_explosion_sound) != 0), point, vector3_c());
  } else if (kind == 2) {
    Explode(effects.water_explosion, effects.water_explosion_sound, point, vector3_c());
  }
}

void bullet_c::Explode(const anim_params_c& _animation, const sound_params_with_file_c& _sound,
                       const vector3_c& _point, const vector3_c& _velocity)
{
  // The damage is centred on the bullet's own position, while the effects play at the given point.
  // A range of 0 means no area damage.
  if (explosion_range > 0.0f)
    DamageArea(position, explosion_range, power, owner, *this);
  PlayShotImpact(_animation, _sound, _point, _velocity);
  Remove();
}

void bullet_c::Deactivate()
{
  // Nothing is released here, so the object can be used again: Initialize sets the model's
  // visibility anew and Launch the light's flags.
  if (effects.fly_sound)
    effects.fly_sound->Stop();
  if (light != nullptr)
    light->ClearFlags(light_affect_diffuse | light_affect_specular);
  if (model != nullptr)
    model->SetVisibility(false, false);
}

void bullet_c::Preload(int _count)
{
  effects.Preload(_count);
}

effect_c* FireBullet(class_id_t _class, class_id_t _param, const vector3_c& _muzzle, const vector3_c& _direction,
                     game_object_c* _owner)
{
  level_services_c* services = GetLevelServices();
  gom_c* gom = services != nullptr ? services->GetGameObjectManager() : nullptr;
  if (gom == nullptr)
    return nullptr;
  object_desc_t desc;
  desc.class_id = _class;
  desc.param_id = _param;
  desc.position = _muzzle;
  desc.orientation = euler_c(_direction);
  // Above 0, because Initialize hides the model of a bullet with a scale of 0 or below.
  desc.scale = 1.0f;
  const int id = gom->AddGameObject(desc, 0);
  auto* bullet = dynamic_cast<bullet_c*>(gom->GetGameObject(id));
  // Null when the id yields no object or one that is not a bullet_c; nothing is launched or
  // counted then.
  if (bullet == nullptr)
    return nullptr;
  launch_t launch;
  launch.owner = _owner;
  launch.rotation = desc.orientation;
  effect_c* effect = bullet->Launch(launch);
  CountShotEvent("shot", _owner != nullptr ? _owner->GetClassId() : 0, _class);
  // Null here does not mean that no shot was made: the bullet may be flying without a shoot
  // effect.
  return effect;
}
