/*
 * Runs a robot that follows a walk path, attacks enemies it finds and topples when destroyed.
 * Scan, driven by a TIME event that reschedules itself, fills the weapon targets, the obstacles
 * and the attack target; Update calls Think, which acts on them according to the state. A state
 * change is requested through next_state, where −1 means none, and takes effect in the next Think.
 * Death takes the same way: Hit requests it, and entering the state removes the robot from
 * collisions and octree and swaps its model. The robot's position lies height_offset above the
 * model's origin.
 */
#include "actors/robot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "actors/actor_support.h"
#include "foundation/noise.h"
#include "foundation/random.h"
#include "foundation/script_loader.h"
#include "scene/aggregate.h"
#include "scene/null_object.h"
#include "scenefiles/walk_path.h"
#include "world/collision_body.h"
#include "world/collision_manager.h"
#include "world/engine_services.h"
#include "world/game_camera.h"
#include "world/game_math.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/object_document_cache.h"
#include "world/octree.h"
#include "world/parameter_registry.h"
#include "world/pathway.h"

namespace {

constexpr float degrees_to_radians = 0.017453292519943295f;
constexpr float half_pi = 1.5707964f;
// Longest step one frame may move or steer by; after a long pause the robot goes on from where it
// was without a leap.
constexpr float max_step = 0.2f;
constexpr float default_mass = 10000.0f;
constexpr float start_speed_share = 0.75f;
constexpr float hold_fire_time = 1.0f;
constexpr float scan_depth = 30.0f;
constexpr float scan_height_factor = 1.95f;
// Buildings smaller than this along every edge are driven over.
constexpr float obstacle_size = 7.0f;
constexpr float friendly_damage_share = 0.05f;
constexpr float min_shaking_damage = 0.5f;
constexpr float control_loss_per_damage = 2.25f;
constexpr float fall_noise = 0.05f;
constexpr float camera_shake_time = 0.75f;
constexpr float camera_shake_strength = 1.0f;
const class_id_t mass_param = MakeClassId("mass");
const class_id_t building_class = MakeClassId("buil");

float Radians(const script_loader_c& _reader)
{
  return _reader.GetFloat(1u) * degrees_to_radians;
}

} // namespace

robot_c::robot_c()
{
  target_number = GetTargetCounter()++;
  SetTargetKind(2);
  // The scan clears and refills this vector, which keeps its capacity, so scans of up to 256
  // objects need no allocation.
  scan_result.reserve(256);
}

robot_c::~robot_c()
{
  // Comes first, so no event, octree node or collision body still refers to the robot while its
  // model is released.
  LeaveWorld();
  DetachEffects();
  ReleaseShotModel(model);
}

void robot_c::Initialize(const creation_params_t& _params)
{
  game_object_c::Initialize(_params);
  // Robots can be initialized again: the type is loaded when there is no model yet, and a robot
  // whose model was swapped at death gets the intact one back.
  if (model == nullptr && model_kind == 0)
    LoadType(_params);
  else if (model_kind != 0)
    SetModelKind(0);

  // Raised here and lowered again in PlaceModel: with an offset of 3, a start height of 10 puts
  // the position at 13 and the model at 10.
  SetPosition(_params.position + vector3_c(0.0f, height_offset, 0.0f));
  game_object_c::SetOrientation(_params.orientation);
  const vector3_c direction(_params.orientation);
  frame.Set(vector3_c(0.0f, 1.0f, 0.0f), direction, position);
  if (model != nullptr) {
    model->position = _params.position;
    model->rotation = _params.orientation;
  }
  SetVelocity(direction * (start_speed_share * base_max_speed));
  smoothed_acceleration = vector3_c();
  max_speed = base_max_speed;
  acceleration = base_acceleration;
  if (model != nullptr)
    model->SetVisibility(true, true);
  hold_fire = false;
  fall_finished = false;

  level_services_c* services = GetLevelServices();
  // Without a positive scale the robot gets its model and placement but enters neither octree nor
  // collisions and starts no scans.
  if (_params.scale > 0.0f && services != nullptr) {
    if (octree_c* octree = GetLevelOctree())
      octree->AddGameObject(this, nullptr);
    if (collision_manager_c* collisions = services->GetCollisionManager())
      collisions->AddBody(GetCollisionBody());
    state = robot_patrol;
    next_state = -1;
    // Entered directly, because SwitchState skips the enter handler when the requested state is
    // already the current one.
    EnterState(robot_patrol);
    // The random delay spreads the first scans of robots that are created together.
    services->ScheduleEvent(this, RandomFloat(0.0f, 0.2f), 0.0f);
  }
  // Set to the present, so the first Think does not count the time before the robot existed as its
  // step.
  last_update_time = services != nullptr ? services->GetLevelTime() : 0.0f;
}

