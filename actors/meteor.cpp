/*
 * Runs a drifting rock that can be pushed, spun and blown up. Initialize loads the type once and
 * sets the meteor at rest with a static body. LoseControl frees the body, after which Update moves
 * and spins the meteor, then damps its drift until it rests and is static again. Update also fades
 * the model, registers the body by camera distance and removes a meteor that has been idle too
 * long; Hit removes a destroyed one.
 */
#include "actors/meteor.h"

#include "foundation/script_loader.h"
#include "scene/geom_object.h"
#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/engine_services.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/octree.h"
#include "world/parameter_registry.h"

namespace {

constexpr float near_margin = 100.0f;
// The fade does not start before a tenth of its range.
constexpr float min_fade = 0.1f;
// Share of the velocity lost per unit of time while drifting.
constexpr float drift_damping = 0.5f;
const class_id_t mass_param = MakeClassId("mass");
const class_id_t dissolve_start_param = MakeClassId("dsst");
const class_id_t dissolve_end_param = MakeClassId("dsed");

} // namespace

meteor_c::meteor_c()
{
  mass = default_mass;
  target_number = GetTargetCounter()++;
}

meteor_c::~meteor_c()
{
  ReleaseActorModel(model);
}

null_object_c* meteor_c::GetModel()
{
  return model;
}

void meteor_c::Initialize(const creation_params_t& _params)
{
  game_object_c::Initialize(_params);
  if (model == nullptr)
    LoadType(_params);
  // Cleared before SetPosition, which copies the member into previous_position; otherwise a reused
  // meteor would remember the place of its former use.
  position = vector3_c();
  orientation = euler_c();
  SetPosition(_params.position);
  SetOrientation(_params.orientation);
  level_services_c* services = GetLevelServices();
  // Without a positive scale the meteor is loaded and placed, but neither shown nor put in the
  // octree.
  if (_params.scale > 0.0f) {
    if (model != nullptr)
      model->SetVisibility(true, true);
    if (octree_c* octree = GetLevelOctree())
      octree->AddGameObject(this, nullptr);
  }
  SetVelocity(vector3_c());
  heading_rate = pitch_rate = 0.0f;
  SetBodyStatic(true);
  const float now = services != nullptr ? services->GetLevelTime() : 0.0f;
  sighting.Reset(now);
  // Keeps the first dt in Update from covering the time before this placement.
  last_update_time = now;
}

void meteor_c::LoadType(const creation_params_t& _params)
{
  const param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
  near_distance = set.GetFloat(param_id_dist) + near_margin;
  dissolve_start = set.GetFloat(dissolve_start_param);
  dissolve_end = set.GetFloat(dissolve_end_param);
  // The registry keeps no defaults: without a 'mass' the meteor keeps the
  // mass it was made with.
  if (set.Has(mass_param, param_float))
    mass = set.GetFloat(mass_param);
  if (engine_services_c* engine = GetEngineServices())
    model = engine->LoadGeomObject(set.GetString(param_id_geom), true);
  SetBoundingBoxFromModel(model);
  if (level_services_c* services = GetLevelServices(); services != nullptr && model != nullptr)
    services->AddObject(model);
  LoadParameters(_params);
}

void meteor_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "collision_model") {
    engine_services_c* engine = GetEngineServices();
    // The first body stays; a further 'collision_model' line is ignored.
    if (GetCollisionBody() != nullptr || engine == nullptr)
      return;
    null_object_c* master = nullptr;
    null_object_c* copy = engine->LoadObject(_reader.GetParameter(1u), true, &master);
    if (auto* geometry = dynamic_cast<geom_object_c*>(copy)) {
      // Keyed by the cache's master, which outlives every body of the level.
      CreateCollisionBody(geometry, master);
      SetBodyStatic(true);
    }
    // The copy is needed only to build the body, and it is released even when it is no geometry
    // object.
    engine->ReleaseObject(copy);
  } else {
    ReadExplosionParameter(_reader, _keyword, explosion_anim, explosion_sound);
  }
}

void meteor_c::SetBodyStatic(bool _static)
{
  if (collision_body_c* body = GetCollisionBody())
    body->is_static = _static;
}

// Update applies these rates only while the meteor is out of control.
void meteor_c::SetCollisionSpin(float _heading_rate, float _pitch_rate)
{
  heading_rate = _heading_rate;
  pitch_rate = _pitch_rate;
}

void meteor_c::SetPosition(const vector3_c& _position)
{
  previous_position = position;
  game_object_c::SetPosition(_position);
  if (model != nullptr)
    model->position = _position;
}

void meteor_c::SetOrientation(const euler_c& _orientation)
{
  game_object_c::SetOrientation(_orientation);
  if (model != nullptr)
    model->rotation = _orientation;
}

