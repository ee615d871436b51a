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

#if VELMORA_MATH_SSE

namespace {

// Float splits of π and π/2: the high part is the float nearest, the low
// part what it misses by, so that π - x and π/2 - x keep the bits that a
// plain float constant loses when x is close to it.
constexpr float pi_high = 3.14159274f, pi_low = -8.74227766e-8f;
constexpr float half_pi_high = 1.57079637f, half_pi_low = -4.37113883e-8f;

inline __m128 Select(__m128 _mask, __m128 _if_set, __m128 _otherwise)
{
  return _mm_or_ps(_mm_and_ps(_mask, _if_set), _mm_andnot_ps(_mask, _otherwise));
}

// acos of lane 0 of _x in [-1, 1], without branches. The arcsine polynomial
// is used on [0, 0.5]; beyond it acos(|x|) = 2·asin(√((1 - |x|)/2)), whose
// argument is exact there. Within two units in the last place.
inline __m128 ArcCosine(__m128 _x)
{
  const __m128 a = _mm_andnot_ps(_mm_set_ss(-0.0f), _x);
  const __m128 far = _mm_cmpgt_ss(a, _mm_set_ss(0.5f));
  const __m128 z = Select(far, _mm_mul_ss(_mm_set_ss(0.5f), _mm_sub_ss(_mm_set_ss(1.0f), a)), _mm_mul_ss(a, a));
  const __m128 s = Select(far, _mm_sqrt_ss(z), a);
  // 1/6 + 0.07495 z + 0.04547 z² + 0.02418 z³ + 0.04216 z⁴, by pairs so that
  // the terms do not wait for one another.
  const __m128 z2 = _mm_mul_ss(z, z);
  const __m128 low = _mm_add_ss(_mm_set_ss(1.6666752422e-1f), _mm_mul_ss(_mm_set_ss(7.4953002686e-2f), z));
  const __m128 high = _mm_add_ss(_mm_set_ss(4.5470025998e-2f), _mm_mul_ss(_mm_set_ss(2.4181311049e-2f), z));
  const __m128 p = _mm_add_ss(_mm_add_ss(low, _mm_mul_ss(z2, high)),
                              _mm_mul_ss(_mm_mul_ss(z2, z2), _mm_set_ss(4.2163199048e-2f)));
  const __m128 arcsine = _mm_add_ss(_mm_mul_ss(_mm_mul_ss(z, s), p), s);
  const __m128 negative = _mm_and_ps(_mm_set_ss(-0.0f), _x);
  // |x| <= 0.5: π/2 - asin(x).
  const __m128 near_result =
      _mm_add_ss(_mm_sub_ss(_mm_set_ss(half_pi_high), _mm_xor_ps(arcsine, negative)), _mm_set_ss(half_pi_low));
  // |x| > 0.5: 2·asin(s), or π minus it for a negative x.
  const __m128 twice = _mm_add_ss(arcsine, arcsine);
  const __m128 far_result = Select(_mm_cmplt_ss(_x, _mm_setzero_ps()),
                                   _mm_add_ss(_mm_sub_ss(_mm_set_ss(pi_high), twice), _mm_set_ss(pi_low)), twice);
  return Select(far, far_result, near_result);
}

// A constant in lanes 0 to 2, the lanes the sines use.
inline __m128 Lanes3(float _c)
{
  return _mm_setr_ps(_c, _c, _c, 0.0f);
}

// sin of lanes 0 to 2 of _x in [0, π], without branches: above π/2 the angle
// is reflected to π - x (exact in its high part), then the odd series to the
// 13th power, whose remainder is below 1e-9 on [0, π/2], summed by pairs.
// sin(0) is exactly 0.
inline __m128 Sine(__m128 _x)
{
  const __m128 reflected = _mm_add_ps(_mm_sub_ps(Lanes3(pi_high), _x), Lanes3(pi_low));
  const __m128 y = Select(_mm_cmpgt_ps(_x, Lanes3(half_pi_high)), reflected, _x);
  const __m128 y2 = _mm_mul_ps(y, y);
  const __m128 y4 = _mm_mul_ps(y2, y2);
  const __m128 e0 = _mm_add_ps(Lanes3(-1.0f / 6.0f), _mm_mul_ps(Lanes3(1.0f / 120.0f), y2));
  const __m128 e1 = _mm_add_ps(Lanes3(-1.0f / 5040.0f), _mm_mul_ps(Lanes3(1.0f / 362880.0f), y2));
  const __m128 e2 = _mm_add_ps(Lanes3(-1.0f / 39916800.0f), _mm_mul_ps(Lanes3(1.0f / 6227020800.0f), y2));
  const __m128 p = _mm_add_ps(e0, _mm_mul_ps(y4, _mm_add_ps(e1, _mm_mul_ps(y4, e2))));
  return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(y, y2), p), y);
}

} // namespace

