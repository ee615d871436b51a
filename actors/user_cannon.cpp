/*
 * Runs a gun that the player aims and fires while the game camera sits at a node of its model.
 * Initialize loads the model and its script settings, then enters the cannon in the octree, the
 * collision system and the event queue, where a repeating event refreshes the list of enemies.
 * Update turns the gun from the input first, since the muzzle, the shots and the camera all depend
 * on its new angles, then fires, places the camera and shakes a node last. The object sits at the
 * centre of the model's box, so its position and the model's differ by the pivot.
 */
#include "actors/user_cannon.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "actors/actor_support.h"
#include "actors/weapons/shot_effects.h"
#include "foundation/matrix.h"
#include "foundation/random.h"
#include "foundation/script_loader.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/collision_manager.h"
#include "world/engine_services.h"
#include "world/game_camera.h"
#include "world/game_math.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/object_document_cache.h"
#include "world/octree.h"
#include "world/parameter_registry.h"

namespace {

constexpr float degrees_to_radians = 0.017453292519943295f;
constexpr float max_step = 0.2f;
// The stick's reach in camera space, and its dead zones.
constexpr float stick_side = 18.0f;
constexpr float stick_up = -13.5f;
constexpr float stick_ahead = 25.0f;
// The dead zones apply after scaling: 0.4 of 18 drops sideways input below about 2.2%, and 0.6 of
// 13.5 drops vertical input below about 4.4%.
constexpr float dead_side = 0.4f;
constexpr float dead_up = 0.6f;
constexpr float aim_scale = 15.0f;
// Locking on: only near the muzzle axis, and never more than 1° off it.
constexpr float lock_cosine = 0.999f;
constexpr float lock_cone_cosine = 0.99984769f; // cos 1°
constexpr float aim_distance = 100.0f;
constexpr float shake_floor = 0.0001f;

const class_id_t robot_class = MakeClassId("robo");
const class_id_t ai_plane_class = MakeClassId("aipl");

vector3_c RowOf(const matrix33_c& _m, int _row)
{
  return {_m.m[_row][0], _m.m[_row][1], _m.m[_row][2]};
}

vector3_c RandomBetween(const vector3_c& _min, const vector3_c& _max)
{
  return {RandomFloat(_min.x, _max.x), RandomFloat(_min.y, _max.y), RandomFloat(_min.z, _max.z)};
}

} // namespace

user_cannon_c::user_cannon_c()
{
  target_number = GetTargetCounter()++;
}

// Leaves the event queue, the collision system and the octree before the model goes. The model is
// taken out of the level before it is released; without engine services the cannon deletes it
// itself.
user_cannon_c::~user_cannon_c()
{
  LeaveWorld();
  DetachEffects();
  if (model != nullptr) {
    if (level_services_c* services = GetLevelServices())
      services->RemoveObject(model);
    if (engine_services_c* engine = GetEngineServices())
      engine->ReleaseObject(model);
    else
      delete model;
    model = nullptr;
  }
}

void user_cannon_c::Initialize(const creation_params_t& _params)
{
  game_object_c::Initialize(_params);
  if (model == nullptr)
    LoadModel(_params);
  // A scale of 0 or below stops here: the model and settings are loaded, but the cannon is not
  // placed in the world.
  if (!(_params.scale > 0.0f))
    return;
  level_services_c* services = GetLevelServices();
  model->SetVisibility(true, true);
  SetOrientation(_params.orientation);
  // Adds the pivot that SetPosition takes off again for the model. With a creation height of 10
  // and a pivot of 2 the object is at 12 and the model's origin at 10.
  SetPosition(_params.position + pivot);
  // Needs the orientation set above, because the body's vertices are shifted by the pivot turned
  // back through it.
  if (GetCollisionBody() == nullptr)
    BuildCollisionBody();
  if (services == nullptr)
    return;
  if (gom_c* gom = services->GetGameObjectManager(); gom != nullptr && gom->GetOctree() != nullptr)
    gom->GetOctree()->AddGameObject(this, nullptr);
  if (collision_manager_c* collisions = services->GetCollisionManager(); collisions != nullptr)
    collisions->AddBody(GetCollisionBody());
  // The random delay spreads the first scans of cannons created together. The value 0 is the one
  // OnEvent accepts.
  services->ScheduleEvent(this, RandomFloat(0.1f, 0.5f), 0.0f);
  last_update_time = services->GetLevelTime();
}

