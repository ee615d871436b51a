#include "foundation/quaternion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/math_sse.h"
#include "foundation/matrix.h"

namespace {

void QuaternionOfBlock(quaternion_c& _q, const float (*_m)[3])
{
  const float trace = _m[0][0] + _m[1][1] + _m[2][2];
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f);
    const float f = 0.5f / s;
    _q.Set(s * 0.5f, (_m[1][2] - _m[2][1]) * f, (_m[2][0] - _m[0][2]) * f, (_m[0][1] - _m[1][0]) * f);
    return;
  }
  int i = _m[1][1] > _m[0][0] ? 1 : 0;
  if (_m[2][2] > _m[i][i]) i = 2;
  const int j = (i + 1) % 3, k = (j + 1) % 3;
  const float s = std::sqrt(_m[i][i] - (_m[k][k] + _m[j][j]) + 1.0f);
  const float f = 0.5f / s;
  float v[3];
  v[i] = s * 0.5f;
  v[j] = (_m[i][j] + _m[j][i]) * f;
  v[k] = (_m[i][k] + _m[k][i]) * f;
  _q.Set((_m[j][k] - _m[k][j]) * f, v[0], v[1], v[2]);
}

} // namespace

quaternion_c& quaternion_c::SetRotation(const vector3_c& _axis, float _angle)
{
  const float half = _angle * 0.5f;
  if (std::bit_cast<uint32>(half) == 0) return Set(1.0f, 0.0f, 0.0f, 0.0f);
  vector3_c u = _axis;
  u.Normalize();
  float s, c;
  SinCos(half, s, c);
  return Set(c, u * s);
}

quaternion_c& quaternion_c::SetRotation(const matrix33_c& _m)
{
  QuaternionOfBlock(*this, _m.m);
  return *this;
}

quaternion_c& quaternion_c::SetRotation(const matrix34_c& _m)
{
  QuaternionOfBlock(*this, _m.m);
  return *this;
}

void quaternion_c::GetAxis(vector3_c& _axis) const
{
  quaternion_c n;
  n.SetNormalized(*this);
  const float a = 1.0f - n.w * n.w;
  const float r = a > 0.0f ? FastInvSqrt(a) : INFINITY;
  if (r <= FLT_MAX)
    _axis = n.GetVector() * r;
  else
    _axis = vector3_c(0.0f, 0.0f, 0.0f);
}

float quaternion_c::GetAngle() const
{
  const float r = GetInverseLength();
  if (r > FLT_MAX) return 0.0f;
  return 2.0f * std::acos(std::clamp(w * r, -1.0f, 1.0f));
}

// Nearly opposite operands: turn through the perpendicular (a.z, -a.y, a.x,
// -a.w) of the unit a.
quaternion_c& quaternion_c::SetTurnToPerpendicular(const float (&_from)[4], float _t)
{
  const float half_pi = std::numbers::pi_v<float> * 0.5f;
  const float k0 = std::sin((1.0f - _t) * half_pi), k1 = std::sin(_t * half_pi);
  return Set(k0 * _from[0] + k1 * _from[3], k0 * _from[1] - k1 * _from[2], k0 * _from[2] + k1 * _from[1],
             k0 * _from[3] - k1 * _from[0]);
}

#if !VELMORA_MATH_SSE

quaternion_c& quaternion_c::Slerp(const quaternion_c& _q1, const quaternion_c& _q2, float _t)
{
  // Both operands normalised as SetNormalized does (a zero one is kept as it
  // is), but with one correctly rounded square root each instead of the
  // dependent Newton steps: the two run side by side and this is the hot
  // path of every animation channel.
  const float la = _q1.w * _q1.w + _q1.x * _q1.x + _q1.y * _q1.y + _q1.z * _q1.z;
  const float lb = _q2.w * _q2.w + _q2.x * _q2.x + _q2.y * _q2.y + _q2.z * _q2.z;
  const float ra = 1.0f / std::sqrt(la), rb = 1.0f / std::sqrt(lb);
  quaternion_c a = _q1, b = _q2;
  if (ra <= FLT_MAX) a.SetScaled(_q1, ra);
  if (rb <= FLT_MAX) b.SetScaled(_q2, rb);
  const float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (d + 1.0f > FLT_EPSILON) {
    float k0, k1;
    if (1.0f - d > FLT_EPSILON) {
      // sin θ from d and sin((1 − t)θ) from the sine and cosine of tθ: one
      // sincos instead of three sines.
      const float theta = std::acos(d);
      const float sine = std::sqrt((1.0f - d) * (1.0f + d));
      float st, ct;
      ::sincosf(_t * theta, &st, &ct);
      // Divided, not multiplied by 1/sin θ, so that t = 0 gives qa exactly.
      k0 = (sine * ct - d * st) / sine;
      k1 = st / sine;
    } else {
      k0 = 1.0f - _t;
      k1 = _t;
    }
    return Set(k0 * a.w + k1 * b.w, k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z);
  }
  const float from[4] = {a.w, a.x, a.y, a.z};
  return SetTurnToPerpendicular(from, _t);
}

#endif

// The vector part of conj(n)·(0, v)·n with n the normalised quaternion.
vector3_c& vector3_c::SetRotated(const vector3_c& _v, const quaternion_c& _q)
{
  quaternion_c n, conjugate;
  n.SetNormalized(_q);
  conjugate.SetConjugate(n);
  const quaternion_c result = conjugate * quaternion_c(0.0f, _v.x, _v.y, _v.z) * n;
  *this = result.GetVector();
  return *this;
}
