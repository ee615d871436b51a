#pragma once

#include <cmath>

#include "platform/collision/collision_types.h"

// The collision layer's working precision. Triangles arrive as floats; every
// test runs in double, where the products and sums of float coordinates are
// exact or nearly so, which lets touching configurations come out as touching
// instead of depending on float rounding.
struct dvector_t {
  double x = 0;
  double y = 0;
  double z = 0;

  double& operator[](int _axis) { return _axis == 0 ? x : (_axis == 1 ? y : z); }
  double operator[](int _axis) const { return _axis == 0 ? x : (_axis == 1 ? y : z); }
};

inline dvector_t ToDouble(collision_vector_t _v) { return {_v.x, _v.y, _v.z}; }
inline collision_vector_t ToFloat(const dvector_t& _v)
{
  return {static_cast<float>(_v.x), static_cast<float>(_v.y), static_cast<float>(_v.z)};
}

inline dvector_t operator+(const dvector_t& _a, const dvector_t& _b) { return {_a.x + _b.x, _a.y + _b.y, _a.z + _b.z}; }
inline dvector_t operator-(const dvector_t& _a, const dvector_t& _b) { return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z}; }
inline dvector_t operator*(const dvector_t& _a, double _s) { return {_a.x * _s, _a.y * _s, _a.z * _s}; }

inline double Dot(const dvector_t& _a, const dvector_t& _b) { return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z; }
inline dvector_t Cross(const dvector_t& _a, const dvector_t& _b)
{
  return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
}
inline double Length(const dvector_t& _v) { return std::sqrt(Dot(_v, _v)); }
inline bool IsFinite(const dvector_t& _v) { return std::isfinite(_v.x) && std::isfinite(_v.y) && std::isfinite(_v.z); }
inline bool IsZero(const dvector_t& _v) { return _v.x == 0 && _v.y == 0 && _v.z == 0; }

// The axis along which _v is longest (the first of equals).
inline int DominantAxis(const dvector_t& _v)
{
  const double ax = std::fabs(_v.x), ay = std::fabs(_v.y), az = std::fabs(_v.z);
  if (ax >= ay && ax >= az)
    return 0;
  return ay >= az ? 1 : 2;
}
