#pragma once

#include "foundation/euler.h"
#include "foundation/vector.h"
#include "world/game_object.h"
#include "world/orientation_frame.h"
#include "world/steering.h"

// The limits of a steered unit, one line of seven floats in its launcher's
// type file, in this order.
struct unit_characteristics_t {
  float max_linear_speed = 0.0f;
  float max_angular_speed = 0.0f; // kept, not used by the steering
  float max_thrust_force = 0.0f;
  float max_brake_force = 0.0f; // kept; the thrust limit always applies
  // Below this fraction of the speed limit the unit can only push forwards,
  // in a cone that opens with the speed along this exponent.
  float maneuverability = 0.15f;
  float maneuverability_exponent = 5.0f;
  float reserved = 4.0f;
};

class unit_c;

// The steering half of a unit: its behaviour, its limits and its smoothed
// acceleration. Lives and dies with its unit.
class unit_tracker_c {
public:
  explicit unit_tracker_c(unit_c* _unit) : unit(_unit) {}

  // One step of _dt: steering force, shaped and limited, smoothed, then
  // integrated into the unit's frame and velocity; banks and orients it.
  void Step(float _dt);

  unit_c* unit;
  steering_behavior_c* behavior = nullptr; // not owned
  unit_characteristics_t characteristics;
  float speed_factor = 1.0f;
  vector3_c target_point;
  vector3_c smoothed_acceleration;
  vector3_c heading{0.0f, 0.0f, 1.0f};
  bool orient_to_velocity = true;
  bool integrate = true;

private:
  vector3_c ShapeForce(const vector3_c& _force) const;
};

// A game object moved by steering forces: a point mass with a speed and a
// force limit, simulated in fixed steps of 1/20 s whatever the frame rate;
// between two steps it shows the interpolated state. Its orientation follows
// its velocity and leans into its acceleration.
class unit_c : public game_object_c {
public:
  static constexpr float step_time = 0.05f;

  unit_c();
  ~unit_c() override;
  unit_c(const unit_c&) = delete;
  unit_c& operator=(const unit_c&) = delete;

  // Runs the steps due since the last update (at most one second of them),
  // carries the remainder and shows the interpolated state.
  void Update(float _time) override;
  // Moves the simulated and shown state there at once, without a blend.
  void SetPosition(const vector3_c& _position) override;
  // Nothing: a unit's orientation follows its motion.
  void SetOrientation(const euler_c& _orientation) override;

  // Called when a step leaves the unit almost at rest.
  virtual void OnStopped() {}
  // Called once per simulation step, after the steering.
  virtual void Step(float _dt) { (void)_dt; }

  // Points the unit along the direction with no turn history.
  void ResetDirection(const vector3_c& _direction);
  void SetSpeedAlongForward(float _speed);
  // Not owned by the unit.
  void SetBehavior(steering_behavior_c* _behavior);
  void SetCharacteristics(const unit_characteristics_t& _characteristics);

  // Forward along _direction, banked by the unit's up axis against the mean
  // of the last three forward axes.
  void Orient(const vector3_c& _direction);
  // What a steering behaviour reads of the unit.
  steered_unit_t GetSteeredState() const;

  // The blend of two angles in [0, 2π) by _t the short way round.
  static float BlendAngle(float _from, float _to, float _t);

  unit_tracker_c& GetTracker() { return *tracker; }
  const orientation_frame_c& GetFrame() const { return frame; }
  orientation_frame_c& GetFrame() { return frame; }
  const euler_c& GetAngles() const { return angles; }
  const vector3_c& GetShownPosition() const { return shown_position; }
  const vector3_c& GetPreviousPosition() const { return previous_position; }
  float GetLastStepTime() const { return last_step_time; }

  float bank_factor = 0.07f;
  vector3_c bank_reference{0.0f, 1.0f, 0.0f};
  float bank_rate = 1.0f;

protected:
  friend class unit_tracker_c;

  orientation_frame_c frame;
  euler_c angles;
  vector3_c shown_position;
  euler_c shown_angles;
  vector3_c previous_position;
  euler_c previous_angles;
  unit_tracker_c* tracker;
  float last_step_time = 0.0f;
  vector3_c forward_history[2] = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};

private:
  void SimulateStep(float _dt);
};