quaternion_c& quaternion_c::Slerp(const quaternion_c& _q1, const quaternion_c& _q2, float _t)
{
  // Both operands normalised as SetNormalized does (a zero one is kept as it
  // is), by the reciprocal square root estimate and one Newton-Raphson step
  // (within a few units in the last place of the exact reciprocals); the
  // scaling goes into the dot product and the weights.
  float q1[4], q2[4];
  std::memcpy(q1, &_q1, sizeof(q1));
  std::memcpy(q2, &_q2, sizeof(q2));
  const __m128 qa = _mm_loadu_ps(q1), qb = _mm_loadu_ps(q2);
  const __m128 aa = _mm_mul_ps(qa, qa), bb = _mm_mul_ps(qb, qb), ab = _mm_mul_ps(qa, qb);
  // Lanes 0 and 1: |q1|² and |q2|²; lanes 2 and 3: the halves of q1·q2.
  const __m128 low = _mm_add_ps(_mm_unpacklo_ps(aa, bb), _mm_unpackhi_ps(aa, bb));
  const __m128 sums = _mm_add_ps(_mm_movelh_ps(low, ab), _mm_movehl_ps(ab, low));
  const __m128 estimate = _mm_rsqrt_ps(sums);
  const __m128 refined = _mm_mul_ps(estimate, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), sums),
                                                                                      _mm_mul_ps(estimate, estimate))));
  // A zero operand (no finite reciprocal) is not scaled, and its dot
  // product is 0.
  const __m128 reciprocals = Select(_mm_cmple_ps(refined, _mm_set1_ps(FLT_MAX)), refined, _mm_set1_ps(1.0f));
  const __m128 ra = math_sse::Splat<0>(reciprocals), rb = math_sse::Splat<1>(reciprocals);
  const __m128 dot = _mm_add_ss(_mm_movehl_ps(sums, sums), math_sse::Splat<3>(sums));
  const float d = _mm_cvtss_f32(_mm_mul_ss(_mm_mul_ss(dot, ra), rb));

  __m128 k0, k1;
  if (d + 1.0f > FLT_EPSILON) {
    if (1.0f - d > FLT_EPSILON) {
      // sin θ, sin tθ and sin (1 - t)θ in one evaluation; t = 0 and t = 1
      // give the weights 0 and 1 exactly, as the same lane values divide.
      const __m128 theta = math_sse::Splat<0>(ArcCosine(_mm_set_ss(d)));
      const __m128 sines = Sine(_mm_mul_ps(theta, _mm_setr_ps(1.0f, _t, 1.0f - _t, 0.0f)));
      const __m128 weights = _mm_div_ps(sines, math_sse::Splat<0>(sines));
      k0 = math_sse::Splat<2>(weights);
      k1 = math_sse::Splat<1>(weights);
    } else {
      k0 = _mm_set1_ps(1.0f - _t);
      k1 = _mm_set1_ps(_t);
    }
    float result[4];
    _mm_storeu_ps(result, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(k0, ra), qa), _mm_mul_ps(_mm_mul_ps(k1, rb), qb)));
    std::memcpy(static_cast<void*>(this), result, sizeof(result));
    return *this;
  }
  // Nearly opposite: turn through the perpendicular (a.z, -a.y, a.x, -a.w).
  float n[4];
  _mm_storeu_ps(n, _mm_mul_ps(qa, ra));
  const float half_pi = std::numbers::pi_v<float> * 0.5f;
  const float w0 = std::sin((1.0f - _t) * half_pi), w1 = std::sin(_t * half_pi);
  return Set(w0 * n[0] + w1 * n[3], w0 * n[1] - w1 * n[2], w0 * n[2] + w1 * n[1], w0 * n[3] - w1 * n[0]);
}

#else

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
  // Nearly opposite: turn through the perpendicular (a.z, -a.y, a.x, -a.w).
  const float half_pi = std::numbers::pi_v<float> * 0.5f;
  const float k0 = std::sin((1.0f - _t) * half_pi), k1 = std::sin(_t * half_pi);
  return Set(k0 * a.w + k1 * a.z, k0 * a.x - k1 * a.y, k0 * a.y + k1 * a.x, k0 * a.z - k1 * a.w);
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
