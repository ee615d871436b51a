#pragma once

#include "foundation/vector.h"
#include "world/game_object.h"

// The small base of unguided shots: where the shot is, where it flies and
// how fast. It has no model, body or octree link of its own.
class projectile_c : public basic_game_object_c {
public:
  virtual void SetPosition(const vector3_c& _position);
  // Stored renormalised when its squared length is off 1 by more than 0.001.
  virtual void SetDirection(const vector3_c& _direction);

  const vector3_c& GetPosition() const { return position; }
  const vector3_c& GetDirection() const { return direction; }
  float GetSpeed() const { return speed; }
  float GetAcceleration() const { return acceleration; }
  float GetMaxSpeed() const { return max_speed; }
  float GetExpiryTime() const { return expiry_time; }

protected:
  vector3_c position;
  vector3_c direction; // unit flight direction
  float speed = 0.0f;        // units per second
  float acceleration = 0.0f; // speed gained per update
  float max_speed = 0.0f;
  float expiry_time = 0.0f;  // the level time at which the life ends
};
