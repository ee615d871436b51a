#pragma once

#include "foundation/vector.h"

// The attitude of an actor that steers itself: three unit axes and an
// origin. After every setter side = up × forward and up = forward × side, so
// the axes stay orthonormal whatever hint they were built from.
class orientation_frame_c {
public:
  // Rebuilds the frame from a forward direction and an up hint; both are
  // normalised first when their squared length is off 1 by more than 0.001.
  void Set(const vector3_c& _up, const vector3_c& _forward, const vector3_c& _position);
  // Rebuilds the frame with the current up as the hint; the forward
  // direction is taken as given, not normalised.
  void SetForward(const vector3_c& _forward);

  // (side · v, up · v, forward · v).
  vector3_c WorldToLocalDirection(const vector3_c& _direction) const;
  vector3_c WorldToLocalPoint(const vector3_c& _point) const;
  // side·v.x + up·v.y + forward·v.z.
  vector3_c LocalToWorldDirection(const vector3_c& _direction) const;
  vector3_c LocalToWorldPoint(const vector3_c& _point) const;

  vector3_c forward{0.0f, 0.0f, 1.0f}; // local z
  vector3_c side{1.0f, 0.0f, 0.0f};    // local x
  vector3_c up{0.0f, 1.0f, 0.0f};      // local y
  vector3_c position;

private:
  void RebuildSide();
};
