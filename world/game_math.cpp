/*
 * Small stateless helpers for vectors, angles and closest approach; the random one alone draws on
 * a generator outside. Several build on others here: the cone limit uses the perpendicular part
 * and GetNormalized, the angle distance uses WrapAngle. Parameters called a basis, and the
 * directions given to RotationBetween, must already have unit length, as nothing here checks it.
 */
#include "world/game_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/random.h"

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

// 0 ≤ result < 2π for any finite angle. The remainder comes first, so a huge
// or infinite angle costs one step (an infinite one gives NaN).
float WrapAngle(float _angle)
{
  float wrapped = std::fmod(_angle, two_pi);
  // A tiny negative remainder plus 2π can round to 2π itself; the second fmod turns that into 0
  // and keeps the result below 2π.
  if (wrapped < 0.0f) wrapped = std::fmod(wrapped + two_pi, two_pi);
  return wrapped;
}

} // namespace

float RandomFloatClamped(float _centre, float _spread, float _min, float _max)
{
  // A draw of 0.75 with centre 10 and spread 2 gives 10 + 2 × 0.5 = 11. Should _min exceed _max,
  // the result is _max.
  const float value = _centre + _spread * (2.0f * RandomFloat() - 1.0f);
  return std::min(std::max(value, _min), _max);
}

vector3_c ParallelComponent(const vector3_c& _v, const vector3_c& _unit_basis)
{
  return _unit_basis * _v.Dot(_unit_basis);
}

vector3_c PerpendicularComponent(const vector3_c& _v, const vector3_c& _unit_basis)
{
  return _v - ParallelComponent(_v, _unit_basis);
}

vector3_c LimitDeviationAngle(bool _inside, const vector3_c& _source, float _cos_max_angle,
                              const vector3_c& _basis)
{
  const float length = _source.Length();
  if (length <= FLT_EPSILON) return _source;

  const float cosine = (_source / length).Dot(_basis);
  // The tolerance accepts a vector already on the cone's surface, so rounding does not make it
  // turn again.
  if (_inside ? cosine >= _cos_max_angle - FLT_EPSILON : cosine <= _cos_max_angle + FLT_EPSILON)
    return _source;

  const vector3_c perpendicular = PerpendicularComponent(_source, _basis);
  if (IsNearlyEqual(perpendicular, vector3_c(), FLT_EPSILON)) return {};

  const float sine = std::sqrt(std::max(0.0f, 1.0f - _cos_max_angle * _cos_max_angle));
  // For a cosine of 0.6 the sine is 0.8, so a source of length 5 square to the basis becomes 3
  // along it and 4 across: still length 5.
  return (_basis * _cos_max_angle + GetNormalized(perpendicular) * sine) * length;
}

float AngleDistance(float _a, float _b)
{
  float a = WrapAngle(_a);
  float b = WrapAngle(_b);
  if (a > b) std::swap(a, b);
  // The second way round crosses zero: for 0.1 and 6.2 the direct gap is 6.1, the other 0.1 +
  // 6.283 - 6.2 = 0.183.
  return std::min(b - a, a + two_pi - b);
}

void RotationBetween(const vector3_c& _from, const vector3_c& _to, vector3_c& _axis, float& _angle)
{
  const vector3_c cross = _from.Cross(_to);
  // Rounding can lift the length just above 1, where asin gives NaN. asin also stops at π/2, so
  // the sign of the dot product picks the obtuse case: at 120° alpha is 60°, and π - alpha
  // restores 120°.
  const float alpha = std::asin(std::min(cross.Length(), 1.0f));
  _angle = _from.Dot(_to) < -FLT_EPSILON ? std::numbers::pi_v<float> - alpha : alpha;
  const float other = std::numbers::pi_v<float> - _angle;

  if (std::fabs(_angle) <= FLT_EPSILON) {
    _axis = {0.0f, 0.0f, 1.0f};
    _angle = 0.0f;
  } else if (std::fabs(other) <= FLT_EPSILON) {
    // Opposite directions have no usable cross product. (0, z, -y) is square to _from, but
    // vanishes when _from lies along x.
    if (_from.y * _from.y + _from.z * _from.z <= FLT_EPSILON)
      _axis = {0.0f, 1.0f, 0.0f};
    else
      _axis = {0.0f, _from.z, -_from.y};
  } else {
    _axis = cross;
  }
}

vector3_c TruncateLength(const vector3_c& _v, float _max)
{
  if (_v.LengthSquared() <= _max * _max) return _v;
  return GetNormalized(_v) * _max;
}

vector3_c GetNormalized(const vector3_c& _v)
{
  vector3_c unit = _v;
  return unit.Normalize();
}

vector3_c FindPerpendicular(const vector3_c& _v)
{
  // Crossing with the axis along which the vector is shortest keeps the
  // product away from zero; comparing signed components instead would pick
  // the axis of (−5, 0, 0) itself.
  const float x = std::fabs(_v.x);
  const float y = std::fabs(_v.y);
  const float z = std::fabs(_v.z);
  vector3_c axis;
  if (x <= y && x <= z)
    axis.x = 1.0f;
  else if (y <= x && y <= z)
    axis.y = 1.0f;
  else
    axis.z = 1.0f;
  // (-5, 0, 0) picks the y axis and gives (0, 0, -5).
  return _v.Cross(axis);
}

float TimeOfClosestApproach(const vector3_c& _pos_a, const vector3_c& _pos_b, const vector3_c& _vel_a,
                            const vector3_c& _vel_b)
{
  if (IsNearlyEqual(_vel_a, _vel_b, FLT_EPSILON)) return 0.0f;
  const vector3_c relative_velocity = _vel_b - _vel_a;
  // Zero of the derivative of the squared distance. With a at rest at 0 and b at 10 moving at -2,
  // it is (-10 × -2) / 4 = 5. A negative result means that the points were nearest in the past.
  return (_pos_a - _pos_b).Dot(relative_velocity) / relative_velocity.LengthSquared();
}

float DistanceAtTime(const vector3_c& _pos_a, const vector3_c& _pos_b, const vector3_c& _vel_a,
                     const vector3_c& _vel_b, float _t, vector3_c& _out_a, vector3_c& _out_b)
{
  _out_a = _pos_a + _vel_a * _t;
  _out_b = _pos_b + _vel_b * _t;
  return (_out_a - _out_b).Length();
}
