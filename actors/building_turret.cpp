// building_c as a turret: slots and gun layers bound to the model, target
// scans, per-slot targets, turning gun layers and firing.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "actors/actor_support.h"
#include "actors/building.h"
#include "foundation/string.h"
#include "scene/aggregate.h"
#include "scene/null_object.h"
#include "world/game_math.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/octree.h"

namespace {

// Scans reach this far below sea level whatever the building's height.
constexpr float scan_floor = -10.0f;
// The box's top lies this many scanning radii above the building: at height 50 with a radius of
// 200 it is 50 + 1.5 * 200 = 350.
constexpr float scan_height_factor = 1.5f;

vector3_c RowOf(const matrix33_c& _m, int _row)
{
  return {_m.m[_row][0], _m.m[_row][1], _m.m[_row][2]};
}

vector3_c WorldPosition(const null_object_c* _node)
{
  return _node->GetWorldTransformation().GetTranslation();
}

// Row 2 of a rotation is its forward axis; AimGunLayer writes its rows in the same order: right,
// up, forward.
vector3_c WorldForward(const null_object_c* _node)
{
  return RowOf(_node->GetWorldRotation(), 2);
}

// The walk starts at the parent, so a node does not count as its own ancestor, and a null node
// gives false.
bool IsAncestor(const entity_c* _ancestor, const entity_c* _node)
{
  for (const entity_c* parent = _node != nullptr ? _node->parent : nullptr; parent != nullptr;
       parent = parent->parent) {
    if (parent == _ancestor)
      return true;
  }
  return false;
}

// The model and its nodes at the building's current place.
void UpdateWorldTransformations(null_object_c* _model)
{
  if (_model == nullptr)
    return;
  _model->CalculateWorldTransformation(nullptr);
  if (auto* aggregate = dynamic_cast<aggregate_c*>(_model))
    aggregate->CalculateChildrenWorldTransformation(aggregate);
}

} // namespace

// The recorded slot names, layer names and weapons stay, so BuildGunLayers can bind them again to
// another model. With gun_layers empty, UpdateTurrets returns at once.
void building_c::ForgetGunLayers()
{
  slot_table.clear();
  gun_layers.clear();
  gun_rest.clear();
  gun_current.clear();
  slot_nodes.clear();
  slot_layers.clear();
  slot_targets.clear();
  has_named_gun_layers = false;
}

// Fills arrays that must stay in step: gun_layers, gun_rest and gun_current share the layer index,
// slot_nodes, slot_layers and slot_targets the slot index, and slot_cursors the weapon index. They
// hold pointers into the current model, so a change of model needs a new call.
void building_c::BuildGunLayers()
{
  ForgetGunLayers();
  if (slot_names.empty())
    return;
  for (size_t i = 0; i < slot_names.size(); ++i)
    weapon_c::CollectWeaponSlots(model, slot_types[i], slot_names[i], slot_table);
  for (weapon_c* weapon : weapons)
    weapon->Install(this, slot_table);

  if (!gun_layer_names.empty()) {
    has_named_gun_layers = true;
    for (size_t k = 0; k < gun_layer_names.size(); ++k) {
      null_object_c* layer = FindModelChild(model, gun_layer_names[k].GetData());
      if (layer == nullptr)
        throw std::runtime_error("Cannot find gun layer!");
      bool attached = false;
      for (const weapon_slot_t& slot : slot_table) {
        if (IsAncestor(layer, slot.node)) {
          slot_nodes.push_back(slot.node);
          slot_layers.push_back(static_cast<int>(k));
          attached = true;
        }
      }
      // A named layer takes its target from a slot below it, so one without a slot is refused here
      // rather than failing later in AimGunLayer.
      if (!attached)
        throw std::runtime_error("Weapon slot not attached to the layer!");
      gun_layers.push_back(layer);
      gun_rest.push_back(layer->rotation);
      matrix33_c current;
      current.SetRotation(layer->rotation);
      gun_current.push_back(current);
    }
  } else if (model != nullptr) {
    // Without named layers the whole model is the single layer 0. has_named_gun_layers stays
    // false, so it is not turned, but its slots still get targets and fire.
    gun_layers.push_back(model);
    gun_rest.push_back(model->rotation);
    matrix33_c current;
    current.SetRotation(model->rotation);
    gun_current.push_back(current);
    for (const weapon_slot_t& slot : slot_table) {
      slot_nodes.push_back(slot.node);
      slot_layers.push_back(0);
    }
  }
  slot_table.clear();
  if (slot_nodes.size() != slot_layers.size())
    throw std::runtime_error("Parent-children relation mismatch!");
  slot_targets.assign(slot_nodes.size(), nullptr);
  slot_cursors.assign(weapons.size(), 0);
}

