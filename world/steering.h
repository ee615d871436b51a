#pragma once

#include <vector>

#include "foundation/vector.h"

class game_object_c;

// What a steering behaviour reads of the steered unit: its simulated
// position, velocity and speed, its forward axis, and the limits of its
// tracker. The unit fills it before it asks for a force.
struct steered_unit_t {
  vector3_c position;
  vector3_c velocity;
  float speed = 0.0f;
  vector3_c forward{0.0f, 0.0f, 1.0f};
  float max_linear_speed = 0.0f;
  float max_thrust_force = 0.0f;
};

// Turns a wish into a steering force for a steered unit.
class steering_behavior_c {
public:
  virtual ~steering_behavior_c() = default;
  virtual vector3_c GetSteering(const steered_unit_t& _unit) = 0;
};

// Takes a target point to stand still: it will be where it is.
class still_target_predictor_c {
public:
  static vector3_c Predict(const vector3_c& _point) { return _point; }
};

// Steers towards the point where the predictor expects it, braking what
// the unit's velocity already covers.
template <class predictor_t>
class seek_behavior_tmpl_c : public steering_behavior_c {
public:
  vector3_c GetSteering(const steered_unit_t& _unit) override
  {
    return (predictor_t::Predict(point) - _unit.position) - _unit.velocity;
  }

  vector3_c point;
};

// Several behaviours combined with weights. Owns its behaviours.
class arbitrator_c : public steering_behavior_c {
public:
  arbitrator_c() = default;
  ~arbitrator_c() override;
  arbitrator_c(const arbitrator_c&) = delete;
  arbitrator_c& operator=(const arbitrator_c&) = delete;

  // Entry _index := the behaviour (owned from then on) with the weight,
  // enabled; the entries grow to reach the index, new ones empty. A
  // behaviour the entry held before is deleted unless it is the same.
  void SetBehavior(unsigned _index, steering_behavior_c* _behavior, float _weight);
  // The weighted sum of the enabled entries that have a behaviour, in
  // index order; zero without any.
  vector3_c GetSteering(const steered_unit_t& _unit) override;

  struct entry_t {
    steering_behavior_c* behavior = nullptr;
    float weight = 0.0f;
    bool enabled = false;
  };
  const std::vector<entry_t>& GetEntries() const { return entries; }

private:
  std::vector<entry_t> entries;
};

// Chases a moving game object by seeking the place where it will be. The
// time it looks ahead grows with the distance and depends on whether the
// target is ahead, aside or behind and flies along, across or against the
// unit, and never exceeds the maximum.
class pursuit_behavior_c : public steering_behavior_c {
public:
  // Owns the seek behaviour; the pursuit only requires it to be there and
  // computes its own seek.
  pursuit_behavior_c(float _max_prediction_time, steering_behavior_c* _seek);
  ~pursuit_behavior_c() override;
  pursuit_behavior_c(const pursuit_behavior_c&) = delete;
  pursuit_behavior_c& operator=(const pursuit_behavior_c&) = delete;

  // Not owned; may change at any time.
  void SetTarget(game_object_c* _target) { target = _target; }
  game_object_c* GetTarget() const { return target; }

  // Straight ahead at full speed without a target or seek, or when the
  // unit is (almost) at rest.
  vector3_c GetSteering(const steered_unit_t& _unit) override;

  // The look-ahead factor of the pursuit for the classes (−1, 0, +1) of
  // the target's direction and of its heading relative to the unit.
  static float GetTimeFactor(int _forwardness, int _parallelness);
  // How long ahead the pursuit looks for the target.
  float GetPredictionTime(const steered_unit_t& _unit) const;

private:
  game_object_c* target = nullptr;
  float max_prediction_time;
  steering_behavior_c* seek;
};
