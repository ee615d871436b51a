#pragma once

#include "foundation/vector.h"

class matrix33_c;
class matrix34_c;
class matrix44_c;

// An orientation as heading (about y), pitch (about x) and bank (about z), in
// radians. Its rotation matrix is Rz(bank)·Rx(pitch)·Ry(heading) for row
// vectors: bank acts first, heading last. Positive pitch points forward down.
class euler_c
{
public:
  float heading = 0.0f;
  float pitch = 0.0f;
  float bank = 0.0f;

  constexpr euler_c() = default;
  constexpr euler_c(float _heading, float _pitch, float _bank)
      : heading(_heading), pitch(_pitch), bank(_bank) {}

  // Heading and pitch that turn +z into the direction; a direction shorter
  // than FLT_EPSILON gives (0, 0).
  explicit euler_c(const vector3_c& _direction) { SetDirection(_direction); }
  euler_c(const vector3_c& _direction, float _bank) { SetDirection(_direction, _bank); }
  euler_c& SetDirection(const vector3_c& _direction) { return SetDirection(_direction, 0.0f); }
  euler_c& SetDirection(const vector3_c& _direction, float _bank);

  // The angles of a rotation matrix (the linear part of a matrix34_c, the
  // upper-left block of a matrix44_c); at pitch ±90° the heading is 0.
  explicit euler_c(const matrix33_c& _m) { SetRotation(_m); }
  explicit euler_c(const matrix34_c& _m) { SetRotation(_m); }
  explicit euler_c(const matrix44_c& _m) { SetRotation(_m); }
  euler_c& SetRotation(const matrix33_c& _m);
  euler_c& SetRotation(const matrix34_c& _m);
  euler_c& SetRotation(const matrix44_c& _m);
};

static_assert(sizeof(euler_c) == 12);
