/*
 * Takes a plane through its life: the first Initialize loads the type and places the plane in the
 * octree and the collision manager, Deactivate takes it out but keeps what was loaded, and the
 * destructor releases it. Movement goes through SetPosition, which remembers the previous
 * position, moves the model and refreshes the altitude. TestCollisionSegments reads that altitude
 * to detect a crash, then sweeps the segments over the move made since the last test. A collision
 * response leaves its turn rates in SetCollisionSpin, and DriftOutOfControl applies them step by
 * step.
 */
#include "actors/plane.h"

#include <stdexcept>
#include <memory>
#include <string>

#include "actors/actor_support.h"
#include "foundation/matrix.h"
#include "foundation/script_loader.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/ray.h"
#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/collision_manager.h"
#include "world/effect.h"
#include "world/engine_services.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/octree.h"
#include "world/parameter_registry.h"
#include "world/sound_emitter.h"

namespace {

// The altitude ray starts this high above the plane's x and z and reaches
// this far below sea level: ground anywhere between is found.
constexpr float altitude_ray_height = 10000.0f;
constexpr float altitude_ray_depth = 3000.0f;

// Out of the world scene and back to the engine services that loaded it.
void ReleaseFromWorld(null_object_c*& _object)
{
  if (_object == nullptr)
    return;
  // The scene lets go of the object first, as the step after this may destroy it.
  if (level_services_c* services = GetLevelServices())
    services->RemoveObject(_object);
  if (engine_services_c* engine = GetEngineServices())
    engine->ReleaseObject(_object);
  else
    delete _object;
  // Cleared through the reference, so releasing the same member twice does nothing.
  _object = nullptr;
}

collision_manager_c* GetCollisions()
{
  // Null without level services, so callers test the result.
  level_services_c* services = GetLevelServices();
  return services != nullptr ? services->GetCollisionManager() : nullptr;
}

} // namespace

game_object_plane_c::game_object_plane_c()
{
  // A counter at 7 gives this plane 7 and stands at 8 for the next one.
  target_number = GetTargetCounter()++;
}

game_object_plane_c::~game_object_plane_c()
{
  // Must come before the body is released below: LeaveWorld finds the body to unregister through
  // GetCollisionBody.
  LeaveWorld();
  DetachEffects();
  // The shown body is one of the two owned here.
  ReleaseCollisionBody();
  // Both slots are deleted, whichever body was in use; a slot never filled is null, which delete
  // ignores.
  for (collision_body_c*& body : collision_bodies) {
    delete body;
    body = nullptr;
  }
  sound_layers.clear();
  // The shadow first: it follows the model.
  ReleaseShadowModel();
  ReleaseModel();
}

void game_object_plane_c::ReleaseModel()
{
  ReleaseFromWorld(model);
}

void game_object_plane_c::ReleaseShadowModel()
{
  ReleaseFromWorld(shadow_model);
}

void game_object_plane_c::LeaveWorld()
{
  // Each link is tested by itself, so a plane without a body or an octree node passes through.
  if (collision_body_c* body = GetCollisionBody())
    body->Unregister();
  if (octree_node_c* node = GetOctreeNode())
    node->UnlinkGameObject(this);
}

void game_object_plane_c::LoadType(const creation_params_t& _params)
{
  const param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    throw std::runtime_error("game_object_plane_c::LoadType() without engine services");
  const string_c path(set.GetString(param_id_scr));
  type_file = path;
  model_files[0] = set.GetString(param_id_geom);
  model = engine->LoadObject(model_files[0].GetData(), true);
  // The negated comparison below refuses NaN along with 0 and negative masses.
  mass = set.GetFloat(MakeClassId("mass"));
  // The collision responses divide by the mass: a massless plane would
  // leave every impulse infinite.
  if (!(mass > 0.0f))
    throw std::runtime_error(std::string("Plane mass must be above 0: ") + path.GetData());
  if (level_services_c* services = GetLevelServices())
    services->AddObject(model);
  model->CalculateWorldTransformation(nullptr);
  SetBoundingBoxFromModel(model);
  ReadParameters(path.GetData());
  SetCollisionBody(collision_bodies[0]);
  // A type left without segments gets six, from the centre both ways along each axis and as long
  // as the bounding radius: radius 5 gives (0, 0, 5), (0, 0, -5) and so on. The z axis comes
  // first, which counts in the test modes that stop at the first segment hitting.
  if (collision_segments.empty()) {
    const float r = GetBoundingRadius();
    const vector3_c ends[] = {{0.0f, 0.0f, r},  {0.0f, 0.0f, -r}, {0.0f, -r, 0.0f},
                              {0.0f, r, 0.0f},  {-r, 0.0f, 0.0f}, {r, 0.0f, 0.0f}};
    for (const vector3_c& end : ends)
      collision_segments.push_back({vector3_c(), end});
  }
}