void robot_c::LoadType(const creation_params_t& _params)
{
  const param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
  model_file = set.GetString(param_id_geom);
  mass = set.Has(mass_param, param_float) ? set.GetFloat(mass_param) : default_mass;
  null_object_c* master = nullptr;
  if (engine_services_c* engine = GetEngineServices()) {
    CacheObjectDocument(engine->GetResourceCache(), model_file.GetData(), engine->GetRenderer());
    model = engine->LoadObject(model_file.GetData(), true, &master);
  }
  SetBoundingBoxFromModel(model);
  // Robots of one model share the box model, keyed by the cache's master.
  BuildCollisionBox(master);
  if (level_services_c* services = GetLevelServices(); services != nullptr && model != nullptr)
    services->AddObject(model);
  // Must follow the loading of the model, since weapon_slot lines collect their nodes from it.
  LoadParameters(_params);
  // One target per weapon under the same index, so it can be sized only after the parameters have
  // created the weapons.
  weapon_targets.assign(weapons.size(), nullptr);
  if (rotating_layer.GetLength() != 0) {
    if (auto* aggregate = dynamic_cast<aggregate_c*>(model)) {
      const auto& objects = aggregate->GetObjects();
      // The name is looked up among the aggregate's direct objects only; a model that is no
      // aggregate is not checked.
      if (std::none_of(objects.begin(), objects.end(),
                       [this](const null_object_c* _object) { return _object->name == rotating_layer; }))
        throw std::runtime_error("Cannot find rotating layer!");
    }
  }
}

void robot_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (ReadExplosionParameter(_reader, _keyword, explosion_anim, explosion_sound))
    return;
  if (_keyword == "max_speed") {
    // The base value is kept apart because Initialize restores the current one from it;
    // acceleration works the same way.
    base_max_speed = max_speed = _reader.GetFloat(1u);
  } else if (_keyword == "disable_rotation") {
    disable_rotation = _reader.GetFloat(1u) != 0.0f;
  } else if (_keyword == "acceleration") {
    base_acceleration = acceleration = _reader.GetFloat(1u);
  } else if (_keyword == "attack_area_radius") {
    attack_area_radius = _reader.GetFloat(1u);
  } else if (_keyword == "scanning_radius") {
    scanning_radius = _reader.GetFloat(1u);
  } else if (_keyword == "weapon_slot") {
    weapon_c::CollectWeaponSlots(model, _reader.GetInt(1u), string_c(_reader.GetParameter(2u)), slot_table);
  } else if (_keyword == "add_weapon") {
    if (weapon_c* weapon = weapon_c::CreateFromCommand(_reader, "robot_c")) {
      // The slot table arrives as the weapon_slot lines so far have filled it, so those lines
      // belong before the weapon that uses them.
      weapon->Install(this, slot_table);
      weapons.push_back(weapon);
      // The last weapon added stays current. Its muzzle is where ChooseAttackTarget measures from,
      // and a robot without one does not scan.
      current_weapon = weapon;
    }
  } else if (_keyword == "destroyed_model") {
    // The first value wins; later lines with this keyword change nothing.
    if (destroyed_model_file.GetLength() == 0)
      destroyed_model_file = _reader.GetParameter(1u);
  } else if (_keyword == "fall_down_when_die") {
    fall_down_when_die = _reader.GetInt(1u) != 0;
  } else if (_keyword == "fall_down_pitch_limit") {
    fall_pitch_limit = Radians(_reader);
  } else if (_keyword == "use_banking") {
    use_banking = _reader.GetInt(1u) != 0;
  } else if (_keyword == "rotating_layer") {
    if (rotating_layer.GetLength() == 0)
      rotating_layer = _reader.GetParameter(1u);
  }
  // "max_heading_delta", "max_pitch_delta_up", "max_pitch_delta_down" and
  // "rotation_speed" are accepted and steer nothing: the rotating layer
  // keeps its rest orientation.
}

