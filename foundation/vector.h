#pragma once

#include <cfloat>
#include <cmath>
#include <iosfwd>

#include "foundation/math_functions.h"

class euler_c;
class quaternion_c;
class matrix33_c;
class matrix34_c;
class matrix44_c;

// Vectors are rows: a point or direction is transformed as v·M (matrix.h
// defines the products). The world is y-up and +z is forward.

class vector2_c
{
public:
  float x = 0.0f;
  float y = 0.0f;

  constexpr vector2_c() = default;
  constexpr vector2_c(float _x, float _y) : x(_x), y(_y) {}

  vector2_c operator+(const vector2_c& _v) const { return {x + _v.x, y + _v.y}; }
  vector2_c operator-(const vector2_c& _v) const { return {x - _v.x, y - _v.y}; }
  vector2_c operator-() const { return {-x, -y}; }
  vector2_c operator*(float _s) const { return {x * _s, y * _s}; }
  vector2_c operator/(float _s) const { const float r = 1.0f / _s; return {x * r, y * r}; }
  vector2_c& operator+=(const vector2_c& _v) { x += _v.x; y += _v.y; return *this; }
  vector2_c& operator-=(const vector2_c& _v) { x -= _v.x; y -= _v.y; return *this; }
  vector2_c& operator*=(float _s) { x *= _s; y *= _s; return *this; }
  vector2_c& operator/=(float _s) { const float r = 1.0f / _s; x *= r; y *= r; return *this; }

  bool operator==(const vector2_c& _v) const
  {
    return std::fabs(x - _v.x) < FLT_EPSILON && std::fabs(y - _v.y) < FLT_EPSILON;
  }
  bool operator!=(const vector2_c& _v) const { return !(*this == _v); }

  float Dot(const vector2_c& _v) const { return x * _v.x + y * _v.y; }
  float LengthSquared() const { return x * x + y * y; }
  float Length() const { return std::sqrt(LengthSquared()); }
  float GetInverseLength() const { return FastInvSqrt(LengthSquared()); }

  // A zero (or non-finite) vector is left as it is.
  vector2_c& Normalize()
  {
    const float r = FastInvSqrt(LengthSquared());
    if (r <= FLT_MAX) { x *= r; y *= r; }
    return *this;
  }
  // Divides by the exact length without any test: a zero vector becomes
  // non-finite.
  vector2_c& NormalizeExactly() { return *this /= Length(); }
  vector2_c& SetNormalizedExactly(const vector2_c& _v) { *this = _v; return NormalizeExactly(); }
};

class vector3_c
{
public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr vector3_c() = default;
  constexpr vector3_c(float _x, float _y, float _z) : x(_x), y(_y), z(_z) {}
  // The unit forward direction of the angles (bank plays no part).
  explicit vector3_c(const euler_c& _angles) { SetDirection(_angles); }
  constexpr vector3_c(const vector3_c&) = default;
  // Assignments only to lvalues: assigning to a returned copy, such as
  // matrix34_c::GetTranslation(), would compile and change nothing.
  constexpr vector3_c& operator=(const vector3_c&) & = default;

  vector3_c operator+(const vector3_c& _v) const { return {x + _v.x, y + _v.y, z + _v.z}; }
  vector3_c operator-(const vector3_c& _v) const { return {x - _v.x, y - _v.y, z - _v.z}; }
  vector3_c operator-() const { return {-x, -y, -z}; }
  vector3_c operator*(float _s) const { return {x * _s, y * _s, z * _s}; }
  vector3_c operator/(float _s) const
  {
    const float r = 1.0f / _s;
    return {x * r, y * r, z * r};
  }
  vector3_c& operator+=(const vector3_c& _v) & { x += _v.x; y += _v.y; z += _v.z; return *this; }
  vector3_c& operator-=(const vector3_c& _v) & { x -= _v.x; y -= _v.y; z -= _v.z; return *this; }
  vector3_c& operator*=(float _s) & { x *= _s; y *= _s; z *= _s; return *this; }
  vector3_c& operator/=(float _s) &
  {
    const float r = 1.0f / _s;
    x *= r; y *= r; z *= r;
    return *this;
  }

