#pragma once

#include "foundation/vector.h"

// A ball; a negative radius is the empty sphere.
class sphere_c {
public:
  sphere_c() = default;
  sphere_c(const vector3_c& _centre, float _radius) : centre(_centre), radius(_radius) {}

  bool IsEmpty() const { return radius < 0.0f; }
  // Points on the surface count as inside; the empty sphere holds none.
  bool Contains(const vector3_c& _p) const
  {
    return !IsEmpty() && (_p - centre).LengthSquared() <= radius * radius;
  }

  vector3_c centre;
  float radius = -1.0f;
};