// Builds the patrol path from the distinct points of the given one. Null keeps the present path,
// but any other argument drops it first, so a path with fewer than two distinct points leaves the
// robot without one and Patrol does not steer.
void robot_c::SetWalkPath(const walk_path_c* _path)
{
  if (_path == nullptr)
    return;
  walk_path.reset();
  std::vector<vector3_c> points;
  const uint count = _path->GetKeyCount();
  for (uint i = 0; i < count; ++i) {
    const vector3_c point = _path->GetPoint(i);
    // A point repeated would make a segment without length or direction.
    if (points.empty() || point != points.back())
      points.push_back(point);
  }
  // Removes copies of the first point from the end: A, B, B, C, A has become A, B, C, A above and
  // ends as A, B, C.
  while (points.size() > 1 && points.back() == points.front())
    points.pop_back();
  if (points.size() < 2)
    return;
  walk_path = std::make_unique<polyline_pathway_c>(static_cast<unsigned>(points.size()), points.data(),
                                                   path_radius, true);
}

// Swaps the visible model: kind 0 is the intact one, any other kind the destroyed one. The kind is
// recorded before loading, so asking for the same kind again does nothing, even when the load gave
// no model.
void robot_c::SetModelKind(int _kind)
{
  if (_kind == model_kind)
    return;
  model_kind = _kind;
  const string_c& file = _kind == 0 ? model_file : destroyed_model_file;
  null_object_c* next = nullptr;
  if (engine_services_c* engine = GetEngineServices(); engine != nullptr && file.GetLength() != 0) {
    CacheObjectDocument(engine->GetResourceCache(), file.GetData(), engine->GetRenderer());
    next = engine->LoadObject(file.GetData(), true);
  }
  // Weapon slots point at nodes inside the model, so the swap has to take the slot table and the
  // weapons along.
  ReplaceActorModel(*this, model, next, slot_table, weapons);
  if (model == nullptr)
    return;
  model->SetVisibility(true, true);
  model->position = position;
  model->rotation = orientation;
}

void robot_c::SetPosition(const vector3_c& _position)
{
  game_object_c::SetPosition(_position);
  // Steering and movement read the frame, so its position must change together with the object's.
  frame.position = _position;
}

vector3_c robot_c::GetPredictedPosition(float _dt) const
{
  // Constant acceleration: with velocity 10 and acceleration 2 along one axis, a _dt of 2 gives 20
  // + 4 = 24 ahead. Shooters use this to lead their aim.
  return position + velocity * _dt + smoothed_acceleration * (0.5f * _dt * _dt);
}

void robot_c::Update(float _time)
{
  UpdateControlLoss(_time);
  // Think overwrites last_update_time, so the old value is saved for the step length and the
  // shake.
  const float previous = last_update_time;
  Think(_time);
  // At speed 10 a gap of 0.5 moves the robot 2, not 5, because the step is capped.
  if (track_speed != 0.0f && !IsDestroyed())
    SetPosition(position + frame.forward * (track_speed * std::min(_time - previous, max_step)));
  else
    SetPosition(position);
  PlaceModel();
  if (IsOutOfControl())
    ShakeModel(_time, previous);
}

