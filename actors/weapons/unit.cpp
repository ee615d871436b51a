/*
 * Simulates a steered unit in fixed steps and shows it blended between the last two. Update cuts
 * the elapsed time into steps, and in each one the tracker turns the behaviour's force into
 * acceleration, velocity and a new frame before the unit's own Step runs. The frame holds the
 * simulated position, while the game object receives the blended one, which trails it. Orient
 * derives the angles from a short history of directions, which ResetDirection must refill when the
 * unit is turned abruptly.
 */
#include "actors/weapons/unit.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "world/game_math.h"

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
// The share of the new acceleration in each step's smoothing.
constexpr float acceleration_blend = 0.6f;
// A unit never simulates more than this per update, whatever the stall.
constexpr float max_elapsed = 1.0f;

} // namespace

void unit_tracker_c::Step(float _dt)
{
  const steered_unit_t state = unit->GetSteeredState();
  const vector3_c force = behavior ? behavior->GetSteering(state) : vector3_c();

  const vector3_c acceleration = TruncateLength(ShapeForce(force), characteristics.max_thrust_force);
  BlendIntoAccumulator(acceleration, smoothed_acceleration, acceleration_blend);

  const vector3_c a = smoothed_acceleration;
  const vector3_c v = unit->GetVelocity();
  const vector3_c new_velocity =
      TruncateLength(v + a * _dt, characteristics.max_linear_speed * speed_factor);
  // With integrate off, position and velocity are left alone, but the code below still banks and
  // turns the frame from the computed velocity.
  if (integrate) {
    // Uses the velocity from before the step: at speed 10 with an acceleration of 4 along it, 0.1
    // seconds gives 1 + 0.02 units.
    unit->frame.position += v * _dt + a * (0.5f * _dt * _dt);
    unit->SetVelocity(new_velocity);
  }

  // The up vector is drawn towards the reference tilted by the acceleration, so the unit leans
  // into its turns. The clamped share keeps a high bank rate from overshooting the target.
  const vector3_c bank_target = unit->bank_reference + a * unit->bank_factor;
  float t = _dt * unit->bank_rate;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  unit->frame.up = GetNormalized(unit->frame.up + (bank_target - unit->frame.up) * t);

  // Below a speed of 0.1 the direction means little, so the frame and the heading keep their last
  // values.
  if (new_velocity.LengthSquared() >= 0.01f) {
    // The frame takes the direction only: a speed-long forward would scale
    // up and side with it and bend every cosine taken against them.
    const vector3_c direction = GetNormalized(new_velocity);
    if (orient_to_velocity)
      unit->Orient(direction);
    heading = direction;
  } else {
    unit->OnStopped();
  }
}

vector3_c unit_tracker_c::ShapeForce(const vector3_c& _force) const
{
  const float limit = characteristics.maneuverability * characteristics.max_linear_speed;
  const float speed = unit->GetSpeed();
  if (speed > limit || IsNearlyEqual(_force, vector3_c(), FLT_EPSILON) ||
      (unit->frame.position - target_point).LengthSquared() < 0.5f)
    return _force;
  // Without a limit (no speed or no maneuverability) the unit is taken as
  // at rest, where the cone is closed, rather than dividing by zero.
  const float ratio = limit > 0.0f ? speed / limit : 0.0f;
  // The cone of allowed force opens with speed. With an exponent of 1, half the limit gives a
  // cosine of 0, or 90 degrees to each side of forward, and the full limit gives -1, which allows
  // any direction.
  const float cos_max_angle = 1.0f - 2.0f * std::pow(ratio, characteristics.maneuverability_exponent);
  return LimitMaxDeviation(_force, cos_max_angle, unit->frame.forward);
}

unit_c::unit_c() : tracker(new unit_tracker_c(this)) {}

unit_c::~unit_c() { delete tracker; }

