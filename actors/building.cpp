/*
 * Runs a destructible structure that may carry turrets, with an intact model, an optional wreck
 * and a collision body for either. Initialize loads the type once, shows the intact model, builds
 * the bodies and enters the world's systems. Hit applies damage and finally switches to the wreck
 * through SetModelKind or removes the object, while timed events look for targets and Update
 * drives the turrets and the fade-out. The object's position is the centre of its box rather than
 * the model's origin; model_offset is the difference, so code that needs the origin subtracts it.
 */
#include "actors/building.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "actors/actor_support.h"
#include "foundation/random.h"
#include "foundation/script_loader.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/collision_manager.h"
#include "world/engine_services.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/object_document_cache.h"
#include "world/octree.h"
#include "world/parameter_registry.h"

namespace {

constexpr float degrees_to_radians = 0.017453292519943295f;
constexpr float max_step = 0.2f;
constexpr float near_margin = 100.0f;
constexpr float mass_per_edge = 2000.0f;
const class_id_t pol1_type = MakeClassId("pol1");
const class_id_t mass_param = MakeClassId("mass");

// Angles in the parameter text are in degrees and are kept in radians: 90 becomes about 1.571.
float Radians(const script_loader_c& _reader)
{
  return _reader.GetFloat(1u) * degrees_to_radians;
}

matrix34_c RotationOf(const euler_c& _angles)
{
  matrix34_c rotation;
  rotation.SetRotation(_angles);
  return rotation;
}

} // namespace

building_c::building_c()
{
  target_number = GetTargetCounter()++;
  SetTargetKind(2);
}

building_c::~building_c()
{
  // Leaving the world comes first, while the shown body can still be unregistered. The base then
  // lets go of its pointer before the two owning pointers free the bodies.
  LeaveWorld();
  DetachEffects();
  ReleaseShotModel(model);
  ReleaseCollisionBody();
  normal_body.reset();
  destroyed_body.reset();
}

bool building_c::IsPol1() const
{
  return GetParamId() == pol1_type;
}

void building_c::Initialize(const creation_params_t& _params)
{
  game_object_c::Initialize(_params);
  // An empty file name means the type has not been read yet; a later life of the same object skips
  // the loading.
  if (model_file.GetLength() == 0)
    LoadType(_params);
  // A negative scale loads the type and stops there, without a model shown or an entry in the
  // world. Zero carries on.
  if (_params.scale < 0.0f)
    return;
  // Set directly because SetModelKind turns the box by it to find the model offset.
  orientation = _params.orientation;
  // Brings the intact model back if an earlier life ended as a wreck. The centre and the placement
  // below depend on the model and offset it leaves behind.
  SetModelKind(1);

  // Bodies of an earlier life of the object go before their successors.
  ShowBody(nullptr, false);
  normal_body.reset();
  destroyed_body.reset();
  const bounding_box_c normal_box = GetModelBox(model);
  normal_centre = normal_box.IsValid() ? normal_box.GetCentre() : vector3_c();
  if (collision_model_file.GetLength() != 0)
    normal_body = BuildCollisionBody(collision_model_file, normal_centre);
  if (destroyed_collision_model_file.GetLength() != 0) {
    // The wreck is not the model being shown, so its centre has to be measured on a copy loaded
    // for the purpose.
    if (destroyed_model_file.GetLength() != 0)
      destroyed_centre = GetModelCentre(destroyed_model_file.GetData());
    destroyed_body = BuildCollisionBody(destroyed_collision_model_file, destroyed_centre);
  }

  SetOrientation(_params.orientation);
  // The given position is that of the model's origin; SetPosition adds the offset found by
  // SetModelKind.
  SetPosition(_params.position);
  // Only shown here, not registered, because the body is added to the collision manager further
  // down.
  ShowBody(normal_body.get(), false);

  level_services_c* services = GetLevelServices();
  if (services != nullptr) {
    if (octree_c* octree = GetLevelOctree())
      octree->AddGameObject(this, nullptr);
    if (collision_manager_c* collisions = services->GetCollisionManager(); collisions != nullptr)
      collisions->AddBody(GetCollisionBody());
    // Starts the chain of target scans, the first after a delay of 2 to 4 so that buildings
    // created together do not scan in step. The last argument is the value OnEvent looks for.
    if (!weapons.empty())
      services->ScheduleEvent(this, 1.0f + RandomFloat(1.0f, 3.0f), 1.0f);
  }
  turning_off = false;
  const float now = services != nullptr ? services->GetLevelTime() : 0.0f;
  sighting.Reset(now);
  last_update_time = now;
}

