#pragma once

#include <cfloat>

#include "foundation/vector.h"

// Vector and angle helpers of the game's steering code, in single precision.
// FLT_EPSILON is the tolerance wherever one is needed; random numbers come
// from the math library's global generator.

// Whether two floats differ by at most the tolerance.
inline bool IsNearlyEqual(float _a, float _b, float _tolerance)
{
  return std::fabs(_a - _b) <= _tolerance;
}

// Every component within the tolerance.
inline bool IsNearlyEqual(const vector3_c& _a, const vector3_c& _b, float _tolerance)
{
  return IsNearlyEqual(_a.x, _b.x, _tolerance) && IsNearlyEqual(_a.y, _b.y, _tolerance) &&
         IsNearlyEqual(_a.z, _b.z, _tolerance);
}

// _centre + _spread·(2r − 1), limited to [_min, _max].
float RandomFloatClamped(float _centre, float _spread, float _min, float _max);

// The part of _v along a unit basis, and the rest.
vector3_c ParallelComponent(const vector3_c& _v, const vector3_c& _unit_basis);
vector3_c PerpendicularComponent(const vector3_c& _v, const vector3_c& _unit_basis);

// Keeps _source within (_inside) or outside the cone of the given cosine
// around the unit basis: a source on the wrong side is turned onto the cone's
// surface at its own length. A source shorter than FLT_EPSILON comes back as
// it is; one straight along or against the basis, which no plane through the
// basis picks out, gives the zero vector.
vector3_c LimitDeviationAngle(bool _inside, const vector3_c& _source, float _cos_max_angle,
                              const vector3_c& _basis);
inline vector3_c LimitMaxDeviation(const vector3_c& _source, float _cos_max_angle,
                                   const vector3_c& _basis)
{
  return LimitDeviationAngle(true, _source, _cos_max_angle, _basis);
}

// The smaller angle, 0 to π, between two directions given as angles in
// radians of any size.
float AngleDistance(float _a, float _b);

// The rotation that turns the unit direction _from into _to: _angle in 0..π
// about _axis (the cross product, not normalised). The same direction gives
// the axis (0, 0, 1) and angle 0; the opposite one the axis (0, z, −y) of
// _from, or (0, 1, 0) when _from lies along x.
void RotationBetween(const vector3_c& _from, const vector3_c& _to, vector3_c& _axis, float& _angle);

// _accumulator += (_new − _accumulator) × _rate, the rate clipped to [0, 1]:
// the exponential smoothing of every steered mover.
inline void BlendIntoAccumulator(const vector3_c& _new, vector3_c& _accumulator, float _rate)
{
  const float rate = _rate < 0.0f ? 0.0f : (_rate > 1.0f ? 1.0f : _rate);
  _accumulator += (_new - _accumulator) * rate;
}

// _v when no longer than _max, else _v shortened to _max.
vector3_c TruncateLength(const vector3_c& _v, float _max);
// A unit copy; a zero vector stays zero.
vector3_c GetNormalized(const vector3_c& _v);
// _v × the coordinate axis along which _v is shortest: perpendicular to _v,
// and zero only for the zero vector.
vector3_c FindPerpendicular(const vector3_c& _v);

// The time at which two points moving at constant velocities are nearest;
// 0 when the velocities are equal.
float TimeOfClosestApproach(const vector3_c& _pos_a, const vector3_c& _pos_b, const vector3_c& _vel_a,
                            const vector3_c& _vel_b);
// Both points at time _t, and their distance.
float DistanceAtTime(const vector3_c& _pos_a, const vector3_c& _pos_b, const vector3_c& _vel_a,
                     const vector3_c& _vel_b, float _t, vector3_c& _out_a, vector3_c& _out_b);

// Whether every component is smaller than FLT_EPSILON in size: the zero
// test of steering forces.
inline bool IsZeroVector(const vector3_c& _v)
{
  return std::fabs(_v.x) < FLT_EPSILON && std::fabs(_v.y) < FLT_EPSILON && std::fabs(_v.z) < FLT_EPSILON;
}
