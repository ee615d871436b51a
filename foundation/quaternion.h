#pragma once

#include <type_traits>

#include "foundation/vector.h"

class matrix33_c;
class matrix34_c;

// A rotation quaternion, w first. The vector part (x, y, z) is three floats,
// not a vector3_c object: it is read and written as a copy, since reading it
// through a vector3_c reference is undefined and an optimising compiler drops
// such reads. The rotation matrix of q (matrix.h) turns row vectors by the
// angle about the axis; vector3_c::Rotate with q turns them the other way.
class quaternion_c
{
public:
  float w = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr quaternion_c() = default;
  constexpr quaternion_c(float _w, float _x, float _y, float _z) : w(_w), x(_x), y(_y), z(_z) {}
  // Shoemake's method on the rotation block (the linear part of a 3×4 matrix).
  explicit quaternion_c(const matrix33_c& _m) { SetRotation(_m); }
  explicit quaternion_c(const matrix34_c& _m) { SetRotation(_m); }

  quaternion_c& Set(float _w, const vector3_c& _v) { return Set(_w, _v.x, _v.y, _v.z); }
  quaternion_c& Set(float _w, float _x, float _y, float _z)
  {
    w = _w; x = _x; y = _y; z = _z;
    return *this;
  }

  // The Hamilton product this·_b.
  quaternion_c operator*(const quaternion_c& _b) const
  {
    return {w * _b.w - x * _b.x - y * _b.y - z * _b.z, w * _b.x + x * _b.w + y * _b.z - z * _b.y,
            w * _b.y - x * _b.z + y * _b.w + z * _b.x, w * _b.z + x * _b.y - y * _b.x + z * _b.w};
  }

  vector3_c GetVector() const { return {x, y, z}; }
  quaternion_c& SetVector(const vector3_c& _v)
  {
    x = _v.x; y = _v.y; z = _v.z;
    return *this;
  }

  float GetInverseLength() const { return FastInvSqrt(w * w + x * x + y * y + z * z); }

  quaternion_c& SetScaled(const quaternion_c& _q, float _s) { return Set(_q.w * _s, _q.x * _s, _q.y * _s, _q.z * _s); }
  // The zero quaternion is copied as it is.
  quaternion_c& SetNormalized(const quaternion_c& _q)
  {
    const float r = _q.GetInverseLength();
    return r <= FLT_MAX ? SetScaled(_q, r) : (*this = _q);
  }
  quaternion_c& SetConjugate(const quaternion_c& _q) { return Set(_q.w, -_q.x, -_q.y, -_q.z); }

  // Rotation by _angle about _axis (normalised here; a zero axis stays zero).
  quaternion_c& SetRotation(const vector3_c& _axis, float _angle);
  quaternion_c& SetRotation(const matrix33_c& _m);
  quaternion_c& SetRotation(const matrix34_c& _m);

  // Unit axis of the rotation, (0, 0, 0) when there is none.
  void GetAxis(vector3_c& _axis) const;
  // Angle in [0, 2π]; 0 for the zero quaternion.
  float GetAngle() const;

  // Interpolation along the great arc between the normalised operands.
  quaternion_c& Slerp(const quaternion_c& _q1, const quaternion_c& _q2, float _t);
};

static_assert(sizeof(quaternion_c) == 16 && std::is_standard_layout_v<quaternion_c>);
