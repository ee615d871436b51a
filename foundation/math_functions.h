#pragma once

#include <bit>
#include <cfloat>
#include <cmath>

#include "foundation/types.h"

// Scalar routines shared by the whole math library. Angles are in radians;
// comparisons of vectors and matrices use FLT_EPSILON per component.

// Approximation of 1/sqrt(_x) from a bit-level first guess refined by three
// Newton-Raphson steps in double precision. FastInvSqrt(0) is +infinity, which
// the normalisations use as their only guard against a zero length.
inline float FastInvSqrt(float _x)
{
  const uint32 bits = std::bit_cast<uint32>(_x);
  const double half = std::bit_cast<float>(bits - 0x00800000u);
  double y = std::bit_cast<float>((0xBE6EB508u - bits) >> 1);
  y = y * (1.5 - half * y * y);
  y = y * (1.5 - half * y * y);
  y = y * (1.5 - half * y * y);
  return static_cast<float>(y);
}

// Sine and cosine of one angle; +0.0 exactly (all bits clear) is answered
// without evaluating anything, which the rotation setters rely on for
// "no rotation" being exact.
inline void SinCos(float _angle, float& _sine, float& _cosine)
{
  if (std::bit_cast<uint32>(_angle) == 0) {
    _sine = 0.0f;
    _cosine = 1.0f;
    return;
  }
  ::sincosf(_angle, &_sine, &_cosine);
}

// -1 below the range, 1 above it, 0 inside (bounds included).
inline int CompareToRange(float _x, float _min, float _max)
{
  if (_x < _min) return -1;
  if (_x > _max) return 1;
  return 0;
}