void user_cannon_c::LoadModel(const creation_params_t& _params)
{
  const param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    throw std::runtime_error("user_cannon_c::Initialize() without engine services");
  model = engine->LoadObject(set.GetString(param_id_geom), true);
  if (level_services_c* services = GetLevelServices())
    services->AddObject(model);
  model->CalculateWorldTransformation(nullptr);
  SetBoundingBoxFromModel(model);
  vector3_c centre;
  if (bounding_box.IsValid()) {
    centre = bounding_box.GetCentre();
    // The object's own box is centred on the object, which sits at the pivot.
    bounding_box.Set(bounding_box.min - centre, bounding_box.max - centre);
  }
  // The centre is measured on the unturned model, so it is turned with the creation orientation to
  // become an offset in the world.
  pivot = centre;
  pivot.Rotate(_params.orientation);

  const string_c path(set.GetString(param_id_scr));
  ReadParameters(path.GetData());
  // The slots serve just while the script is read: InstallWeapon passes on those collected so far,
  // so a weapon_slot line must come before the add_weapon line that uses it.
  weapon_slots.clear();
  // A camera node is required, since Update reads camera_null without testing it.
  if (camera_null == nullptr)
    throw std::runtime_error("No camera null defined!");
  if (level_services_c* services = GetLevelServices()) {
    up_action = services->FindInputAction("up");
    left_action = services->FindInputAction("left");
    fire_action = services->FindInputAction("fire");
    fire_secondary_action = services->FindInputAction("fire secondary");
  }
}

// In an aggregate it compares the names of the listed objects, not the aggregate's own; a single
// object can match just itself. Returns null when no name fits, and ReadParameter turns that into
// an error for the gun layer and the camera null.
null_object_c* user_cannon_c::FindNode(const char* _name) const
{
  if (model == nullptr)
    return nullptr;
  if (const auto* aggregate = dynamic_cast<const aggregate_c*>(model)) {
    for (null_object_c* object : aggregate->GetObjects()) {
      if (object != nullptr && object->name == _name)
        return object;
    }
    return nullptr;
  }
  return model->name == _name ? model : nullptr;
}

void user_cannon_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "gun_layer") {
    if (gun_layer == nullptr && model != nullptr) {
      gun_layer = FindNode(_reader.GetParameter(1u));
      if (gun_layer == nullptr)
        throw std::runtime_error("Cannot find gun layer!");
      // The angles the model was built with become the reference that ApplyLimits measures the
      // allowed deviations from.
      rest_angles = gun_layer->rotation;
    }
  } else if (_keyword == "auto_targeting") {
    auto_targeting = true;
  } else if (_keyword == "max_heading_delta") {
    max_heading_delta = _reader.GetFloat(1u) * degrees_to_radians;
  } else if (_keyword == "max_pitch_delta_up") {
    max_pitch_delta_up = _reader.GetFloat(1u) * degrees_to_radians;
  } else if (_keyword == "max_pitch_delta_down") {
    max_pitch_delta_down = _reader.GetFloat(1u) * degrees_to_radians;
  } else if (_keyword == "rotation_speed") {
    rotation_speed = _reader.GetFloat(1u) * degrees_to_radians;
  } else if (_keyword == "weapon_slot") {
    if (model != nullptr)
      weapon_c::CollectWeaponSlots(model, _reader.GetInt(1u), string_c(_reader.GetParameter(2u)), weapon_slots);
  } else if (_keyword == "add_weapon") {
    InstallWeapon(weapon_c::CreateFromCommand(_reader, "user_cannon_c"));
  } else if (_keyword == "collision_model") {
    if (collision_model_file.GetLength() == 0)
      collision_model_file = _reader.GetParameter(1u);
  } else if (_keyword == "camera_null") {
    if (camera_null == nullptr && model != nullptr) {
      camera_null = FindNode(_reader.GetParameter(1u));
      if (camera_null == nullptr)
        throw std::runtime_error("Cannot find camera null!");
    }
  } else if (_keyword == "camera_chasing") {
    camera_chasing = true;
  } else if (_keyword == "animated") {
    animated = true;
    animation_mode = _reader.GetInt(1u);
    animated_objects.clear();
    for (uint i = 2; _reader.FindParameter(i) != nullptr; ++i) {
      if (auto* geometry = dynamic_cast<geom_object_c*>(FindNode(_reader.FindParameter(i))))
        animated_objects.push_back(geometry);
    }
    current_animated = 0;
  } else if (_keyword == "shaking") {
    shaking = true;
    shake_node = FindNode(_reader.GetParameter(1u));
    shake_decay = _reader.GetFloat(2u);
    shake_mode = _reader.GetInt(3u);
    shake_position_min = _reader.GetVector(4u);
    shake_position_max = _reader.GetVector(5u);
    shake_angle_min = _reader.GetVector(6u);
    shake_angle_max = _reader.GetVector(7u);
  }
}

