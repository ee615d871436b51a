#pragma once

#include <cstring>
#include <type_traits>

#include "foundation/math_sse.h"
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
  // Inline where SSE is: animation channels call it for every bone and key.
  quaternion_c& Slerp(const quaternion_c& _q1, const quaternion_c& _q2, float _t);

private:
  // The rare end of Slerp: from the unit _from towards its perpendicular.
  quaternion_c& SetTurnToPerpendicular(const float (&_from)[4], float _t);
};

static_assert(sizeof(quaternion_c) == 16 && std::is_standard_layout_v<quaternion_c>);

#if VELMORA_MATH_SSE

namespace quaternion_sse {

// Float splits of π: the high part is the float nearest, the low part what
// it misses by, so that π - x keeps the bits that a plain float constant
// loses when x is close to it.
constexpr float pi_high = 3.14159274f, pi_low = -8.74227766e-8f;
constexpr float half_pi_high = 1.57079637f;

inline __m128 Select(__m128 _mask, __m128 _if_set, __m128 _otherwise)
{
  return _mm_or_ps(_mm_and_ps(_mask, _if_set), _mm_andnot_ps(_mask, _otherwise));
}

// acos of lane 0 of _x in [-1, 1], without branches: acos |x| = √(1 - |x|)
// times a polynomial of degree 7 in |x| (absolute error below 2e-8 in exact
// arithmetic), π minus that for a negative x. The square root and the
// polynomial do not wait for each other, and the polynomial is summed by
// pairs, so that the angle is ready soon after the cosine.
inline __m128 ArcCosine(__m128 _x)
{
  const __m128 a = _mm_andnot_ps(_mm_set_ss(-0.0f), _x);
  const __m128 root = _mm_sqrt_ss(_mm_sub_ss(_mm_set_ss(1.0f), a));
  const __m128 a2 = _mm_mul_ss(a, a);
  const __m128 a4 = _mm_mul_ss(a2, a2);
  const __m128 p01 = _mm_add_ss(_mm_set_ss(1.5707963050f), _mm_mul_ss(_mm_set_ss(-0.2145988016f), a));
  const __m128 p23 = _mm_add_ss(_mm_set_ss(0.0889789874f), _mm_mul_ss(_mm_set_ss(-0.0501743046f), a));
  const __m128 p45 = _mm_add_ss(_mm_set_ss(0.0308918810f), _mm_mul_ss(_mm_set_ss(-0.0170881256f), a));
  const __m128 p67 = _mm_add_ss(_mm_set_ss(0.0066700901f), _mm_mul_ss(_mm_set_ss(-0.0012624911f), a));
  const __m128 p = _mm_add_ss(_mm_add_ss(p01, _mm_mul_ss(a2, p23)), _mm_mul_ss(a4, _mm_add_ss(p45, _mm_mul_ss(a2, p67))));
  const __m128 r = _mm_mul_ss(root, p);
  const __m128 reflected = _mm_add_ss(_mm_sub_ss(_mm_set_ss(pi_high), r), _mm_set_ss(pi_low));
  return Select(_mm_cmplt_ss(_x, _mm_setzero_ps()), reflected, r);
}

// A constant in lanes 0 to 2, the lanes the sines use.
inline __m128 Lanes3(float _c)
{
  return _mm_setr_ps(_c, _c, _c, 0.0f);
}

// A constant in lanes 0 and 1, the lanes of the two operands' lengths.
// Constants that differ from lane to lane are read from memory by the
// instructions that use them, where a broadcast would cost two more.
inline __m128 Lanes2(float _c)
{
  return _mm_setr_ps(_c, _c, 0.0f, 0.0f);
}

// sin of lanes 0 to 2 of _x in [0, π], without branches: the angle is folded
// to min(x, π - x) (π - x exact in its high part), then the odd series to
// the 11th power, whose remainder is below 1e-9 on [0, π/2], summed by
// pairs of pairs. sin(0) is exactly 0.
inline __m128 Sine(__m128 _x)
{
  const __m128 reflected = _mm_add_ps(_mm_sub_ps(Lanes3(pi_high), _x), Lanes3(pi_low));
  const __m128 y = _mm_min_ps(_x, reflected);
  const __m128 y2 = _mm_mul_ps(y, y);
  const __m128 y4 = _mm_mul_ps(y2, y2);
  const __m128 e0 = _mm_add_ps(Lanes3(-1.0f / 6.0f), _mm_mul_ps(Lanes3(1.0f / 120.0f), y2));
  const __m128 e1 = _mm_add_ps(Lanes3(-1.0f / 5040.0f), _mm_mul_ps(Lanes3(1.0f / 362880.0f), y2));
  const __m128 p = _mm_add_ps(_mm_add_ps(e0, _mm_mul_ps(y4, e1)), _mm_mul_ps(_mm_mul_ps(y4, y4), Lanes3(-1.0f / 39916800.0f)));
  return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(y, y2), p), y);
}

} // namespace quaternion_sse