// Replaces the target list and hands it to the weapons. Without an octree the list ends up empty,
// and the weapons are given that empty list too.
void building_c::ScanTargets()
{
  if (IsDestroyed() || weapons.empty())
    return;
  targets.clear();
  if (octree_c* octree = GetLevelOctree()) {
    const float r = scanning_radius;
    const bounding_box_c box(vector3_c(position.x - r, scan_floor, position.z - r),
                             vector3_c(position.x + r, position.y + scan_height_factor * r, position.z + r));
    octree->GetGameObjects(box, targets, nullptr);
  }
  // Only the opposite team number stays: a building of team 1 keeps objects of team -1 and drops
  // those of team 0 or 1.
  std::erase_if(targets, [this](const game_object_c* _object) {
    return _object == this || _object->GetTeam() != -team || _object->IsDestroyed();
  });
  for (weapon_c* weapon : weapons)
    weapon->SetTargets(targets, last_update_time);
}

// Keeps the slot's target while it is alive, in range and not behind the slot (cosine of at least
// 0, up to 90 degrees off the forward axis). Otherwise it picks anew, which may also leave the
// slot without a target.
void building_c::CheckSlotTarget(int _slot, weapon_c* _weapon)
{
  const game_object_c* target = slot_targets[size_t(_slot)];
  if (target != nullptr && !target->IsDestroyed()) {
    const null_object_c* node = slot_nodes[size_t(_slot)];
    const vector3_c to_target = target->GetPosition() - WorldPosition(node);
    const float range = _weapon->GetRange();
    if (to_target.LengthSquared() <= range * range && GetNormalized(to_target).Dot(WorldForward(node)) >= 0.0f)
      return;
  }
  ChooseSlotTarget(_slot, _weapon);
}

// Picks the target closest to the forward axis by angle, not by distance. The threshold rises with
// each find: from -0.3, cosines 0.2, 0.9 and 0.5 select the second, since 0.5 no longer passes
// 0.9. With no match the slot's target becomes null.
void building_c::ChooseSlotTarget(int _slot, weapon_c* _weapon)
{
  game_object_c* best = nullptr;
  if (!targets.empty()) {
    const null_object_c* node = slot_nodes[size_t(_slot)];
    const vector3_c origin = WorldPosition(node);
    const vector3_c forward = WorldForward(node);
    const float range = _weapon->GetRange();
    float threshold = detection_cosine;
    for (game_object_c* target : targets) {
      const vector3_c to_target = target->GetPosition() - origin;
      if (to_target.LengthSquared() > range * range)
        continue;
      const float cosine = GetNormalized(to_target).Dot(forward);
      if (cosine > threshold) {
        best = target;
        threshold = cosine;
      }
    }
  }
  slot_targets[size_t(_slot)] = best;
}

// World transformations come first because aiming and firing read them. Aiming precedes the
// hold-fire test, so layers keep turning towards their last targets while the guns are silent; new
// targets are chosen only in FireWeapon.
void building_c::UpdateTurrets(float _time, float _dt)
{
  if (weapons.empty() || gun_layers.empty() || IsDestroyed())
    return;
  UpdateWorldTransformations(model);
  if (has_named_gun_layers)
    AimGunLayers(_dt);
  if (_time - stop_shooting_time <= hold_fire_time)
    return;
  for (size_t n = 0; n < weapons.size(); ++n)
    FireWeapon(_time, _dt, weapons[n], static_cast<int>(n));
}

void building_c::AimGunLayers(float _dt)
{
  for (size_t k = 0; k < gun_layers.size(); ++k)
    AimGunLayer(static_cast<int>(k), _dt);
  // The layers have new rotations now; without this FireWeapon would test and shoot along the
  // directions from before the turn.
  UpdateWorldTransformations(model);
}