void game_object_plane_c::Initialize(const creation_params_t& _params)
{
  game_object_c::Initialize(_params);
  crashed = false;
  engine_running = 1.0f;
  // A plane taken back from the pool still has its model, so the type is not loaded again.
  if (model == nullptr)
    LoadType(_params);
  // With a scale of 0 or below the type is loaded by now, but the plane enters neither the octree
  // nor the collision manager.
  if (!(_params.scale > 0.0f))
    return;
  SetPosition(_params.position);
  SetOrientation(_params.orientation);
  // Without this the first sweep would reach from the last place of an earlier life to the new one
  // and could hit whatever lies between.
  segment_test_position = position;
  model->SetVisibility(true, true);
  // Deactivate stopped the shadow of a plane taken back from the pool.
  UpdateShadowCasting();
  if (level_services_c* services = GetLevelServices()) {
    if (gom_c* gom = services->GetGameObjectManager(); gom != nullptr && gom->GetOctree() != nullptr)
      gom->GetOctree()->AddGameObject(this, nullptr);
    if (collision_manager_c* collisions = services->GetCollisionManager())
      collisions->AddBody(GetCollisionBody());
  }
  UpdateLight();
}

void game_object_plane_c::Deactivate()
{
  // The model and both bodies stay in memory; the next Initialize relies on finding them.
  LeaveWorld();
  for (const std::unique_ptr<sound_emitter_c>& layer : sound_layers)
    layer->Release();
  if (model != nullptr)
    model->SetVisibility(false, false);
  if (shadow_model != nullptr)
    shadow_model->ClearFlags(object_shadow_casting);
  SwitchOffLight();
}

void game_object_plane_c::Preload(int _count)
{
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    return;
  resource_cache_c& cache = engine->GetResourceCache();
  if (sound_system_c* sound = engine->GetSoundSystem()) {
    for (const std::unique_ptr<sound_emitter_c>& layer : sound_layers)
      cache.PreloadSound(layer->GetParams().file.GetData(), sound, _count, 11);
    if (explosion_sound.file.GetLength() != 0)
      cache.PreloadSound(explosion_sound.file.GetData(), sound, _count, 11);
  }
  // Outside the sound branch, so the animation is preloaded even without a sound system.
  if (explosion_anim.file.GetLength() != 0)
    cache.PreloadObject(explosion_anim.file.GetData(), engine->GetRenderer(), _count);
}

void game_object_plane_c::SetPosition(const vector3_c& _position)
{
  // A copy first: RestorePosition hands over previous_position itself,
  // which the next line overwrites.
  const vector3_c target = _position;
  // Saved before the base call moves the plane.
  previous_position = position;
  game_object_c::SetPosition(target);
  if (model != nullptr)
    model->position = target;
  UpdateAltitude();
}

void game_object_plane_c::SetOrientation(const euler_c& _orientation)
{
  game_object_c::SetOrientation(_orientation);
  if (model != nullptr)
    model->rotation = _orientation;
}

bool game_object_plane_c::IntersectRay(float&, const ray_t&, bool, bool, float)
{
  // No ray hits a plane here, and the caller's distance stays untouched.
  return false;
}

void game_object_plane_c::RestorePosition()
{
  // Goes through SetPosition, so the two positions change places: from 12 with 10 before it, the
  // plane returns to 10 and remembers 12.
  SetPosition(previous_position);
}

void game_object_plane_c::Crash(float)
{
  if (crashed)
    return;
  // Set before the hit, so that a Crash reached again from within it returns at once.
  crashed = true;
  // Into the ground the plane ends as a fatal hit ends it: its explosion,
  // then its wreck or its leaving. Destroyed alone it would fly on under
  // the ground, the camera after it, until the mission ended. A plane that
  // takes no hits is still destroyed outright.
  const float fatal = shield + energy + 100.0f;
  Hit(position, fatal, nullptr);
  if (!IsDestroyed())
    TakeHitDamage(fatal);
}

bool game_object_plane_c::TakeHitDamage(float _damage)
{
  if (IsDestroyed())
    return false;
  return Damage(_damage) >= 1.0f;
}

void game_object_plane_c::SetCollisionSpin(float _heading_rate, float _pitch_rate)
{
  // The new rates replace those of an earlier collision; they do not add up.
  spin_heading_rate = _heading_rate;
  spin_pitch_rate = _pitch_rate;
}

void game_object_plane_c::UpdateAltitude()
{
  // Set first, so the plain height stands when there is no level or no ground.
  altitude = position.y;
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return;
  intersection_t hit;
  const ray_t ray{vector3_c(position.x, altitude_ray_height, position.z), vector3_c(0.0f, -1.0f, 0.0f)};
  // The ray's start less the hit distance is the ground's height. With the plane at 500 and a hit
  // after 9800, the ground is at 200 and the altitude 300; a plane at 150 there gets -50, which
  // TestCollisionSegments takes for a crash.
  if (services->FindNearestIntersection(hit, ray, altitude_ray_height + altitude_ray_depth, true) != 0)
    altitude = position.y - (altitude_ray_height - hit.distance);
}