void robot_c::PlaceModel()
{
  if (model == nullptr)
    return;
  model->position = vector3_c(position.x, position.y - height_offset, position.z);
  model->rotation = orientation;
}

// Adds random angles to the model only. PlaceModel resets the rotation just before, so the shaking
// does not add up and the robot's own orientation stays as it was.
void robot_c::ShakeModel(float _time, float _previous)
{
  if (model == nullptr)
    return;
  const float progress = GetControlLossProgress(_time);
  // The swing grows from nothing to its peak halfway through the loss of control and dies away
  // again: a frame of 0.02 gives 0.02 at progress 0.5 and 0.004 at progress 0.1.
  const float amplitude = (_time - _previous) * 2.0f * std::min(progress, 1.0f - progress);
  model->rotation = euler_c(orientation.heading + RandomFloat(-1.0f, 1.0f) * amplitude,
                            orientation.pitch + RandomFloat(-1.0f, 1.0f) * amplitude,
                            orientation.bank + RandomFloat(-1.0f, 1.0f) * amplitude);
}

void robot_c::Think(float _time)
{
  const float dt = std::min(_time - last_update_time, max_step);
  last_update_time = _time;
  // Counted from the latest request, so further friendly hits prolong the pause.
  if (_time - hold_fire_start > hold_fire_time)
    hold_fire = false;
  ProbeGround();
  // Before the handlers, so a state requested by Scan or Hit acts in this frame, while one
  // requested by a handler waits for the next.
  if (next_state != -1)
    SwitchState();
  switch (state) {
  case robot_patrol:
    Patrol(dt);
    break;
  case robot_attack:
    Attack(dt);
    break;
  case robot_dying:
    Dying(dt);
    break;
  default:
    break;
  }
}

void robot_c::SwitchState()
{
  // Every state's leave handler does nothing.
  if (next_state != state) {
    state = next_state;
    EnterState(state);
  }
  next_state = -1;
}

void robot_c::EnterState(int _state)
{
  if (_state == robot_patrol)
    attack_target = nullptr;
  else if (_state == robot_dying)
    OnDyingEnter();
}

void robot_c::OnEvent(const game_event_t* _event)
{
  if (_event == nullptr)
    return;
  level_services_c* services = GetLevelServices();
  if (_event->code == TIME && _event->value == 0.0f) {
    Scan();
    // Rescheduled even when Scan returned early, as it does for a dying robot; the chain ends when
    // LeaveWorld removes the events.
    if (services != nullptr)
      services->ScheduleEvent(this, 0.1f + RandomFloat(0.0f, 0.1f), 0.0f);
  } else if (_event->code == TIME && _event->value == 1.0f) {
    ProbeGround();
    if (services != nullptr)
      services->ScheduleEvent(this, RandomFloat(0.0f, 0.1f), 1.0f);
  } else if (_event->code == STOP_SHOOTING) {
    hold_fire = true;
    // Taken from the clock that Think compares with, not from the event.
    hold_fire_start = last_update_time;
  }
}

// Gives the muzzle's place and direction in the world. On false both outputs are untouched, which
// lets ChooseAttackTarget pass the robot's own position as a fallback.
bool robot_c::GetSlotFrame(weapon_c* _weapon, vector3_c& _position, vector3_c& _forward)
{
  if (_weapon == nullptr || _weapon->GetSlots().empty() || _weapon->GetCurrentSlot().node == nullptr)
    return false;
  const null_object_c* node = _weapon->GetCurrentSlot().node;
  _position = node->GetWorldTransformation().GetTranslation();
  const matrix33_c& rotation = node->GetWorldRotation();
  // The third row of the rotation is the node's forward axis.
  _forward = vector3_c(rotation.m[2][0], rotation.m[2][1], rotation.m[2][2]);
  return true;
}