void building_c::LoadType(const creation_params_t& _params)
{
  const param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
  // The margin is added even when the type gives no distance: 250 becomes 350, and a missing value
  // becomes 100.
  near_distance = (set.Has(param_id_dist, param_float) ? set.GetFloat(param_id_dist) : 0.0f) + near_margin;
  if (set.Has(mass_param, param_float))
    mass = set.GetFloat(mass_param);
  // Needed before the parameter text is read, since a "weapon_slot" key loads this file.
  model_file = set.GetString(param_id_geom);
  LoadParameters(_params);
  // The "weapon_slot" keys looked into a model of their own; the weapons
  // find their slots again when the gun layers are bound to the model shown.
  if (model != nullptr) {
    if (engine_services_c* engine = GetEngineServices())
      engine->ReleaseObject(model);
    model = nullptr;
  }
  slot_table.clear();
}

void building_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  // Explosion keys are taken first. Below, file names and effects keep the first value given,
  // while the angles, speeds and radius are overwritten by a later key.
  if (ReadExplosionParameter(_reader, _keyword, explosion_anim, explosion_sound))
    return;
  if (_keyword == "destroyed_model") {
    if (destroyed_model_file.GetLength() == 0)
      destroyed_model_file = _reader.GetParameter(1u);
  } else if (_keyword == "collision_model") {
    if (normal_body == nullptr && collision_model_file.GetLength() == 0)
      collision_model_file = _reader.GetParameter(1u);
  } else if (_keyword == "destr_coll_model") {
    if (destroyed_body == nullptr && destroyed_collision_model_file.GetLength() == 0)
      destroyed_collision_model_file = _reader.GetParameter(1u);
  } else if (_keyword == "hit_anim") {
    if (hit_anim.file.GetLength() == 0)
      hit_anim.Read(_reader);
  } else if (_keyword == "hit_snd") {
    if (hit_sound.file.GetLength() == 0)
      hit_sound.Read(_reader);
  } else if (_keyword == "weapon_slot") {
    const int type = _reader.GetInt(1u);
    const string_c name(_reader.GetParameter(2u));
    // Slots are looked up in the model, so the first such key loads it and later ones reuse it.
    // LoadType releases it again afterwards.
    if (model == nullptr) {
      if (engine_services_c* engine = GetEngineServices()) {
        CacheObjectDocument(engine->GetResourceCache(), model_file.GetData(), engine->GetRenderer());
        model = engine->LoadObject(model_file.GetData(), true);
      }
    }
    RecordSlots(type, name);
  } else if (_keyword == "add_weapon") {
    // A weapon needs slots to be installed in, so "weapon_slot" lines must come before it in the
    // text; with an empty table the key is passed over and no weapon is created.
    if (!slot_table.empty())
      InstallWeapon(weapon_c::CreateFromCommand(_reader, "building_c"));
  } else if (_keyword == "gun_layer") {
    if (gun_layer_names.empty())
      gun_layer_names.push_back(string_c(_reader.GetParameter(1u)));
  } else if (_keyword == "max_heading_delta") {
    max_heading_delta = Radians(_reader);
  } else if (_keyword == "max_pitch_delta_up") {
    max_pitch_delta_up = Radians(_reader);
  } else if (_keyword == "max_pitch_delta_down") {
    max_pitch_delta_down = Radians(_reader);
  } else if (_keyword == "rotation_speed") {
    rotation_speed = Radians(_reader);
  } else if (_keyword == "can_move") {
    can_move = _reader.GetInt(1u) != 0;
  } else if (_keyword == "scanning_radius") {
    scanning_radius = _reader.GetFloat(1u);
  } else if (_keyword == "target_detection_angle") {
    // Kept as a cosine. 60 degrees gives 0.5; 200 is held at 180 and gives −1, where the plain
    // cosine would rise again to about −0.94 and narrow the field.
    detection_cosine = std::cos(std::clamp(Radians(_reader), 0.0f, float(M_PI)));
  } else if (_keyword == "add_null") {
    const vector3_c angles = _reader.GetVector(3u);
    attachment_points.push_back(
        {string_c(_reader.GetParameter(1u)), _reader.GetVector(2u), euler_c(angles.x, angles.y, angles.z)});
  }
}