// Swaps the present and the previous place: from B with A remembered it goes to A and remembers B,
// so a second call in a row returns to B.
void meteor_c::RestorePosition()
{
  // SetPosition overwrites the member before it reads its argument.
  const vector3_c restored = previous_position;
  SetPosition(restored);
}

// The body stays movable after control returns; Update makes it static once the drift has died
// down.
void meteor_c::LoseControl(float _duration)
{
  game_object_c::LoseControl(_duration);
  SetBodyStatic(false);
}

void meteor_c::RegainControl()
{
  game_object_c::RegainControl();
}

void meteor_c::Update(float _time)
{
  const vector3_c at = model != nullptr ? model->position : position;
  const float distance = GetCameraDistance(at);
  sighting.Record(_time, model, distance, near_distance);
  if (sighting.IsIdle(_time, idle_delay)) {
    Remove();
    return;
  }
  if (model != nullptr) {
    float fade = GetFadeShare(distance, dissolve_start, dissolve_end);
    // A share of 0.05 becomes 0, 0.5 stays, 1.2 becomes 1.
    model->dissolve = fade < min_fade ? 0.0f : (fade > 1.0f ? 1.0f : fade);
  }
  if (collision_body_c* body = GetCollisionBody()) {
    const bool registered = body->GetContext() != nullptr;
    level_services_c* services = GetLevelServices();
    collision_manager_c* collisions = services != nullptr ? services->GetCollisionManager() : nullptr;
    // Between the two distances the registration stays as it is, which avoids repeated changes
    // around a single border.
    if (distance < collision_near && !registered && collisions != nullptr)
      collisions->AddBody(body);
    else if (distance > collision_far && registered)
      body->Unregister();
  }

  const float dt = _time - last_update_time;
  last_update_time = _time;
  UpdateControlLoss(_time);
  if (IsOutOfControl()) {
    SetPosition(position + velocity * dt);
    // The spin fades as the loss of control runs out: at a progress of 0.25, 75 percent of the
    // rates is left.
    const float turn = (1.0f - GetControlLossProgress(_time)) * dt;
    euler_c angles = orientation;
    angles.heading += turn * heading_rate;
    angles.pitch += turn * pitch_rate;
    angles.bank -= turn * heading_rate;
    SetOrientation(angles);
  } else if (velocity.LengthSquared() > rest_speed_squared) {
    SetPosition(position + velocity * dt);
    // A speed of 10 with dt 0.1 loses 10 * 0.05 and becomes 9.5. Damping alone would only approach
    // zero, so at the rest speed the velocity is set to zero.
    const vector3_c slowed = velocity - velocity * (drift_damping * dt);
    if (slowed.LengthSquared() <= rest_speed_squared) {
      SetBodyStatic(true);
      SetVelocity(vector3_c());
    } else {
      SetVelocity(slowed);
    }
  }
}

// A result below 1 from Damage leaves the meteor in place; otherwise it explodes and is removed.
void meteor_c::Hit(const vector3_c&, float _damage, game_object_c*)
{
  if (Damage(_damage) < 1.0f)
    return;
  level_services_c* services = GetLevelServices();
  if (services != nullptr) {
    if (explosion_sound.file.GetLength() != 0)
      services->PlaySound(explosion_sound, position, velocity);
    if (explosion_anim.file.GetLength() != 0)
      services->PlayEffect(explosion_anim, position, velocity);
    // A destroyed meteor's generated entry is disabled, unlike after the idle removal in Update.
    // An index of 0 means there is no entry, and Deactivate resets it to 0, so this comes before
    // Remove.
    if (gom_c* gom = services->GetGameObjectManager(); gom != nullptr && GetGeneratedIndex() != 0)
      gom->DisableGeneratedObject(GetGeneratedIndex());
  }
  Remove();
}

// Undoes what placement and Update set up, but keeps the model and the body for the next
// Initialize.
void meteor_c::Deactivate()
{
  if (model != nullptr)
    model->SetVisibility(false, false);
  if (collision_body_c* body = GetCollisionBody())
    body->Unregister();
  if (octree_node_c* node = GetOctreeNode())
    node->UnlinkGameObject(this);
  // A meteor used again must not start in the middle of an old loss of control.
  RegainControl();
  SetGeneratedIndex(0);
}

// Effects without a file name are skipped, and the sound also needs a sound system.
void meteor_c::Preload(int _count)
{
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    return;
  resource_cache_c& cache = engine->GetResourceCache();
  if (sound_system_c* sound = engine->GetSoundSystem(); sound != nullptr && explosion_sound.file.GetLength() != 0)
    cache.PreloadSound(explosion_sound.file.GetData(), sound, _count, game_sound_flags);
  if (explosion_anim.file.GetLength() != 0)
    cache.PreloadObject(explosion_anim.file.GetData(), engine->GetRenderer(), _count);
}
