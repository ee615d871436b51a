#include "world/collision_responses.h"

#include <algorithm>
#include <cmath>

#include "foundation/matrix.h"
#include "world/collision_body.h"
#include "world/game_object.h"

namespace {

constexpr class_id_t user_plane_class = MakeClassId("usrp");
constexpr float quarter_pi = 0.7853982f;
constexpr float pi = 3.1415927f;
constexpr float control_loss = 0.55f;
constexpr float scene_control_loss = 0.45f;
// Below this share of the unit direction to the contact, the point counts
// as straight ahead on that axis.
constexpr float turn_dead_zone = 0.08f;
constexpr float building_restitution = 1.0f;
constexpr float robot_restitution = 0.35f;
constexpr float building_control_loss_per_impulse = 0.0022222223f;
constexpr float robot_turn_factor = 1.5f;
constexpr float scene_restitution = 1.0f;

// An impulse times an inverse mass. An object of mass 0 has an infinite
// inverse mass and takes an impulse of 0; the product of the two (and any
// other product that is not finite) moves and damages nothing instead of
// making velocities and shields not-a-number.
float Share(float _j, float _i)
{
  const float share = _j * _i;
  return std::isfinite(share) ? share : 0.0f;
}

float InverseMass(const game_object_c& _object)
{
  return 1.0f / _object.GetMass();
}

// The impulse of a contact and the inverse masses of the response's first
// and second object.
struct exchange_t {
  float j = 0.0f;
  float i_first = 0.0f;
  float i_second = 0.0f;
  bool first_is_tested = true; // the first object owns the contact's body
};

game_object_c* TestedOwner(const collision_hit_t& _hit, game_object_c* _first)
{
  return _hit.body != nullptr && _hit.body->GetOwner() != nullptr ? _hit.body->GetOwner() : _first;
}

// The impulse between the owner A of the contact's body and the other
// object B along other_normal, without changing any velocity.
exchange_t MeasureImpulse(game_object_c* _first, game_object_c* _second, const collision_hit_t& _hit, float _e)
{
  game_object_c* a = TestedOwner(_hit, _first);
  game_object_c* b = a == _first ? _second : _first;
  const float ia = InverseMass(*a), ib = InverseMass(*b);
  exchange_t exchange;
  exchange.j = ContactImpulse(a->GetVelocity() - b->GetVelocity(), _hit.other_normal, _e, ia, ib);
  exchange.first_is_tested = a == _first;
  exchange.i_first = exchange.first_is_tested ? ia : ib;
  exchange.i_second = exchange.first_is_tested ? ib : ia;
  return exchange;
}

// Both objects pushed apart along other_normal.
exchange_t ApplyContactImpulse(game_object_c* _first, game_object_c* _second, const collision_hit_t& _hit, float _e)
{
  const exchange_t exchange = MeasureImpulse(_first, _second, _hit, _e);
  game_object_c* a = exchange.first_is_tested ? _first : _second;
  game_object_c* b = exchange.first_is_tested ? _second : _first;
  const float ia = exchange.first_is_tested ? exchange.i_first : exchange.i_second;
  const float ib = exchange.first_is_tested ? exchange.i_second : exchange.i_first;
  a->SetVelocity(a->GetVelocity() + _hit.other_normal * Share(exchange.j, ia));
  b->SetVelocity(b->GetVelocity() - _hit.other_normal * Share(exchange.j, ib));
  return exchange;
}

struct turn_rates_t {
  float heading_rate = 0.0f;
  float pitch_rate = 0.0f;
};

// The spin of an object hit at the point, from where the point lies seen
// from the object now: a contact off to the side turns the heading, one
// above or below turns the pitch.
turn_rates_t TurnRates(const game_object_c& _object, const vector3_c& _point, float _j, float _i, float _limit,
                       float _factor = 1.0f)
{
  matrix34_c inverse;
  _object.GetTransformation(inverse);
  inverse.Invert();
  vector3_c local = _point * inverse;
  local.Normalize();
  if (std::fabs(local.x) < turn_dead_zone)
    local.x = 0.0f;
  if (std::fabs(local.y) < turn_dead_zone)
    local.y = 0.0f;
  const float strength = quarter_pi * Share(_j, _i) * _factor;
  turn_rates_t rates;
  rates.heading_rate = std::clamp(-local.x * strength, -_limit, _limit);
  rates.pitch_rate = std::clamp(local.y * strength, -_limit, _limit);
  return rates;
}

void Spin(game_object_c* _object, const turn_rates_t& _rates)
{
  if (auto* receiver = dynamic_cast<collision_spin_receiver_c*>(_object))
    receiver->SetCollisionSpin(_rates.heading_rate, _rates.pitch_rate);
}

void Damage(game_object_c* _object, const vector3_c& _point, float _cap, float _amount)
{
  _object->Hit(_point, std::min(_cap, _amount), nullptr);
}

enum damage_e {
  damage_none,
  damage_ordinary, // "destruction_coeff", capped at "max_destruction"
  damage_player,   // "player_destruction_coeff", capped at "player_max_destruction"
};

void DamageBy(game_object_c* _object, const vector3_c& _point, const collision_tuning_t& _tuning, damage_e _kind,
              float _share)
{
  if (_kind == damage_player)
    Damage(_object, _point, _tuning.player_max_destruction, _share * _tuning.player_destruction_coeff);
  else if (_kind == damage_ordinary)
    Damage(_object, _point, _tuning.max_destruction, _share * _tuning.destruction_coeff);
}

void PlayContactEffects(game_object_c* _first, game_object_c* _second, const vector3_c& _point)
{
  const vector3_c still(0.0f, 0.0f, 0.0f);
  _first->PlayCollisionSound(_point, still);
  _second->PlayCollisionSound(_point, still);
  _first->PlayCollisionAnim(_point, _first->GetVelocity());
  _second->PlayCollisionAnim(_point, _second->GetVelocity());
}

// Pushed, turned and out of control; planes also go back to where they
// were before the step.
void KnockPair(game_object_c* _first, game_object_c* _second, const exchange_t& _exchange,
               const collision_hit_t& _hit, float _limit, bool _restore_first, bool _restore_second)
{
  const turn_rates_t first = TurnRates(*_first, _hit.point, _exchange.j, _exchange.i_first, _limit);
  if (_restore_first)
    _first->RestorePosition();
  _first->LoseControl(control_loss);
  Spin(_first, first);
  const turn_rates_t second = TurnRates(*_second, _hit.point, _exchange.j, _exchange.i_second, _limit);
  if (_restore_second)
    _second->RestorePosition();
  _second->LoseControl(control_loss);
  Spin(_second, second);
}

// A plane against a ground object that does not move: only the plane
// bounces, at the given restitution.
void RespondPlaneToGround(game_object_c* _plane, game_object_c* _ground, collision_hit_t& _hit,
                          collision_manager_c* _manager, float _restitution, bool _robot)
{
  if (_plane == nullptr || _ground == nullptr || _manager == nullptr)
    return;
  const collision_tuning_t& tuning = _manager->GetTuning();
  const exchange_t exchange = MeasureImpulse(_plane, _ground, _hit, _restitution);
  const vector3_c n = exchange.first_is_tested ? _hit.other_normal : -_hit.other_normal;
  const float share = Share(exchange.j, exchange.i_first);
  _plane->SetVelocity(_plane->GetVelocity() + n * share);
  _plane->RestorePosition();
  _plane->LoseControl(_robot ? control_loss : control_loss + share * building_control_loss_per_impulse);
  Spin(_plane, _robot ? TurnRates(*_plane, _hit.point, exchange.j, exchange.i_first, pi, robot_turn_factor)
                      : TurnRates(*_plane, _hit.point, exchange.j, exchange.i_first, tuning.max_angle_delta));
  if (_robot)
    _ground->LoseControl(control_loss);
  DamageBy(_plane, _hit.point, tuning, _plane->GetClassId() == user_plane_class ? damage_player : damage_ordinary,
           share);
  DamageBy(_ground, _hit.point, tuning, damage_ordinary, Share(exchange.j, exchange.i_second));
  PlayContactEffects(_plane, _ground, _hit.point);
}

struct pair_rule_t {
  bool restore_first;
  bool restore_second;
  damage_e first_damage;
  damage_e second_damage;
  // Each is damaged by the other's inverse mass, the second first;
  // otherwise each by its own, the first first.
  bool crossed;
};

// Two moving objects pushed apart at the level's restitution.
void RespondMovingPair(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                       collision_manager_c* _manager, const pair_rule_t& _rule)
{
  if (_first == nullptr || _second == nullptr || _manager == nullptr)
    return;
  const collision_tuning_t& tuning = _manager->GetTuning();
  const exchange_t exchange = ApplyContactImpulse(_first, _second, _hit, tuning.restitution_coeff);
  KnockPair(_first, _second, exchange, _hit, tuning.max_angle_delta, _rule.restore_first, _rule.restore_second);
  if (_rule.crossed) {
    DamageBy(_second, _hit.point, tuning, _rule.second_damage, Share(exchange.j, exchange.i_first));
    DamageBy(_first, _hit.point, tuning, _rule.first_damage, Share(exchange.j, exchange.i_second));
  } else {
    DamageBy(_first, _hit.point, tuning, _rule.first_damage, Share(exchange.j, exchange.i_first));
    DamageBy(_second, _hit.point, tuning, _rule.second_damage, Share(exchange.j, exchange.i_second));
  }
  PlayContactEffects(_first, _second, _hit.point);
}

} // namespace