  bool operator==(const vector3_c& _v) const
  {
    return std::fabs(x - _v.x) < FLT_EPSILON && std::fabs(y - _v.y) < FLT_EPSILON &&
           std::fabs(z - _v.z) < FLT_EPSILON;
  }
  bool operator!=(const vector3_c& _v) const { return !(*this == _v); }

  float Dot(const vector3_c& _v) const { return x * _v.x + y * _v.y + z * _v.z; }
  // The cross product: x.Cross(y) is z.
  vector3_c Cross(const vector3_c& _v) const
  {
    return {y * _v.z - z * _v.y, z * _v.x - x * _v.z, x * _v.y - y * _v.x};
  }
  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(LengthSquared()); }
  float GetInverseLength() const { return FastInvSqrt(LengthSquared()); }

  // A zero (or non-finite) vector is left as it is.
  vector3_c& Normalize()
  {
    const float r = FastInvSqrt(LengthSquared());
    if (r <= FLT_MAX) { x *= r; y *= r; z *= r; }
    return *this;
  }
  // Divides by the exact length without any test: a zero vector becomes
  // non-finite.
  vector3_c& NormalizeExactly() { return *this /= Length(); }
  vector3_c& SetNormalizedExactly(const vector3_c& _v) { *this = _v; return NormalizeExactly(); }
  // Normalises only when the squared length is off 1 by more than the
  // tolerance, so that vectors kept near unit length are not rounded anew.
  vector3_c& Renormalize(float _tolerance)
  {
    if (std::fabs(LengthSquared() - 1.0f) > _tolerance) Normalize();
    return *this;
  }
  // Normalised, then scaled: a zero vector stays zero.
  vector3_c& SetLength(float _length) { Normalize(); return *this *= _length; }
  // this = _a × _b; either may be this vector.
  vector3_c& SetCross(const vector3_c& _a, const vector3_c& _b) { return *this = _a.Cross(_b); }
  // A random unit direction from the global generator: points are drawn in
  // the unit ball (x from the third of three draws, z from the first) until
  // one lies inside it and off its centre, then normalised.
  vector3_c& SetRandomUnit();

  // Rotation about axis 0 (x), 1 (y) or 2 (z); any other axis changes nothing.
  vector3_c& Rotate(int _axis, float _angle) { return SetRotated(*this, _axis, _angle); }
  vector3_c& SetRotated(const vector3_c& _v, int _axis, float _angle);
  // Bank (about z) first, then pitch (about x), then heading (about y).
  vector3_c& Rotate(const euler_c& _angles);
  vector3_c& SetDirection(const euler_c& _angles);

  // Turns the vector by the inverse of the rotation that the matrix of the
  // same quaternion applies (quaternion.cpp).
  vector3_c& Rotate(const quaternion_c& _q) { return SetRotated(*this, _q); }
  vector3_c& SetRotated(const vector3_c& _v, const quaternion_c& _q);

  // this = _v·_m (defined in matrix.h).
  vector3_c& SetProduct(const vector3_c& _v, const matrix33_c& _m);
  vector3_c& SetProduct(const vector3_c& _v, const matrix34_c& _m);
};

class vector4_c
{
public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr vector4_c() = default;
  constexpr vector4_c(float _x, float _y, float _z, float _w) : x(_x), y(_y), z(_z), w(_w) {}

  bool operator==(const vector4_c& _v) const
  {
    return std::fabs(x - _v.x) < FLT_EPSILON && std::fabs(y - _v.y) < FLT_EPSILON &&
           std::fabs(z - _v.z) < FLT_EPSILON && std::fabs(w - _v.w) < FLT_EPSILON;
  }
  bool operator!=(const vector4_c& _v) const { return !(*this == _v); }

  // this = _v·_m (defined in matrix.h).
  vector4_c& SetProduct(const vector4_c& _v, const matrix44_c& _m);
};

static_assert(sizeof(vector2_c) == 8);
static_assert(sizeof(vector3_c) == 12);
static_assert(sizeof(vector4_c) == 16);

// Text forms: the components as floats separated by white space.
std::istream& operator>>(std::istream& _stream, vector2_c& _v);
std::istream& operator>>(std::istream& _stream, vector3_c& _v);