bool game_object_plane_c::TestCollisionSegments(int _mode, unsigned _count)
{
  level_services_c* services = GetLevelServices();
  if (services == nullptr || _mode == 0 || model == nullptr || !services->HasPlanet())
    return false;
  // This catches a plane that has passed through the ground between two tests, even where no
  // segment would hit.
  if (altitude < 0.0f) {
    Crash(services->GetLevelTime());
    return true;
  }
  const vector3_c move = position - segment_test_position;
  if (collision_segments.empty()) {
    segment_test_position = position;
    return false;
  }
  model->CalculateWorldTransformation(nullptr);
  // The old position with the present rotation: the sweep follows the move but not the turn made
  // during it.
  matrix34_c from = model->GetWorldTransformation();
  from.SetTranslationPart(segment_test_position);
  const matrix33_c rotation = model->GetWorldRotation();

  bool kept = false;
  float kept_fraction = 0.0f;
  intersection_t kept_hit;
  vector3_c kept_point;
  unsigned tested = 0;
  // The second flag is off only while the rays are cast. The loop is left by break and never by
  // return, so the call after it always restores the flag.
  model->SetVisibility(true, false);
  for (const collision_segment_t& segment : collision_segments) {
    // Skipped segments count too; a count of ~0u sets no practical limit.
    if (tested++ >= _count)
      break;
    vector3_c origin;
    origin.SetProduct(segment.start, from);
    vector3_c direction;
    direction.SetProduct(segment.end, rotation);
    // The ray runs from the old place to the segment's tip after the move: an end 5 ahead and a
    // move of 3 ahead make a ray of 8.
    direction += move;
    const float length = direction.Length();
    // An end that the move cancels exactly has no direction, and the division below would fail.
    if (!(length > 0.0f))
      continue;
    direction /= length;
    intersection_t hit;
    if (services->FindNearestIntersection(hit, ray_t{origin, direction}, length, true) == 0)
      continue;
    // Rays differ in length, so hits are compared by their share of the ray: 4 of 8 is 0.5 and
    // comes before 3 of 5, which is 0.6, though its distance is greater.
    const float fraction = hit.distance / length;
    if (kept && fraction >= kept_fraction)
      continue;
    kept = true;
    kept_fraction = fraction;
    kept_hit = hit;
    kept_point = origin + direction * hit.distance;
    if (_mode != 3)
      break;
  }
  model->SetVisibility(true, true);
  if (kept) {
    collision_manager_c* collisions = services->GetCollisionManager();
    // Without a collision context the contact is dropped, but the hit is still returned.
    if (collisions != nullptr && collisions->GetContext() != nullptr) {
      collision_hit_t contact;
      contact.body = GetCollisionBody();
      contact.point = kept_point;
      contact.other_normal = kept_hit.normal;
      collisions->GetContext()->AddSceneContact(contact, target_number);
    }
  }
  segment_test_position = position;
  return kept;
}

void game_object_plane_c::DriftOutOfControl(float _time, float _dt)
{
  SetPosition(position + velocity * _dt);
  // The spin fades as control returns: at progress 0.25 and a step of 0.1 s, k is 0.075, so a
  // heading rate of 2 turns the plane by 0.15. The bank is held.
  const float k = (1.0f - GetControlLossProgress(_time)) * _dt;
  SetOrientation(euler_c(orientation.heading + spin_heading_rate * k, orientation.pitch + spin_pitch_rate * k,
                         orientation.bank));
}

bool game_object_plane_c::HasModel(int _index) const
{
  // The range is checked before the array is read, so an index of -1 or 2 answers false.
  return _index >= 0 && _index < 2 && model_files[_index].GetLength() != 0;
}

void game_object_plane_c::SwitchModel(int _index)
{
  if (_index == model_index || !HasModel(_index))
    return;
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    return;
  vector3_c kept_position;
  euler_c kept_rotation;
  // The pose is copied out because the model holding it is replaced below.
  if (model != nullptr) {
    kept_position = model->position;
    kept_rotation = model->rotation;
  }
  null_object_c* next = engine->LoadObject(model_files[_index].GetData(), true);
  // Runs while both models exist, since nodes of the old one are matched with nodes of the new.
  MoveEquipmentTo(next);
  ReplaceActorModel(*this, model, next, weapon_slots, weapons);
  // Only taken out of use: collision_bodies still owns the body, so it is not deleted here.
  if (collision_body_c* body = ReleaseCollisionBody())
    body->Unregister();
  SetCollisionBody(collision_bodies[_index]);
  if (collision_manager_c* collisions = GetCollisions())
    collisions->AddBody(GetCollisionBody());
  model->position = kept_position;
  model->rotation = kept_rotation;
  model->CalculateWorldTransformation(nullptr);
  SetBoundingBoxFromModel(model);
  // Changed last; a return above leaves the old index, and a later call can try again.
  model_index = _index;
}

void game_object_plane_c::Explode()
{
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return;
  services->PlaySound(explosion_sound, position, velocity);
  // The effect may be null, and then there is nothing to orient.
  if (effect_c* effect = services->PlayEffect(explosion_anim, position, velocity))
    effect->SetOrientation(orientation);
}