bool IsApproaching(const vector3_c& _va, const vector3_c& _vb, const vector3_c& _n)
{
  return (_va - _vb).Dot(_n) <= -0.001f;
}

bool IsContactApproaching(const collision_hit_t& _hit)
{
  if (_hit.body == nullptr || _hit.body->GetOwner() == nullptr)
    return false;
  const vector3_c still(0.0f, 0.0f, 0.0f);
  const game_object_c* other =
      _hit.other != nullptr ? _hit.other->GetOwner() : nullptr;
  return IsApproaching(_hit.body->GetOwner()->GetVelocity(), other != nullptr ? other->GetVelocity() : still,
                       _hit.other_normal);
}

float ContactImpulse(const vector3_c& _v, const vector3_c& _n, float _e, float _ia, float _ib)
{
  return -_v.Dot(_n) * (1.0f + _e) / (_n.LengthSquared() * (_ia + _ib));
}

float ContactImpulseStatic(const vector3_c& _v, const vector3_c& _n, float _e, float _i)
{
  return -_v.Dot(_n) * (1.0f + _e) / (_n.LengthSquared() * (_i + 1.1920929e-7f));
}

void RespondUserPlaneToAiPlane(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                               collision_manager_c* _manager)
{
  // Each plane is damaged by the other's inverse mass, the AI plane first.
  RespondMovingPair(_first, _second, _hit, _manager, {true, true, damage_player, damage_ordinary, true});
}