// The first weapon in the script becomes the primary and the second the secondary. Further ones
// are installed too, but Update fires just these two.
void user_cannon_c::InstallWeapon(weapon_c* _weapon)
{
  if (_weapon == nullptr)
    return;
  _weapon->Install(this, weapon_slots);
  if (primary == nullptr)
    primary = _weapon;
  else if (secondary == nullptr)
    secondary = _weapon;
}

void user_cannon_c::BuildCollisionBody()
{
  if (collision_model_file.GetLength() == 0)
    return;
  level_services_c* services = GetLevelServices();
  engine_services_c* engine = GetEngineServices();
  collision_manager_c* collisions = services != nullptr ? services->GetCollisionManager() : nullptr;
  if (engine == nullptr || collisions == nullptr)
    return;
  const char* file = collision_model_file.GetData();

  // An editor object document is cached as its visual under its own name.
  CacheObjectDocument(engine->GetResourceCache(), file, engine->GetRenderer(), "File does not exist!");
  null_object_c* master = nullptr;
  null_object_c* copy = engine->LoadObject(file, true, &master);
  auto* geometry = dynamic_cast<geom_object_c*>(copy);
  if (geometry != nullptr) {
    // The body's model sits at the object, which is the model's origin
    // moved by the pivot and turned with the cannon: every vertex v becomes
    // (v·R − pivot)·R⁻¹, which for a rotation R is v − pivot·R⁻¹.
    matrix33_c inverse;
    inverse.SetRotation(orientation);
    inverse.Transpose();
    vector3_c offset;
    // For a cannon turned by 180 degrees about the vertical, a pivot of (1, 2, 0) becomes (-1, 2,
    // 0) here, and the vertices move by its negative, (1, -2, 0).
    offset.SetProduct(pivot, inverse);
    auto body = std::make_unique<collision_body_c>(this);
    // Keyed by the cache's master, which stays for the whole level: every
    // cannon of that file shares one model, and no other file can take
    // the key while the model lives.
    body->BuildModel(master, geometry, collisions->GetContext(), -offset);
    SetCollisionBody(body.release());
  }
  engine->ReleaseObject(copy);
}

void user_cannon_c::SetPosition(const vector3_c& _position)
{
  game_object_c::SetPosition(_position);
  if (model != nullptr)
    model->position = _position - pivot;
}

void user_cannon_c::SetOrientation(const euler_c& _orientation)
{
  game_object_c::SetOrientation(_orientation);
  if (model != nullptr)
    model->rotation = _orientation;
}

void user_cannon_c::Hit(const vector3_c&, float _damage, game_object_c*)
{
  if (Damage(_damage) >= 1.0f)
    Remove();
}

// Handles just the timer event with value 0. Each scan schedules the next, 4 to 10 times a second,
// so the chain runs until LeaveWorld removes the pending event.
void user_cannon_c::OnEvent(const game_event_t* _event)
{
  if (_event == nullptr || _event->code != TIME || _event->value != 0.0f)
    return;
  ScanTargets();
  if (level_services_c* services = GetLevelServices())
    services->ScheduleEvent(this, RandomFloat(0.1f, 0.25f), 0.0f);
}