void building_c::RecordSlots(int _type, const string_c& _name)
{
  // The type and name are kept beside the table because the table is emptied at the end of
  // LoadType, while these lists remain.
  slot_types.push_back(_type);
  slot_names.push_back(_name);
  weapon_c::CollectWeaponSlots(model, _type, _name, slot_table);
}

void building_c::InstallWeapon(weapon_c* _weapon)
{
  if (_weapon == nullptr)
    return;
  // Installed against the slots found so far, so slots recorded later play no part in this call.
  _weapon->Install(this, slot_table);
  weapons.push_back(_weapon);
}

void building_c::SetOwner(bool _owner_is_target, game_object_c* _owner)
{
  owner_is_target = _owner_is_target;
  owner = _owner;
}

void building_c::ShowBody(collision_body_c* _body, bool _register)
{
  // The old body leaves the collision system before the base lets go of it; afterwards it could no
  // longer be reached from here.
  if (collision_body_c* shown = GetCollisionBody()) {
    shown->Unregister();
    // The building owns both bodies; the base only shows one.
    ReleaseCollisionBody();
  }
  if (_body == nullptr)
    return;
  SetCollisionBody(_body);
  if (!_register)
    return;
  if (level_services_c* services = GetLevelServices())
    if (collision_manager_c* collisions = services->GetCollisionManager())
      collisions->AddBody(_body);
}

// Switches between the intact model (1) and the wreck (any other kind), and recomputes the box,
// the offset and the turret bindings for the new model. When the kind stays the same only the mass
// default and the placement of the model are done.
void building_c::SetModelKind(int _kind)
{
  if (_kind != model_kind) {
    collision_body_c* shown = GetCollisionBody();
    // The wreck takes the place of the building in the collision system.
    const bool registered = shown != nullptr && shown->GetContext() != nullptr;
    ShowBody(nullptr, false);
    const string_c& file = _kind == 1 ? model_file : destroyed_model_file;
    // Stays null without an engine or a file name, and the old model is then replaced by nothing.
    null_object_c* next = nullptr;
    if (engine_services_c* engine = GetEngineServices(); engine != nullptr && file.GetLength() != 0) {
      CacheObjectDocument(engine->GetResourceCache(), file.GetData(), engine->GetRenderer());
      next = engine->LoadObject(file.GetData(), true);
    }
    ReplaceActorModel(*this, model, next, slot_table, weapons);
    ShowBody(_kind == 1 ? normal_body.get() : destroyed_body.get(), registered);
    model_kind = _kind;

    // Uses the offset of the outgoing model, so the origin stays put while the models change. The
    // object is moved there for the time the new box is measured.
    const vector3_c origin = position - model_offset;
    game_object_c::SetPosition(origin);
    SetBoundingBoxFromModel(model);
    // The box in the building's orientation is centred on the object; kept
    // turned back into the building's frame.
    matrix34_c rotation = RotationOf(orientation);
    bounding_box_c box = bounding_box;
    box.Transform(rotation);
    // Without rotation, a box from 0 to 10 in x has its centre at 5: the offset becomes 5, the box
    // −5 to 5, and the object moves to the origin plus 5. With rotation the offset is that of the
    // turned box.
    model_offset = box.IsValid() ? box.GetCentre() : vector3_c();
    box = bounding_box_c(box.min - model_offset, box.max - model_offset);
    box.Transform(rotation.Invert());
    if (box.IsValid())
      bounding_box = box;
    game_object_c::SetPosition(origin + model_offset);
    // Gun layers belong to the intact model; a wreck must not keep references into the model that
    // was replaced.
    if (_kind == 1)
      BuildGunLayers();
    else
      ForgetGunLayers();
  }
  // A mass below 1 counts as not given and is derived from the longest edge: 10 long gives 20000.
  // Later calls keep the result.
  if (mass < 1.0f && bounding_box.IsValid()) {
    const vector3_c size = bounding_box.max - bounding_box.min;
    mass = mass_per_edge * std::max({size.x, size.y, size.z});
  }
  if (model != nullptr) {
    model->SetVisibility(true, true);
    model->position = position - model_offset;
    model->rotation = orientation;
  }
}