void RespondUserPlaneToMeteor(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                              collision_manager_c* _manager)
{
  RespondMovingPair(_first, _second, _hit, _manager, {true, false, damage_player, damage_ordinary, false});
}

void RespondAiPlaneToMeteor(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                            collision_manager_c* _manager)
{
  RespondMovingPair(_first, _second, _hit, _manager, {true, false, damage_ordinary, damage_ordinary, false});
}

void RespondMeteorToMeteor(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                           collision_manager_c* _manager)
{
  RespondMovingPair(_first, _second, _hit, _manager, {false, false, damage_none, damage_none, false});
}

void RespondPlaneToBuilding(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                            collision_manager_c* _manager)
{
  RespondPlaneToGround(_first, _second, _hit, _manager, building_restitution, false);
}

void RespondPlaneToRobot(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                         collision_manager_c* _manager)
{
  RespondPlaneToGround(_first, _second, _hit, _manager, robot_restitution, true);
}

void RespondPlaneToScene(game_object_c* _first, game_object_c*, collision_hit_t& _hit, collision_manager_c* _manager)
{
  if (_first == nullptr || _manager == nullptr)
    return;
  const collision_tuning_t& tuning = _manager->GetTuning();
  const float i = InverseMass(*_first);
  const float j = ContactImpulseStatic(_first->GetVelocity(), _hit.other_normal, scene_restitution, i);
  _first->SetVelocity(_first->GetVelocity() + _hit.other_normal * Share(j, i));
  _first->RestorePosition();
  _first->LoseControl(scene_control_loss);
  Spin(_first, TurnRates(*_first, _hit.point, j, i, 3.0f * tuning.max_angle_delta));
  // The ground takes the full cap, however fast the plane came.
  const bool player = _first->GetClassId() == user_plane_class;
  Damage(_first, _hit.point, player ? tuning.player_max_destruction : tuning.max_destruction,
         player ? tuning.player_max_destruction : tuning.max_destruction);
  _first->PlayTerrainCollisionSound(_hit.point, _first->GetVelocity());
  _first->PlayTerrainCollisionAnim(_hit.point, _first->GetVelocity());
}