void user_cannon_c::Deactivate()
{
  LeaveWorld();
  if (model != nullptr)
    model->SetVisibility(false, false);
}

void user_cannon_c::LeaveWorld()
{
  if (level_services_c* services = GetLevelServices())
    services->RemoveEvents(this);
  if (collision_body_c* body = GetCollisionBody())
    body->Unregister();
  if (octree_node_c* node = GetOctreeNode())
    node->UnlinkGameObject(this);
}

// Clears the list first, so without an octree there are no targets. The search volume is a cube,
// so an enemy towards a corner can be found beyond scan_distance.
void user_cannon_c::ScanTargets()
{
  targets.clear();
  octree_c* octree = GetLevelOctree();
  if (octree == nullptr)
    return;
  const vector3_c reach(scan_distance, scan_distance, scan_distance);
  std::vector<game_object_c*> found;
  octree->GetGameObjects(bounding_box_c(position - reach, position + reach), found, nullptr);
  for (game_object_c* object : found) {
    if (object != this && AreEnemies(this, object) && !object->IsDestroyed())
      targets.push_back(object);
  }
}

null_object_c* user_cannon_c::GetGunParent() const
{
  if (gun_layer != nullptr) {
    if (auto* parent = dynamic_cast<null_object_c*>(gun_layer->parent))
      return parent;
  }
  return model;
}

void user_cannon_c::ApplyLimits(euler_c& _angles) const
{
  LimitGunAngles(_angles, rest_angles, max_heading_delta, max_pitch_delta_up, max_pitch_delta_down);
}

// Turns the gun and returns the world point that the secondary weapon aims at. With the stick
// centred that point is 25 × 15 = 375 ahead of the camera. Missing input actions or an open menu
// give the zero vector and leave the gun as it is.
vector3_c user_cannon_c::Steer(float _dt)
{
  level_services_c* services = GetLevelServices();
  if (services == nullptr || up_action < 0 || left_action < 0 || services->IsInGameMenuOpen())
    return vector3_c();
  float up = services->GetInputActionValue(up_action);
  if (services->IsInvertY())
    up = -up;
  const float left = services->GetInputActionValue(left_action);

  vector3_c stick(left * stick_side, up * stick_up, stick_ahead);
  if (std::fabs(stick.x) < dead_side)
    stick.x = 0.0f;
  if (std::fabs(stick.y) < dead_up)
    stick.y = 0.0f;
  vector3_c direction = stick;
  vector3_c aim = stick * aim_scale;
  if (camera_c* camera = services->GetCameraObject()) {
    direction.SetProduct(stick, camera->GetWorldRotation());
    aim.SetProduct(stick * aim_scale, camera->GetWorldTransformation());
  }
  direction.Normalize();
  if (gun_layer == nullptr || model == nullptr)
    return aim;

  null_object_c* parent = GetGunParent();
  vector3_c local;
  // The gun layer's rotation is relative to its parent, so the world direction is brought into the
  // parent's space first.
  local.SetProduct(direction, parent->GetInverseWorldRotation());
  local.Normalize();

  euler_c angles;
  if (camera_chasing) {
    const vector3_c side_target = GetNormalized(gun_frame[1].Cross(local));
    const vector3_c up_target = GetNormalized(local.Cross(side_target));
    // The gun closes a share of the remaining gap, not a fixed angle: 90 degrees per second is
    // 1.571, and a step of 0.02 seconds closes about 3.1%. It therefore turns quickly at first and
    // slows as it nears the stick's direction.
    const float share = _dt * rotation_speed;
    gun_frame[0] += (side_target - gun_frame[0]) * share;
    gun_frame[1] += (up_target - gun_frame[1]) * share;
    gun_frame[2] += (local - gun_frame[2]) * share;
    matrix33_c frame;
    for (int row = 0; row < 3; ++row) {
      // Blending shortens the axes, so they are brought back to unit length before angles are
      // taken from them.
      gun_frame[row].Normalize();
      frame.m[row][0] = gun_frame[row].x;
      frame.m[row][1] = gun_frame[row].y;
      frame.m[row][2] = gun_frame[row].z;
    }
    angles.SetRotation(frame);
    ApplyLimits(angles);
  } else {
    angles.heading = left * max_heading_delta * 0.5f;
    // Maps up = 1 to max_pitch_delta_down, -1 to max_pitch_delta_up and 0 to the middle: limits of
    // -10 and 30 degrees give 10 for a centred stick.
    angles.pitch = max_pitch_delta_down + (1.0f - (up + 1.0f) * 0.5f) * (max_pitch_delta_up - max_pitch_delta_down);
    angles.bank = 0.0f;
  }
  gun_layer->rotation = angles;
  // Rebuilds the frame from the final angles, so the next chase step starts from where the gun
  // really points and not from a direction beyond the limits.
  matrix33_c rotation;
  rotation.SetRotation(angles);
  for (int row = 0; row < 3; ++row)
    gun_frame[row] = RowOf(rotation, row);
  // Works from the model inwards, because the gun layer's world transformation builds on its
  // parent's.
  model->CalculateWorldTransformation(nullptr);
  if (parent != model)
    parent->CalculateWorldTransformation(model);
  gun_layer->CalculateWorldTransformation(model);
  return aim;
}