void unit_c::Update(float _time)
{
  if (last_step_time == 0.0f)
    last_step_time = _time;
  float elapsed = _time - last_step_time;
  if (elapsed <= 0.0f)
    return;
  // After a stall of 3 seconds, one second is simulated and the other two are lost, which bounds
  // the loop below.
  if (elapsed > max_elapsed)
    elapsed = max_elapsed;
  while (elapsed >= step_time) {
    SimulateStep(step_time);
    elapsed -= step_time;
  }
  // The remainder shorter than a step is carried over to the next update by setting the clock back
  // by it.
  last_step_time = _time - elapsed;

  // The factor of 20 completes the blend in 0.05 seconds: a remainder of 0.025 shows the point
  // halfway between the last two steps.
  float f = (_time - last_step_time) * 20.0f;
  if (f > 1.0f)
    f = 1.0f;
  shown_position = previous_position + (frame.position - previous_position) * f;
  shown_angles = euler_c(BlendAngle(previous_angles.heading, angles.heading, f),
                         BlendAngle(previous_angles.pitch, angles.pitch, f),
                         BlendAngle(previous_angles.bank, angles.bank, f));

  // The base class is called directly because the unit's own SetPosition would overwrite the
  // simulated position with the shown one.
  game_object_c::SetPosition(shown_position);
  game_object_c::SetOrientation(shown_angles);
}

void unit_c::SimulateStep(float _dt)
{
  // The pose must be saved before the tracker moves the frame, as Update blends from it.
  previous_position = frame.position;
  previous_angles = angles;
  tracker->Step(_dt);
  Step(_dt);
}

void unit_c::SetPosition(const vector3_c& _position)
{
  game_object_c::SetPosition(_position);
  frame.position = _position;
  // Setting the previous and shown positions as well makes the move a jump, with no glide from the
  // old place.
  previous_position = _position;
  shown_position = _position;
}

// An orientation given from outside is ignored, as the angles follow from the direction of travel.
// ResetDirection is the way to turn the unit.
void unit_c::SetOrientation(const euler_c& _orientation) { (void)_orientation; }

void unit_c::ResetDirection(const vector3_c& _direction)
{
  vector3_c direction = _direction;
  if (std::fabs(direction.LengthSquared() - 1.0f) > 0.0001f)
    direction = GetNormalized(direction);
  // Filling the history makes the mean in Orient equal the new direction, so no older heading
  // leaks into the angles.
  forward_history[0] = direction;
  forward_history[1] = direction;
  Orient(direction);
  previous_angles = angles;
  shown_angles = angles;
}

void unit_c::SetSpeedAlongForward(float _speed) { SetVelocity(frame.forward * _speed); }

void unit_c::SetBehavior(steering_behavior_c* _behavior)
{
  tracker->behavior = _behavior;
  tracker->heading = frame.forward;
}

void unit_c::SetCharacteristics(const unit_characteristics_t& _characteristics)
{
  tracker->characteristics = _characteristics;
}

void unit_c::Orient(const vector3_c& _direction)
{
  frame.SetForward(_direction);
  // Averaging the new direction with the last two softens the shown angles, while the frame itself
  // turns at once.
  const vector3_c mean = (frame.forward + forward_history[0] + forward_history[1]) / 3.0f;

  orientation_frame_c reference;
  reference.Set(vector3_c(0.0f, 1.0f, 0.0f), mean, vector3_c());
  // Seen from an unbanked frame along the mean direction, the sideways part of the up vector gives
  // the bank.
  const vector3_c local_up = reference.WorldToLocalDirection(frame.up);
  const float bank = local_up.y != 0.0f ? -std::atan2(local_up.x, local_up.y) : 0.0f;
  angles = euler_c(mean, bank);

  forward_history[1] = forward_history[0];
  forward_history[0] = frame.forward;
}

steered_unit_t unit_c::GetSteeredState() const
{
  steered_unit_t state;
  state.position = frame.position;
  state.velocity = GetVelocity();
  state.speed = GetSpeed();
  state.forward = frame.forward;
  state.max_linear_speed = tracker->characteristics.max_linear_speed * tracker->speed_factor;
  state.max_thrust_force = tracker->characteristics.max_thrust_force;
  return state;
}

float unit_c::BlendAngle(float _from, float _to, float _t)
{
  constexpr float pi = std::numbers::pi_v<float>;
  float a = _from;
  if (std::fabs(a - _to) <= pi)
    return a * (1.0f - _t) + _to * _t;
  // Moves the start by a full turn to take the short way round. From 0.1 to 6.2 it becomes 6.383,
  // halfway is 6.292, and the wrap below brings that to about 0.008. Pairs that fit neither case,
  // such as -2 to 2, go straight to the target.
  if (a > _to && a >= pi)
    a -= two_pi;
  else if (a < _to && _to >= pi)
    a += two_pi;
  else
    return _to;
  float result = a * (1.0f - _t) + _to * _t;
  if (result < 0.0f)
    result += two_pi;
  else if (result >= two_pi)
    result -= two_pi;
  return result;
}