inline quaternion_c& quaternion_c::Slerp(const quaternion_c& _q1, const quaternion_c& _q2, float _t)
{
  using namespace quaternion_sse;
  // Both operands normalised as SetNormalized does (a zero one is kept as it
  // is), by the reciprocal square root estimate and one Newton-Raphson step
  // (within a few units in the last place of the exact reciprocals). Only
  // the cosine waits for them: the scaled operands are formed while the
  // angle and its sines are worked out.
  float q1[4], q2[4];
  std::memcpy(q1, &_q1, sizeof(q1));
  std::memcpy(q2, &_q2, sizeof(q2));
  const __m128 qa = _mm_loadu_ps(q1), qb = _mm_loadu_ps(q2);
  const __m128 aa = _mm_mul_ps(qa, qa), bb = _mm_mul_ps(qb, qb), ab = _mm_mul_ps(qa, qb);
  // Lanes 0 and 1: |q1|² and |q2|²; lanes 2 and 3: the halves of q1·q2.
  const __m128 low = _mm_add_ps(_mm_unpacklo_ps(aa, bb), _mm_unpackhi_ps(aa, bb));
  const __m128 sums = _mm_add_ps(_mm_movelh_ps(low, ab), _mm_movehl_ps(ab, low));
  // The step e·(1.5 - x/2·e²) as 1.5e - (x/2·e)·e², whose products run side
  // by side.
  const __m128 estimate = _mm_rsqrt_ps(sums);
  const __m128 refined =
      _mm_sub_ps(_mm_mul_ps(Lanes2(1.5f), estimate),
                 _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Lanes2(0.5f), sums), estimate), _mm_mul_ps(estimate, estimate)));
  // A zero operand (no finite reciprocal: a length that is zero, below the
  // normal range, infinite or not a number) is not scaled, and its dot
  // product is 0. The test looks at the lengths, so it runs beside the
  // reciprocal rather than after it.
  const __m128 scalable =
      _mm_and_ps(_mm_cmpge_ps(sums, Lanes2(FLT_MIN)), _mm_cmple_ps(sums, Lanes2(FLT_MAX)));
  const __m128 reciprocals = _mm_or_ps(_mm_and_ps(scalable, refined), _mm_andnot_ps(scalable, Lanes2(1.0f)));
  const __m128 ra = math_sse::Splat<0>(reciprocals), rb = math_sse::Splat<1>(reciprocals);
  const __m128 dot = _mm_add_ss(_mm_movehl_ps(sums, sums), math_sse::Splat<3>(sums));
  const float d = _mm_cvtss_f32(_mm_mul_ss(_mm_mul_ss(dot, ra), rb));
  const __m128 na = _mm_mul_ps(qa, ra);

  if (d + 1.0f > FLT_EPSILON) {
    const __m128 nb = _mm_mul_ps(qb, rb);
    __m128 k0, k1;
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
    _mm_storeu_ps(result, _mm_add_ps(_mm_mul_ps(k0, na), _mm_mul_ps(k1, nb)));
    std::memcpy(static_cast<void*>(this), result, sizeof(result));
    return *this;
  }
  float n[4];
  _mm_storeu_ps(n, na);
  return SetTurnToPerpendicular(n, _t);
}

#endif