vector3_c building_c::GetModelCentre(const char* _file)
{
  engine_services_c* engine = GetEngineServices();
  // Without an engine the centre is taken as zero, as it is for a model with an invalid box.
  if (engine == nullptr)
    return vector3_c();
  CacheObjectDocument(engine->GetResourceCache(), _file, engine->GetRenderer());
  null_object_c* copy = engine->LoadObject(_file, true);
  const bounding_box_c box = GetModelBox(copy);
  // The copy served only for measuring, so it is given back at once and just the box is used after
  // this.
  engine->ReleaseObject(copy);
  return box.IsValid() ? box.GetCentre() : vector3_c();
}

// Returns null without an engine or a collision manager, and also when the loaded root is not a
// geometry object. The building then simply has no body of that kind.
std::unique_ptr<collision_body_c> building_c::BuildCollisionBody(const string_c& _file, const vector3_c& _centre)
{
  level_services_c* services = GetLevelServices();
  engine_services_c* engine = GetEngineServices();
  collision_manager_c* collisions = services != nullptr ? services->GetCollisionManager() : nullptr;
  if (engine == nullptr || collisions == nullptr)
    return nullptr;
  const char* file = _file.GetData();
  CacheObjectDocument(engine->GetResourceCache(), file, engine->GetRenderer());
  null_object_c* master = nullptr;
  null_object_c* copy = engine->LoadObject(file, true, &master);
  std::unique_ptr<collision_body_c> body;
  if (auto* geometry = dynamic_cast<geom_object_c*>(copy)) {
    // The body stands at the object (the model's origin moved by the model
    // offset, turned with the building): in the body's frame every vertex
    // v of the model lies at v − the unrotated box centre, whatever the
    // orientation, so buildings of one file share the model. The key is
    // the cache's master, which lives as long as the level.
    body = std::make_unique<collision_body_c>(this);
    body->BuildModel(master, geometry, collisions->GetContext(), -_centre);
    // Depends on "can_move", so the type must be loaded before the bodies are built.
    body->is_static = !can_move;
  }
  // Released whether or not a body came out of it.
  engine->ReleaseObject(copy);
  return body;
}

// Takes the place of the model's origin, not of the box centre. With an offset of 5 in x, asking
// for 100 puts the object at 105 and the model at 100, which is how parts of a plane given one
// position keep their own places.
void building_c::SetPosition(const vector3_c& _position)
{
  game_object_c::SetPosition(_position + model_offset);
  if (model != nullptr)
    model->position = _position;
}

void building_c::SetOrientation(const euler_c& _orientation)
{
  game_object_c::SetOrientation(_orientation);
  if (model != nullptr)
    model->rotation = _orientation;
}

// Tests the shown model rather than the collision body. Without a model the distance is left
// untouched; otherwise it is written even on a miss, so callers must go by the return value.
bool building_c::IntersectRay(float& _distance, const ray_t& _ray, bool _include_translucent, bool _precise,
                              float)
{
  if (model == nullptr)
    return false;
  intersection_t hit;
  hit.distance = FLT_MAX;
  const bool found = model->FindNearestIntersection(hit, _ray, _include_translucent, _precise, FLT_MAX);
  _distance = hit.distance;
  return found;
}

void building_c::Hit(const vector3_c& _point, float _damage, game_object_c* _source)
{
  // A wreck takes no further damage, so the explosion below happens once per life.
  if (energy >= indestructible_energy || IsDestroyed())
    return;
  level_services_c* services = GetLevelServices();
  float damage = _damage;
  // A hit from the own team does no damage and shows no effect; the shooter is told to hold fire
  // instead.
  if (_source != nullptr && _source->GetTeam() == team) {
    game_event_t event;
    event.code = STOP_SHOOTING;
    event.sender = this;
    _source->OnEvent(&event);
    damage = 0.0f;
  } else if (services != nullptr) {
    if (hit_anim.file.GetLength() != 0)
      services->PlayEffect(hit_anim, _point, vector3_c());
    if (hit_sound.file.GetLength() != 0)
      services->PlaySound(hit_sound, _point, vector3_c());
  }
  // Reaching 1 means destroyed; anything less ends the hit here.
  if (Damage(damage) < 1.0f)
    return;
  // Worked out before the switch to the wreck, which changes both position and offset. The
  // explosion sits at the middle of the box in x and z, but at the height of the model's origin.
  const vector3_c origin = position - model_offset;
  const vector3_c explosion(position.x, origin.y, position.z);
  if (destroyed_model_file.GetLength() != 0) {
    SetModelKind(2);
  } else {
    // Without a wreck to show the building goes: hidden and back to the
    // pool, rather than ending the level in the middle of play.
    Remove();
  }
  if (services != nullptr) {
    if (explosion_anim.file.GetLength() != 0)
      services->PlayEffect(explosion_anim, explosion, vector3_c());
    if (explosion_sound.file.GetLength() != 0)
      services->PlaySound(explosion_sound, explosion, vector3_c());
  }
}