void robot_c::Scan()
{
  if (current_weapon == nullptr || state == robot_dying || IsDestroyed())
    return;
  scan_result.clear();
  if (octree_c* octree = GetLevelOctree()) {
    const float r = scanning_radius;
    // Reaches further up than down: with a radius of 100 the box runs from 30 below the robot to
    // 195 above it.
    const bounding_box_c box(vector3_c(position.x - r, position.y - scan_depth, position.z - r),
                             vector3_c(position.x + r, position.y + scan_height_factor * r, position.z + r));
    octree->GetGameObjects(box, scan_result, nullptr);
  }
  // Weapon targets are renewed while attacking too; the attack target below is chosen only on
  // patrol and then kept until Attack drops it.
  for (size_t i = 0; i < weapons.size(); ++i)
    ChooseWeaponTarget(static_cast<int>(i));

  obstacles.clear();
  for (const game_object_c* object : scan_result) {
    if (object->GetClassId() != building_class)
      continue;
    const bounding_box_c box = object->GetWorldBoundingBox();
    if (!box.IsValid())
      continue;
    const vector3_c size = box.max - box.min;
    // One long edge is enough to count: a building of 4 × 6 × 8 stays an obstacle if it is near
    // enough.
    if (std::max({size.x, size.y, size.z}) < obstacle_size ||
        (object->GetPosition() - position).Length() > attack_area_radius)
      continue;
    const vector3_c& at = object->GetPosition();
    // The centre is lowered by half the box height: a building at height 20 that is 12 tall is
    // entered at 14.
    obstacles.push_back({vector3_c(at.x, at.y - size.y * 0.5f, at.z), object->GetBoundingRadius()});
  }

  if (state != robot_patrol)
    return;
  ChooseAttackTarget();
  // The cooldown is compared with the level time, so it holds the moment before which no attack
  // may begin.
  if (attack_target != nullptr && last_update_time >= attack_cooldown) {
    attack_cooldown = 0.0f;
    next_state = robot_attack;
  }
}

// Hands the weapon the whole scan, then looks for the enemy closest to its line of fire, within
// range. A target-bound weapon picks its own targets, so its entry here stays null.
void robot_c::ChooseWeaponTarget(int _index)
{
  weapon_c* weapon = weapons[size_t(_index)];
  weapon->SetTargets(scan_result, last_update_time);
  game_object_c*& target = weapon_targets[size_t(_index)];
  target = nullptr;
  vector3_c origin;
  vector3_c forward;
  if (weapon->IsTargetBound() || !GetSlotFrame(weapon, origin, forward))
    return;
  forward = GetNormalized(forward);
  const float range = weapon->GetRange();
  // The field of fire is the full angle, so half of it bounds the search: 60° gives a cosine of
  // about 0.866, and whatever lies further off the axis fails the first comparison.
  float best = std::cos(weapon->GetFieldOfFire() * 0.5f);
  for (game_object_c* object : scan_result) {
    if (object == this || object->IsDestroyed() || !AreEnemies(this, object))
      continue;
    const vector3_c to_object = object->GetPosition() - origin;
    if (to_object.LengthSquared() > range * range)
      continue;
    const float cosine = GetNormalized(to_object).Dot(forward);
    if (cosine > best) {
      best = cosine;
      target = object;
    }
  }
}

