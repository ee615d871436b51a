/*
 * Combat side of an AI plane: it finds enemies, keeps a contact level for them, decides when to
 * chase or break away, and aims and fires its weapons. ScanForEnemies fills contacts and
 * best_enemy, and FireWeapons later reads best_enemy together with the target of the navigator's
 * last order. Hit is the other way into a fight: it books the damage as a threat and can start
 * both a break-away and an attack. Movement itself is left to the navigator, which these methods
 * only give orders.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "actors/plane_ai.h"
#include "actors/weapons/shot_effects.h"
#include "foundation/matrix.h"
#include "foundation/random.h"
#include "scene/bounding_box.h"
#include "scene/null_object.h"
#include "world/game_math.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/octree.h"

namespace {

// The world position and forward axis of a weapon's current slot; false
// for a weapon without a slot node.
bool GetSlotAxis(weapon_c* _weapon, vector3_c& _position, vector3_c& _forward)
{
  if (_weapon->GetSlots().empty())
    return false;
  const null_object_c* node = _weapon->GetCurrentSlot().node;
  if (node == nullptr)
    return false;
  _position = node->GetWorldTransformation().GetTranslation();
  const float* row = node->GetWorldRotation().m[2];
  _forward = vector3_c(row[0], row[1], row[2]);
  return true;
}

} // namespace

// State changes only when a trace order is really given, so a plane without a navigator stays in
// its old state. A plane already attacking keeps its present trace.
void game_object_plane_ai2_c::Engage(game_object_c* _enemy)
{
  if (!AreEnemies(this, _enemy) || state == ai2_attack || !navigator)
    return;
  state = ai2_attack;
  navigator->Trace(_enemy, ai_navigator_c::add_on_top);
}

void game_object_plane_ai2_c::ReissueOrder()
{
  switch (state) {
  case ai2_start:
    Patrol(vector3_c(), 120.0f);
    break;
  // An attack is not resumed: the plane goes back to its patrol circle, and the next scan may
  // engage again.
  case ai2_patrol:
  case ai2_attack:
    Patrol(patrol_point, patrol_radius);
    break;
  case ai2_guard:
    if (!IsGoneObject(guarded_object))
      Guard(guarded_object, guard_distance);
    else
      Patrol(patrol_point, patrol_radius);
    break;
  default:
    throw std::runtime_error("Invalid AI plane state!");
  }
}

void game_object_plane_ai2_c::ScanForEnemies()
{
  // contacts is not cleared along with these two, so an enemy that leaves the box keeps its last
  // recorded level.
  candidates.clear();
  best_enemy = nullptr;
  octree_c* octree = GetLevelOctree();
  if (octree == nullptr)
    return;
  // Mostly ahead of the plane: a quarter of the radius behind it, the whole
  // radius to the sides, above, below and ahead.
  const float r = scanning_radius;
  // In the plane's own frame until Transform: a scanning_radius of 400 gives the corners (-400,
  // -400, -100) and (400, 400, 300).
  bounding_box_c box(vector3_c(-r, -r, -0.25f * r), vector3_c(r, r, 0.75f * r));
  matrix34_c transformation;
  GetTransformation(transformation);
  box.Transform(transformation);
  octree->GetGameObjects(box, candidates, nullptr);

  // Starting at zero means that only an enemy in the forward half can become best_enemy. The one
  // nearest the nose wins, not the closest: a cosine of 0.9 beats 0.4 at whatever distance within
  // engage_radius.
  float best = 0.0f;
  for (game_object_c* s : candidates) {
    if (s == this || s->IsDestroyed() || !AreEnemies(this, s))
      continue;
    const vector3_c d = s->GetPosition() - position;
    const float distance = d.Length();
    if (distance <= engage_radius) {
      const float ahead = GetNormalized(d).Dot(frame.forward);
      if (ahead > best) {
        best_enemy = s;
        best = ahead;
      }
      // Must be asked before the contact is overwritten below, or Engage would never be reached
      // from here.
      if (!IsEngaged(s))
        Engage(s);
      contacts[s] = contact_engaged;
    } else if (distance <= near_radius) {
      // Between the two radii no order changes, so an enemy hovering around engage_radius does not
      // make the plane start and drop its attack by turns.
      contacts[s] = contact_near;
    } else {
      contacts[s] = contact_far;
      if (state == ai2_attack)
        ReGuard();
    }
  }
}

void game_object_plane_ai2_c::ReGuard()
{
  if (!IsGoneObject(guarded_object))
    Guard(guarded_object, guard_distance);
}

// Damage adds up in one entry per attacker: hits of 10 and 15 from the same enemy leave a single
// threat of 25.
void game_object_plane_ai2_c::AddThreat(game_object_c* _attacker, float _damage)
{
  if (!AreEnemies(this, _attacker))
    return;
  for (threat_t& threat : threats) {
    if (threat.attacker == _attacker) {
      threat.damage += _damage;
      return;
    }
  }
  threats.push_back({_attacker, _damage});
}

void game_object_plane_ai2_c::ForgetFallenThreats()
{
  std::erase_if(threats, [](const threat_t& _threat) { return IsGoneObject(_threat.attacker); });
}

bool game_object_plane_ai2_c::IsEngaged(game_object_c* _object) const
{
  return GetContact(_object) == contact_engaged;
}

// Gives -1 for an object with no recorded contact. Using find rather than the index operator keeps
// a mere question from adding an entry.
int game_object_plane_ai2_c::GetContact(game_object_c* _object) const
{
  const auto found = contacts.find(_object);
  return found != contacts.end() ? found->second : -1;
}

bool game_object_plane_ai2_c::CanShoot(game_object_c* _target, weapon_c* _weapon)
{
  if (IsGoneObject(_target))
    return false;
  vector3_c muzzle;
  vector3_c forward;
  if (!GetSlotAxis(_weapon, muzzle, forward))
    return false;
  const vector3_c v = _target->GetPosition() - muzzle;
  // The field of fire is the full angle in radians, so half of it is the limit on either side of
  // the barrel. Cosines shrink as angles grow: a 60 degree field needs a dot product of at least
  // 0.866.
  return std::cos(_weapon->GetFieldOfFire() * 0.5f) <= GetNormalized(v).Dot(forward) &&
         v.Length() <= _weapon->GetRange();
}

void game_object_plane_ai2_c::Shoot(game_object_c* _target, weapon_c* _weapon)
{
  vector3_c muzzle;
  vector3_c forward;
  if (!GetSlotAxis(_weapon, muzzle, forward))
    return;
  const float distance = (_target->GetPosition() - muzzle).Length();
  // A weapon without a projectile speed hits at once: no lead.
  const float projectile_speed = _weapon->GetProjectileSpeed();
  // Based on the distance to where the target is now: 600 units at speed 300 predict its position
  // 2 seconds ahead.
  const float flight_time = projectile_speed > 0.0f ? distance / projectile_speed : 0.0f;
  vector3_c aim = _target->GetPredictedPosition(flight_time);
  if (level_services_c* services = GetLevelServices()) {
    vector3_c error;
    error.SetRandomUnit();
    aim += error * services->GetDispersion(distance);
  }
  _weapon->SetAimPoint(aim);
  // Half the time a charging weapon charges on before it fires.
  const int wanted = RandomInt(0, 1);
  // A level of 0.5 fires when wanted is 0 and charges on when it is 1; a level above 1 fires
  // either way. Weapons with fewer than two stages have nothing to wait for.
  if (_weapon->GetChargeLevel() > float(wanted) || _weapon->GetChargingStages().size() < 2)
    _weapon->Fire(last_update_time);
  else
    _weapon->Charge(last_update_time);
}

void game_object_plane_ai2_c::FireWeapons()
{
  const std::vector<weapon_c*>& weapons = GetWeapons();
  if (weapons.empty() || model == nullptr)
    return;
  // The slots' nodes are placed where the plane is now, not where the last
  // frame drew it.
  model->CalculateWorldTransformation(nullptr);
  for (const weapon_slot_t& slot : GetWeaponSlots()) {
    if (slot.node != nullptr && slot.node != model)
      slot.node->CalculateWorldTransformation(model);
  }
  game_object_c* order_target = nullptr;
  if (navigator && !navigator->GetOrders().empty() && navigator->GetOrders().back().kind == TRACE)
    order_target = navigator->GetOrders().back().target;
  for (weapon_c* weapon : weapons) {
    if (!weapon->CanFire())
      continue;
    game_object_c* target = nullptr;
    // Decided per weapon, since muzzle, range and field of fire differ: one gun may fire at the
    // ordered target while another takes best_enemy.
    if (order_target != nullptr && CanShoot(order_target, weapon))
      target = order_target;
    else if (CanShoot(best_enemy, weapon))
      target = best_enemy;
    if (target != nullptr)
      Shoot(target, weapon);
  }
}

void game_object_plane_ai2_c::Hit(const vector3_c&, float _damage, game_object_c* _source)
{
  // A wreck takes no more hits: the explosion, the removal and the
  // destruction hook happen once.
  if (IsDestroyed())
    return;
  // A missing source (a collision, area damage) is neither friend nor
  // enemy: no threat, no warning, no break-away.
  AddThreat(_source, _damage);
  float damage = _damage;
  // Friendly fire does a tenth of the damage, 5 instead of 50, and the shooter is told to stop.
  if (AreFriends(this, _source)) {
    game_event_t event;
    event.code = STOP_SHOOTING;
    event.sender = this;
    _source->OnEvent(&event);
    damage *= 0.1f;
  }
  // A fatal hit ends here, before any new order: the plane becomes its wreck model, or is removed
  // if it has none.
  if (TakeHitDamage(damage)) {
    threats.clear();
    engine_running = 0.0f;
    Explode();
    if (HasModel(1))
      SwitchModel(1);
    else
      Remove();
    return;
  }
  if (AreEnemies(this, _source)) {
    BreakAway();
    if (!IsEngaged(_source))
      Engage(_source);
  }
}

void game_object_plane_ai2_c::BreakAway()
{
  if (!navigator)
    return;
  const float x = RandomFloat(-250.0f, 250.0f);
  const float y = RandomFloat(-20.0f, 200.0f);
  // The point is picked in the plane's frame, 90 ahead and mostly upwards, then turned into the
  // world by the orientation.
  vector3_c away(x, y, 90.0f);
  away.Rotate(orientation);
  const std::list<navigator_order_t>& orders = navigator->GetOrders();
  // Replacing a go-to order that is already last keeps a burst of hits from piling up one escape
  // point after another.
  const int mode = !orders.empty() && orders.back().kind == GO_TO_POINT ? ai_navigator_c::replace_current
                                                                         : ai_navigator_c::add_on_top;
  navigator->GoTo(position + away, mode, true, 50.0f);
}