void building_c::OnEvent(const game_event_t* _event)
{
  if (_event == nullptr)
    return;
  level_services_c* services = GetLevelServices();
  switch (_event->code) {
  case TIME:
    // The exact comparison holds because the scheduled value is passed as the same constant. The
    // scan runs before the next delay is drawn, so two or more targets found now already shorten
    // it to 0.25 to 0.5; otherwise it is 0.8 to 2. Each event schedules its successor until
    // LeaveWorld removes them.
    if (_event->value == 1.0f && !weapons.empty()) {
      ScanTargets();
      if (services != nullptr) {
        const float delay = targets.size() >= 2 ? RandomFloat(0.25f, 0.5f) : RandomFloat(0.8f, 2.0f);
        services->ScheduleEvent(this, delay, 1.0f);
      }
    }
    break;
  case STOP_SHOOTING:
    stop_shooting_time = last_update_time;
    break;
  case POL1_TURN_OFF:
    // A repeated request does not restart a fade that is under way.
    if (IsPol1() && !turning_off) {
      turning_off = true;
      turn_off_start = services != nullptr ? services->GetLevelTime() : last_update_time;
    }
    break;
  default:
    break;
  }
}

void building_c::Update(float _time)
{
  // Limits how far the turrets can turn after a long gap: 1.5 since the last update still counts
  // as 0.2.
  const float dt = std::min(_time - last_update_time, max_step);
  last_update_time = _time;
  // Recorded before the idle test, so that a building that has gone idle can wake up again.
  sighting.Record(_time, model, GetCameraDistance(position), near_distance);
  if (sighting.IsIdle(_time, idle_delay))
    return;
  if (!weapons.empty())
    UpdateTurrets(_time, dt);
  if (IsPol1() && turning_off) {
    level_services_c* services = GetLevelServices();
    // Read from the same clock that stamped the start of the fade.
    const float now = services != nullptr ? services->GetLevelTime() : _time;
    // Runs from 0 at the request to 1 after fade_duration; halfway the model is dissolved by 0.5,
    // and at 1 the building is removed.
    const float fade = (now - turn_off_start) / fade_duration;
    if (fade < 1.0f) {
      if (model != nullptr)
        model->dissolve = fade;
    } else {
      Remove();
    }
  }
}

void building_c::Deactivate()
{
  if (model != nullptr)
    model->SetVisibility(false, false);
  LeaveWorld();
  RegainControl();
  // Undoes the fade so that the next life starts with a solid model. The flag has to be cleared
  // after the test that reads it.
  if (IsPol1() && turning_off) {
    if (model != nullptr)
      model->dissolve = 0.0f;
    turning_off = false;
  }
}

// Shared by Deactivate and the destructor. It takes back pending events, the collision
// registration and the octree link, so none of them refers to a building that is gone; a link that
// does not exist is skipped.
void building_c::LeaveWorld()
{
  if (level_services_c* services = GetLevelServices())
    services->RemoveEvents(this);
  if (collision_body_c* body = GetCollisionBody())
    body->Unregister();
  if (octree_node_c* node = GetOctreeNode())
    node->UnlinkGameObject(this);
}

void building_c::Preload(int _count)
{
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    return;
  resource_cache_c& cache = engine->GetResourceCache();
  renderer_c* renderer = engine->GetRenderer();
  // The names come from the parameter text, so the type must be loaded first; empty ones are
  // skipped.
  for (const string_c* file : {&model_file, &destroyed_model_file, &collision_model_file,
                               &destroyed_collision_model_file, &explosion_anim.file}) {
    if (file->GetLength() == 0)
      continue;
    CacheObjectDocument(cache, file->GetData(), renderer);
    cache.PreloadObject(file->GetData(), renderer, _count);
  }
  // Needs a sound system as well as a file name; models above are preloaded without one.
  if (sound_system_c* sound = engine->GetSoundSystem(); sound != nullptr && explosion_sound.file.GetLength() != 0)
    cache.PreloadSound(explosion_sound.file.GetData(), sound, _count, game_sound_flags);
}