// Weighs distance against direction in a single pass, so the result can depend on the order of the
// scan. The first enemy is accepted because it beats the infinite distance.
void robot_c::ChooseAttackTarget()
{
  vector3_c muzzle = position;
  vector3_c unused;
  GetSlotFrame(current_weapon, muzzle, unused);
  float best_distance = std::numeric_limits<float>::infinity();
  float best_alignment = -1.0f;
  attack_target = nullptr;
  for (game_object_c* object : scan_result) {
    if (object == this || !AreEnemies(this, object))
      continue;
    const vector3_c to_object = object->GetPosition() - muzzle;
    const float distance = to_object.LengthSquared();
    const float alignment = GetNormalized(to_object).Dot(frame.forward);
    // A nearer enemy takes over, as does one ahead when the best so far is behind. A farther one
    // ahead needs over 1.5 times the alignment: against 0.4, 0.7 wins and 0.55 does not.
    if (distance < best_distance || (best_alignment < 0.0f && alignment > 0.0f) ||
        (best_alignment > 0.0f && alignment > 0.0f && alignment > 1.5f * best_alignment)) {
      attack_target = object;
      best_distance = distance;
      best_alignment = alignment;
    }
  }
}

void robot_c::Patrol(float _dt)
{
  if (walk_path != nullptr)
    Steer(false, _dt);
}

void robot_c::Attack(float _dt)
{
  // Tested before every use, since the target may have been destroyed after the scan that chose
  // it.
  if (attack_target == nullptr || attack_target->IsDestroyed()) {
    attack_target = nullptr;
    next_state = robot_patrol;
    return;
  }
  Steer(true, _dt);
  // Holding fire stops only the weapons; the robot keeps steering at its target.
  if (hold_fire)
    return;
  for (size_t i = 0; i < weapons.size(); ++i)
    FireWeapon(weapons[i], static_cast<int>(i), last_update_time);
}

void robot_c::FireWeapon(weapon_c* _weapon, int _index, float _time)
{
  if (_weapon->IsTargetBound()) {
    if (!_weapon->GetTargets().empty())
      _weapon->Fire(_time);
    return;
  }
  const game_object_c* target = weapon_targets[size_t(_index)];
  vector3_c muzzle;
  vector3_c forward;
  // The entry dates from the last scan, so the target may be a wreck by now.
  if (target == nullptr || target->IsDestroyed() || !GetSlotFrame(_weapon, muzzle, forward))
    return;
  const float distance = (target->GetPosition() - muzzle).Length();
  const float speed = _weapon->GetProjectileSpeed();
  vector3_c offset;
  offset.SetRandomUnit();
  if (level_services_c* services = GetLevelServices())
    offset *= services->GetDispersion(distance);
  else
    offset = vector3_c();
  // Distance 300 at speed 600 aims 0.5 ahead; a weapon without a positive speed aims at the
  // present position.
  _weapon->SetAimPoint(target->GetPredictedPosition(speed > 0.0f ? distance / speed : 0.0f) + offset);
  _weapon->Fire(_time);
}

void robot_c::Hit(const vector3_c&, float _damage, game_object_c* _source)
{
  if (IsDestroyed())
    return;
  float damage = _damage;
  // A friend who hits the robot is told to stop shooting, and the damage shrinks to a twentieth:
  // 100 counts as 5.
  if (_source != nullptr && AreFriends(this, _source)) {
    game_event_t event;
    event.code = STOP_SHOOTING;
    event.sender = this;
    _source->OnEvent(&event);
    damage *= friendly_damage_share;
  }
  // The pending state counts too, because further hits can arrive before Think makes the switch.
  const bool dying = state == robot_dying || next_state == robot_dying;
  bool died = false;
  if (Damage(damage) >= 1.0f && !dying) {
    next_state = robot_dying;
    died = true;
  }
  // A hit of 2 passes 4.5 to LoseControl. A friendly hit of 8 has shrunk to 0.4 by here and shakes
  // nothing.
  if (!died && !dying && damage >= min_shaking_damage)
    LoseControl(damage * control_loss_per_damage);
}

