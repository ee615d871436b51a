#include "world/steering.h"

#include <algorithm>
#include <cmath>

#include "world/game_object.h"

namespace {

// cos(π/4): the bounds between ahead, aside and behind.
constexpr float class_bound = 0.70710677f;
// Below this speed a unit has no direction of motion to predict from.
constexpr float rest_speed = 0.0001f;

int ClassOf(float _cosine)
{
  if (_cosine < -class_bound)
    return -1;
  if (_cosine > class_bound)
    return 1;
  return 0;
}

} // namespace

arbitrator_c::~arbitrator_c()
{
  for (entry_t& entry : entries)
    delete entry.behavior;
}

void arbitrator_c::SetBehavior(unsigned _index, steering_behavior_c* _behavior, float _weight)
{
  if (_index >= entries.size())
    entries.resize(static_cast<size_t>(_index) + 1);
  entry_t& entry = entries[_index];
  // The entry owns what it held; dropping it silently would leak it.
  if (entry.behavior != _behavior)
    delete entry.behavior;
  entry = {_behavior, _weight, true};
}

vector3_c arbitrator_c::GetSteering(const steered_unit_t& _unit)
{
  vector3_c sum;
  for (entry_t& entry : entries) {
    if (entry.enabled && entry.behavior != nullptr)
      sum += entry.behavior->GetSteering(_unit) * entry.weight;
  }
  return sum;
}

pursuit_behavior_c::pursuit_behavior_c(float _max_prediction_time, steering_behavior_c* _seek)
    : max_prediction_time(_max_prediction_time), seek(_seek)
{
}

pursuit_behavior_c::~pursuit_behavior_c()
{
  delete seek;
}

float pursuit_behavior_c::GetTimeFactor(int _forwardness, int _parallelness)
{
  static constexpr float table[3][3] = {
      {2.0f, 2.0f, 0.5f},   // target behind
      {4.0f, 0.8f, 1.0f},   // target aside
      {0.85f, 1.8f, 4.0f},  // target ahead
  };
  return table[std::clamp(_forwardness, -1, 1) + 1][std::clamp(_parallelness, -1, 1) + 1];
}

float pursuit_behavior_c::GetPredictionTime(const steered_unit_t& _unit) const
{
  const vector3_c offset = target->GetPosition() - _unit.position;
  const float distance = offset.Length();
  // A target on the unit's own position lies in no direction.
  const int forwardness = distance > 0.0f ? ClassOf((offset / distance).Dot(_unit.forward)) : 0;
  vector3_c target_forward(target->GetOrientation());
  target_forward.Normalize();
  const int parallelness = ClassOf(target_forward.Dot(_unit.forward));
  const float factor = GetTimeFactor(forwardness, parallelness);
  return std::min(max_prediction_time, factor * distance / _unit.speed);
}

vector3_c pursuit_behavior_c::GetSteering(const steered_unit_t& _unit)
{
  if (target == nullptr || seek == nullptr || _unit.speed < rest_speed)
    return _unit.forward * _unit.max_linear_speed;
  const vector3_c point = target->GetPredictedPosition(GetPredictionTime(_unit));
  vector3_c desired = point - _unit.position;
  desired.SetLength(std::max(_unit.max_linear_speed, _unit.max_thrust_force));
  return desired - _unit.velocity;
}