// Turns a layer a step towards the target of its first slot; targets of its other slots do not
// steer it. With no living target it keeps its present angles.
void building_c::AimGunLayer(int _layer, float _dt)
{
  const auto first = std::find(slot_layers.begin(), slot_layers.end(), _layer);
  if (first == slot_layers.end())
    throw std::runtime_error("Cannot find gun child!");
  const game_object_c* target = slot_targets[size_t(first - slot_layers.begin())];
  if (target == nullptr || target->IsDestroyed())
    return;
  null_object_c* layer = gun_layers[size_t(_layer)];
  const null_object_c* frame = dynamic_cast<const null_object_c*>(layer->parent);
  if (frame == nullptr)
    frame = model;
  // The layer's rotation is relative to its parent, so both directions are brought from world
  // space into the parent's space before they are compared.
  matrix33_c parent_inverse;
  parent_inverse.SetIdentity();
  if (frame != nullptr && frame != layer)
    parent_inverse.SetInverse(frame->GetWorldRotation());

  vector3_c desired;
  desired.SetProduct(target->GetPosition() - WorldPosition(layer), parent_inverse);
  desired = GetNormalized(desired);
  vector3_c forward;
  forward.SetProduct(WorldForward(layer), parent_inverse);
  forward = GetNormalized(forward);

  vector3_c axis;
  float angle = 0.0f;
  RotationBetween(forward, desired, axis, angle);
  if (angle > 0.0f) {
    matrix33_c turn;
    // The step shrinks as the layer closes in: with a speed of 1 and _dt of 0.1, an angle of 2
    // gives a turn of 0.1, an angle of 0.5 only 0.05.
    turn.SetRotation(GetNormalized(axis), _dt * std::min(rotation_speed, angle));
    forward.SetProduct(vector3_c(forward), turn);
    forward = GetNormalized(forward);
  }

  // The previous up axis serves as a hint to rebuild three perpendicular axes around the new
  // forward.
  matrix33_c& current = gun_current[size_t(_layer)];
  const vector3_c right = GetNormalized(RowOf(current, 1).Cross(forward));
  const vector3_c up = forward.Cross(right);
  matrix33_c turned;
  const vector3_c rows[3] = {right, up, forward};
  for (int row = 0; row < 3; ++row) {
    turned.m[row][0] = rows[row].x;
    turned.m[row][1] = rows[row].y;
    turned.m[row][2] = rows[row].z;
  }
  euler_c angles(turned);
  LimitGunAngles(angles, gun_rest[size_t(_layer)], max_heading_delta, max_pitch_delta_up, max_pitch_delta_down);
  // The limited angles go into both places, so the next step starts from the pose the layer really
  // has.
  current.SetRotation(angles);
  layer->rotation = angles;
}

// Tries the weapon's slots in turn, beginning after the one that fired last, and fires at most
// once per call. With three slots and the cursor at 0 the order is 1, 2, 0; with a single slot,
// index 1 wraps to 0 and is the final round.
void building_c::FireWeapon(float _time, float, weapon_c* _weapon, int _index)
{
  const std::vector<weapon_slot_t>& slots = _weapon->GetSlots();
  if (slots.empty())
    return;
  // The field of fire is the full cone, so a target may be half of it off the axis.
  const float cos_half = std::cos(_weapon->GetFieldOfFire() * 0.5f);
  const float range_squared = _weapon->GetRange() * _weapon->GetRange();
  const float speed = _weapon->GetProjectileSpeed();
  const float flight_factor = speed > 0.0f ? 1.0f / speed : 0.0f;
  level_services_c* services = GetLevelServices();

  int& cursor = slot_cursors[size_t(_index)];
  const int count = static_cast<int>(slots.size());
  const int last = cursor < count && cursor >= 0 ? cursor : 0;
  int e = last + 1;
  for (;;) {
    if (e >= count)
      e = 0;
    const bool final_round = e == last;
    null_object_c* node = slots[size_t(e)].node;
    const auto found = std::find(slot_nodes.begin(), slot_nodes.end(), node);
    // Each slot of a weapon must be among the bound ones; with named layers, a slot below none of
    // them ends here.
    if (found == slot_nodes.end()) {
      throw std::runtime_error(Format("Cannot find gun for given slot [%d], num gun layers: %d, model name: %s", e,
                                      static_cast<int>(gun_layers.size()), model_file.GetData())
                                   .GetStdString());
    }
    const int slot = static_cast<int>(found - slot_nodes.begin());
    // This also supplies the targets that AimGunLayer follows on the next update, even when the
    // slot cannot fire yet.
    CheckSlotTarget(slot, _weapon);
    const game_object_c* target = slot_targets[size_t(slot)];
    if (target != nullptr && !target->IsDestroyed()) {
      vector3_c to_target = target->GetPosition() - WorldPosition(node);
      const float distance_squared = to_target.LengthSquared();
      to_target = GetNormalized(to_target);
      if (WorldForward(node).Dot(to_target) >= cos_half && distance_squared <= range_squared &&
          (!_weapon->IsTargetBound() || !_weapon->GetTargets().empty())) {
        const float distance = std::sqrt(distance_squared);
        vector3_c offset;
        offset.SetRandomUnit();
        offset *= services != nullptr ? services->GetDispersion(distance) : 0.0f;
        _weapon->SetCurrentSlot(e);
        // The lead is the flight time: a distance of 300 at a speed of 600 aims 0.5 ahead. A speed
        // of 0 gives no lead.
        _weapon->SetAimPoint(target->GetPredictedPosition(distance * flight_factor) + offset);
        _weapon->Fire(_time);
        // Moves on only after a call to Fire, so a round without one starts at the same slot next
        // time.
        cursor = e;
        return;
      }
    }
    if (final_round)
      return;
    ++e;
  }
}