void robot_c::OnDyingEnter()
{
  death_time = last_update_time;
  fall_rate = vector3_c();
  // Dying adds x to the heading, y to the pitch and z to the bank. The pitch part has a fixed size
  // and a random sign, so the robot topples either way at the same pace with a little random
  // twist.
  fall_spin = vector3_c(RandomFloat(-0.3f, 0.3f), RandomFloat() > 0.5f ? -0.5f : 0.5f, RandomFloat(-0.3f, 0.3f));
  SetVelocity(vector3_c());
  smoothed_acceleration = vector3_c();
  if (level_services_c* services = GetLevelServices()) {
    if (explosion_sound.file.GetLength() != 0)
      services->PlaySound(explosion_sound, position, vector3_c());
    if (explosion_anim.file.GetLength() != 0)
      services->PlayEffect(explosion_anim, position, vector3_c());
  }
  // Out of collisions and octree at once, so the wreck is no longer found by searches while its
  // death still plays.
  if (collision_body_c* body = GetCollisionBody())
    body->Unregister();
  if (octree_node_c* node = GetOctreeNode())
    node->UnlinkGameObject(this);
  SetModelKind(1);
  const bounding_box_c box = GetModelBox(model);
  // Must follow the swap, as the offset is taken from the box of the new model.
  height_offset = box.IsValid() ? box.GetCentre().y : 0.0f;
  // A robot that does not fall counts as finished from the start, so Dying leaves its orientation
  // alone.
  fall_finished = !fall_down_when_die;
}

void robot_c::Dying(float _dt)
{
  // The model's own channels play the death from the moment of death.
  if (model != nullptr)
    model->time_offset = death_time;
  if (!fall_finished) {
    // The limit is the angle left to lying flat: 10° ends the fall at a pitch of 80°, about 1.396.
    const float limit = half_pi - fall_pitch_limit;
    if (-limit < orientation.pitch && orientation.pitch < limit) {
      // The rate itself grows, so the fall speeds up: at a pitch spin of 0.5, leaving out the
      // noise, an upright robot needs about 2.4 to reach 80°.
      fall_rate += fall_spin * _dt;
      const float noise = fall_noise * PerlinNoise1(std::fmod(last_update_time, 256.0f), 1);
      game_object_c::SetOrientation(euler_c(orientation.heading + fall_rate.x * _dt + noise,
                                            orientation.pitch + fall_rate.y * _dt + noise,
                                            orientation.bank + fall_rate.z * _dt + noise));
    } else {
      // Ends this branch for good, so the camera shakes once per fall.
      fall_finished = true;
      if (level_services_c* services = GetLevelServices())
        if (game_camera_c* camera = services->GetGameCamera())
          camera->Shake(camera_shake_time, camera_shake_strength);
    }
  }
  if (model != nullptr)
    model->rotation = orientation;
}

// Keeps the loaded model, only hidden, for a later Initialize; the walk path is dropped and has to
// be set again.
void robot_c::Deactivate()
{
  LeaveWorld();
  if (model != nullptr)
    model->SetVisibility(false, false);
  walk_path.reset();
}

// Runs from Deactivate and again from the destructor, and after a death has already done the last
// two steps, so each step must bear being repeated.
void robot_c::LeaveWorld()
{
  if (level_services_c* services = GetLevelServices())
    services->RemoveEvents(this);
  if (octree_node_c* node = GetOctreeNode())
    node->UnlinkGameObject(this);
  if (collision_body_c* body = GetCollisionBody())
    body->Unregister();
}

// Prepares what is first needed at the moment of death, so loading does not stall the game there.
// The file names come from the parameters, so the type has to be loaded before this call.
void robot_c::Preload(int _count)
{
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    return;
  resource_cache_c& cache = engine->GetResourceCache();
  for (const string_c* file : {&destroyed_model_file, &explosion_anim.file}) {
    if (file->GetLength() == 0)
      continue;
    CacheObjectDocument(cache, file->GetData(), engine->GetRenderer());
    cache.PreloadObject(file->GetData(), engine->GetRenderer(), _count);
  }
  if (sound_system_c* sound = engine->GetSoundSystem(); sound != nullptr && explosion_sound.file.GetLength() != 0)
    cache.PreloadSound(explosion_sound.file.GetData(), sound, _count, game_sound_flags);
}