vector3_c user_cannon_c::AutoTarget()
{
  if (primary == nullptr || primary->GetSlots().empty() || primary->GetCurrentSlot().node == nullptr)
    return vector3_c();
  const null_object_c* muzzle_node = primary->GetCurrentSlot().node;
  const vector3_c muzzle = muzzle_node->GetWorldTransformation().GetTranslation();
  const vector3_c forward = GetNormalized(RowOf(muzzle_node->GetWorldRotation(), 2));
  game_object_c* candidate = nullptr;
  if (auto_targeting) {
    // Picks the robot or AI plane closest to the muzzle axis, not the nearest one. The starting
    // value keeps out targets more than about 2.6 degrees off the axis.
    float best = lock_cosine;
    for (game_object_c* target : targets) {
      if (target->GetClassId() != robot_class && target->GetClassId() != ai_plane_class)
        continue;
      const float cosine = GetNormalized(target->GetPosition() - muzzle).Dot(forward);
      if (cosine > best) {
        best = cosine;
        candidate = target;
      }
    }
  }
  if (candidate == nullptr)
    return muzzle + forward * aim_distance;
  const float speed = primary->GetProjectileSpeed();
  // Aims at where the target will be when the shot arrives: 200 away at speed 400 is 0.5 seconds
  // ahead. A speed of 0 gives no lead instead of a division by zero.
  const float flight_time = speed > 0.0f ? (candidate->GetPosition() - muzzle).Length() / speed : 0.0f;
  const vector3_c predicted = candidate->GetPredictedPosition(flight_time);
  // The shot bends by 1 degree at most, so the aim point, 100 from the muzzle, lies no more than
  // about 1.75 off its axis.
  const vector3_c direction =
      GetNormalized(LimitMaxDeviation(GetNormalized(predicted - muzzle), lock_cone_cosine, forward));
  return muzzle + direction * aim_distance;
}

// Needs a primary weapon, which Update checks. The aim point is set before the shot, and when Fire
// returns false neither the animation nor the shake starts.
void user_cannon_c::FirePrimary(float _time)
{
  primary->SetAimPoint(AutoTarget());
  if (!primary->Fire(_time))
    return;
  if (animated && !animated_objects.empty()) {
    if (animation_mode == 0) {
      for (geom_object_c* object : animated_objects)
        object->time_offset = _time;
    } else if (animation_mode == 1) {
      // Mode 1 takes the objects in turn, one per shot: with two of them the index runs 0, 1, 0.
      // The first remainder keeps it inside the list.
      current_animated %= animated_objects.size();
      animated_objects[current_animated]->time_offset = _time;
      current_animated = (current_animated + 1) % animated_objects.size();
    }
  }
  if (shaking)
    shake_level = 1.0f;
}

void user_cannon_c::Shake(float _dt)
{
  if (!shaking || shake_node == nullptr || !(shake_level > 0.0f))
    return;
  // Mode 0 shakes at the level while firing; mode 1 starts a fresh shake
  // at full level and then decays it.
  auto next_offset = [&](const vector3_c& _min, const vector3_c& _max, const vector3_c& _current) {
    if (shake_mode == 0)
      return RandomBetween(_min, _max) * shake_level;
    // A level of exactly 1 marks a fresh shot. Later steps scale the previous offset, so the decay
    // compounds: levels of 0.9 and then 0.8 leave 0.9 and then 0.72 of the first offset.
    if (shake_level == 1.0f)
      return RandomBetween(_min, _max);
    return _current * shake_level;
  };
  const vector3_c position_offset = next_offset(shake_position_min, shake_position_max, shake_offset);
  // Adds just the change since the last step, so the node's own position is kept and offsets do
  // not pile up: going from 0.3 to 0.1 adds -0.2.
  shake_node->position += position_offset - shake_offset;
  shake_offset = position_offset;
  const vector3_c angle_offset = next_offset(shake_angle_min, shake_angle_max, shake_angle_offset);
  const vector3_c turn = angle_offset - shake_angle_offset;
  shake_node->rotation.heading += turn.x;
  shake_node->rotation.pitch += turn.y;
  shake_node->rotation.bank += turn.z;
  shake_angle_offset = angle_offset;
  if (shake_mode == 1)
    shake_level -= _dt * shake_decay;
  if (shake_level < shake_floor)
    shake_level = 0.0f;
}

void user_cannon_c::Update(float _time)
{
  // A long pause counts as 0.2 seconds at most, so the gun does not jump after it.
  const float dt = std::min(_time - last_update_time, max_step);
  last_update_time = _time;
  level_services_c* services = GetLevelServices();
  if (services == nullptr || model == nullptr)
    return;
  const vector3_c aim = Steer(dt);
  services->SetCannonFlag(true);
  services->ShowTargetMarkers(targets, _time);

  // A button counts only when fully pressed.
  const bool fire = !services->IsInGameMenuOpen() && primary != nullptr && fire_action >= 0 &&
                    services->GetInputActionValue(fire_action) == pressed;
  if (fire) {
    FirePrimary(_time);
  } else if (shaking && shake_mode == 0 && shake_node != nullptr) {
    // Shake lowers the level over time in mode 1 alone; in mode 0 it stays at 1 until the fire
    // button is let go.
    shake_level = 0.0f;
    shake_node->position -= shake_offset;
    shake_offset = vector3_c();
  }
  // The rockets go for the enemies the last scan found, those they can reach.
  if (secondary != nullptr && secondary->IsTargetBound())
    secondary->SetTargets(targets, _time);
  if (secondary != nullptr && fire_secondary_action >= 0 &&
      services->GetInputActionValue(fire_secondary_action) == pressed && secondary->HasAmmo()) {
    secondary->SetAimPoint(aim);
    secondary->Fire(_time);
  }

  if (game_camera_c* camera = services->GetGameCamera()) {
    // The camera null may hang below a node that Steer has just turned, so the chain is computed
    // again from the model inwards before its position is read.
    model->CalculateWorldTransformation(nullptr);
    if (auto* parent = dynamic_cast<null_object_c*>(camera_null->parent); parent != nullptr && parent != model)
      parent->CalculateWorldTransformation(model);
    camera_null->CalculateWorldTransformation(model);
    camera->position = camera_null->GetWorldTransformation().GetTranslation();
    const null_object_c* aimer = gun_layer != nullptr ? gun_layer : model;
    camera->angles = euler_c(RowOf(aimer->GetWorldRotation(), 2));
    camera->offset_scale = camera_chasing ? 1.0f : 0.0f;
    camera->mode = game_camera_c::mode_free;
  }
  // Comes after the camera is placed, so the new offset shows in world transformations when they
  // are next computed.
  Shake(dt);
}
