#include "foundation/math_routines.h"

#include <cstdint>

#if defined(__SSE__)
#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

// 3-float rows are loaded and stored in two pieces so that the last row of a
// matrix never touches the memory behind it.
inline __m128 Load3(const float* _p)
{
  const __m128 low = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(_p));
  return _mm_movelh_ps(low, _mm_load_ss(_p + 2));
}

inline void Store3(float* _p, __m128 _v)
{
  _mm_storel_pi(reinterpret_cast<__m64*>(_p), _v);
  _mm_store_ss(_p + 2, _mm_movehl_ps(_v, _v));
}

template <int index>
inline __m128 Splat(__m128 _v)
{
  return _mm_shuffle_ps(_v, _v, _MM_SHUFFLE(index, index, index, index));
}

inline bool IsAligned(const void* _p)
{
  return (reinterpret_cast<std::uintptr_t>(_p) & 15) == 0;
}

inline __m128 Row3ByMatrix33(__m128 _v, __m128 _r0, __m128 _r1, __m128 _r2)
{
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(Splat<0>(_v), _r0), _mm_mul_ps(Splat<1>(_v), _r1)),
                    _mm_mul_ps(Splat<2>(_v), _r2));
}

inline __m128 Row4ByMatrix44(__m128 _v, __m128 _r0, __m128 _r1, __m128 _r2, __m128 _r3)
{
  const __m128 sum01 = _mm_add_ps(_mm_mul_ps(Splat<0>(_v), _r0), _mm_mul_ps(Splat<1>(_v), _r1));
  const __m128 sum23 = _mm_add_ps(_mm_mul_ps(Splat<2>(_v), _r2), _mm_mul_ps(Splat<3>(_v), _r3));
  return _mm_add_ps(sum01, sum23);
}

// Every SSE routine loads all of its operands before it stores anything, so
// one routine serves the in-place and the out-of-place pointer.

void Vector3ByMatrix33Sse(float* _t, const float* _v, const float* _m)
{
  Store3(_t, Row3ByMatrix33(Load3(_v), Load3(_m), Load3(_m + 3), Load3(_m + 6)));
}

void Vector3ByMatrix33InPlaceSse(float* _v, const float* _m)
{
  Vector3ByMatrix33Sse(_v, _v, _m);
}

void Vector3ByMatrix34Sse(float* _t, const float* _v, const float* _m)
{
  const __m128 linear = Row3ByMatrix33(Load3(_v), Load3(_m), Load3(_m + 3), Load3(_m + 6));
  Store3(_t, _mm_add_ps(linear, Load3(_m + 9)));
}

void Vector3ByMatrix34InPlaceSse(float* _v, const float* _m)
{
  Vector3ByMatrix34Sse(_v, _v, _m);
}

// The rows stay in registers over the whole array and the arithmetic is
// that of Vector3ByMatrix34Sse. Every result but the last is stored as a
// whole 16-byte word, whose fourth float lands on the first element of the
// next result and is overwritten by it; the next vector is read before that
// store, so the array may also be transformed in place.
void Vector3ArrayByMatrix34Sse(float* _targets, const float* _vectors, std::size_t _count, const float* _m)
{
  if (_count == 0)
    return;
  const __m128 r0 = Load3(_m), r1 = Load3(_m + 3), r2 = Load3(_m + 6), t = Load3(_m + 9);
  __m128 x = _mm_set1_ps(_vectors[0]), y = _mm_set1_ps(_vectors[1]), z = _mm_set1_ps(_vectors[2]);
  for (std::size_t i = 1; i < _count; ++i) {
    const __m128 result = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1)), _mm_mul_ps(z, r2)), t);
    _vectors += 3;
    x = _mm_set1_ps(_vectors[0]);
    y = _mm_set1_ps(_vectors[1]);
    z = _mm_set1_ps(_vectors[2]);
    _mm_storeu_ps(_targets, result);
    _targets += 3;
  }
  Store3(_targets, _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1)), _mm_mul_ps(z, r2)), t));
}

void Matrix33ByMatrix33Sse(float* _t, const float* _a, const float* _b)
{
  const __m128 b0 = Load3(_b), b1 = Load3(_b + 3), b2 = Load3(_b + 6);
  const __m128 a0 = Load3(_a), a1 = Load3(_a + 3), a2 = Load3(_a + 6);
  const __m128 t0 = Row3ByMatrix33(a0, b0, b1, b2);
  const __m128 t1 = Row3ByMatrix33(a1, b0, b1, b2);
  const __m128 t2 = Row3ByMatrix33(a2, b0, b1, b2);
  Store3(_t, t0);
  Store3(_t + 3, t1);
  Store3(_t + 6, t2);
}

void Matrix33ByMatrix33InPlaceSse(float* _a, const float* _b)
{
  Matrix33ByMatrix33Sse(_a, _a, _b);
}

void Matrix34ByMatrix34Sse(float* _t, const float* _a, const float* _b)
{
  const __m128 b0 = Load3(_b), b1 = Load3(_b + 3), b2 = Load3(_b + 6), b3 = Load3(_b + 9);
  const __m128 a0 = Load3(_a), a1 = Load3(_a + 3), a2 = Load3(_a + 6), a3 = Load3(_a + 9);
  const __m128 t0 = Row3ByMatrix33(a0, b0, b1, b2);
  const __m128 t1 = Row3ByMatrix33(a1, b0, b1, b2);
  const __m128 t2 = Row3ByMatrix33(a2, b0, b1, b2);
  const __m128 t3 = _mm_add_ps(Row3ByMatrix33(a3, b0, b1, b2), b3);
  Store3(_t, t0);
  Store3(_t + 3, t1);
  Store3(_t + 6, t2);
  Store3(_t + 9, t3);
}

void Matrix34ByMatrix34InPlaceSse(float* _a, const float* _b)
{
  Matrix34ByMatrix34Sse(_a, _a, _b);
}

template <bool target_aligned>
void Vector4ByAlignedMatrix44Sse(float* _t, const float* _v, const float* _m)
{
  const __m128 result = Row4ByMatrix44(_mm_loadu_ps(_v), _mm_load_ps(_m), _mm_load_ps(_m + 4),
                                       _mm_load_ps(_m + 8), _mm_load_ps(_m + 12));
  if constexpr (target_aligned)
    _mm_store_ps(_t, result);
  else
    _mm_storeu_ps(_t, result);
}

// A matrix off the 16-byte grid goes to the scalar routine of the same kind.
void Vector4ByMatrix44Chooser(float* _t, const float* _v, const float* _m)
{
  if (!IsAligned(_m))
    GetX87MathRoutines().vector4_by_matrix44(_t, _v, _m);
  else if (IsAligned(_t))
    Vector4ByAlignedMatrix44Sse<true>(_t, _v, _m);
  else
    Vector4ByAlignedMatrix44Sse<false>(_t, _v, _m);
}

void Vector4ByMatrix44InPlaceChooser(float* _v, const float* _m)
{
  if (!IsAligned(_m))
    GetX87MathRoutines().vector4_by_matrix44_in_place(_v, _m);
  else if (IsAligned(_v))
    Vector4ByAlignedMatrix44Sse<true>(_v, _v, _m);
  else
    Vector4ByAlignedMatrix44Sse<false>(_v, _v, _m);
}

template <bool aligned>
inline __m128 Load4(const float* _p)
{
  if constexpr (aligned)
    return _mm_load_ps(_p);
  else
    return _mm_loadu_ps(_p);
}

template <bool aligned>
inline void Store4(float* _p, __m128 _v)
{
  if constexpr (aligned)
    _mm_store_ps(_p, _v);
  else
    _mm_storeu_ps(_p, _v);
}

// The right operand is loaded whole first and each left row is read before
// the target row of the same index is written, so the target may be either
// operand.
template <bool right_aligned, bool target_aligned>
void Matrix44ByMatrix44Sse(float* _t, const float* _a, const float* _b)
{
  const __m128 b0 = Load4<right_aligned>(_b), b1 = Load4<right_aligned>(_b + 4);
  const __m128 b2 = Load4<right_aligned>(_b + 8), b3 = Load4<right_aligned>(_b + 12);
  for (int i = 0; i < 16; i += 4)
    Store4<target_aligned>(_t + i, Row4ByMatrix44(_mm_loadu_ps(_a + i), b0, b1, b2, b3));
}

void Matrix44ByMatrix44Chooser(float* _t, const float* _a, const float* _b)
{
  if (IsAligned(_b)) {
    if (IsAligned(_t))
      Matrix44ByMatrix44Sse<true, true>(_t, _a, _b);
    else
      Matrix44ByMatrix44Sse<true, false>(_t, _a, _b);
  } else {
    if (IsAligned(_t))
      Matrix44ByMatrix44Sse<false, true>(_t, _a, _b);
    else
      Matrix44ByMatrix44Sse<false, false>(_t, _a, _b);
  }
}

void Matrix44ByMatrix44InPlaceChooser(float* _a, const float* _b)
{
  Matrix44ByMatrix44Chooser(_a, _a, _b);
}

inline __m128 Negate(__m128 _v, __m128 _signs)
{
  return _mm_xor_ps(_v, _signs);
}

// Cofactors over the determinant. With s_k the 2×2 minors of rows 0 and 1 and
// c_k those of rows 2 and 3 (column pairs 01, 02, 03, 12, 13, 23), every row
// of the adjugate is a sum of three products of a permuted matrix column
// (rows 1, 0, 3, 2) with a pair (c_k, c_k, s_k, s_k).
template <bool target_aligned>
void Matrix44InverseSse(float* _target, const float* _source)
{
  const __m128 r0 = _mm_loadu_ps(_source), r1 = _mm_loadu_ps(_source + 4);
  const __m128 r2 = _mm_loadu_ps(_source + 8), r3 = _mm_loadu_ps(_source + 12);

  // Minors of the pairs 01, 02, 03, 12 (rows 0/1 into s, rows 2/3 into c).
  const __m128 s0123 = _mm_sub_ps(
      _mm_mul_ps(_mm_shuffle_ps(r0, r0, _MM_SHUFFLE(1, 0, 0, 0)), _mm_shuffle_ps(r1, r1, _MM_SHUFFLE(2, 3, 2, 1))),
      _mm_mul_ps(_mm_shuffle_ps(r1, r1, _MM_SHUFFLE(1, 0, 0, 0)), _mm_shuffle_ps(r0, r0, _MM_SHUFFLE(2, 3, 2, 1))));
  const __m128 c0123 = _mm_sub_ps(
      _mm_mul_ps(_mm_shuffle_ps(r2, r2, _MM_SHUFFLE(1, 0, 0, 0)), _mm_shuffle_ps(r3, r3, _MM_SHUFFLE(2, 3, 2, 1))),
      _mm_mul_ps(_mm_shuffle_ps(r3, r3, _MM_SHUFFLE(1, 0, 0, 0)), _mm_shuffle_ps(r2, r2, _MM_SHUFFLE(2, 3, 2, 1))));
  // Minors of the pairs 13 and 23: (s4, s5, c4, c5).
  const __m128 sc45 = _mm_sub_ps(
      _mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(2, 1, 2, 1)), _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(3, 3, 3, 3))),
      _mm_mul_ps(_mm_shuffle_ps(r1, r3, _MM_SHUFFLE(2, 1, 2, 1)), _mm_shuffle_ps(r0, r2, _MM_SHUFFLE(3, 3, 3, 3))));

  const __m128 p0 = _mm_shuffle_ps(c0123, s0123, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 p1 = _mm_shuffle_ps(c0123, s0123, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 p2 = _mm_shuffle_ps(c0123, s0123, _MM_SHUFFLE(2, 2, 2, 2));
  const __m128 p3 = _mm_shuffle_ps(c0123, s0123, _MM_SHUFFLE(3, 3, 3, 3));
  const __m128 p4 = _mm_shuffle_ps(sc45, sc45, _MM_SHUFFLE(0, 0, 2, 2));
  const __m128 p5 = _mm_shuffle_ps(sc45, sc45, _MM_SHUFFLE(1, 1, 3, 3));

  // Columns of the source with the rows in the order 1, 0, 3, 2.
  const __m128 low10 = _mm_unpacklo_ps(r1, r0), low32 = _mm_unpacklo_ps(r3, r2);
  const __m128 high10 = _mm_unpackhi_ps(r1, r0), high32 = _mm_unpackhi_ps(r3, r2);
  const __m128 k0 = _mm_movelh_ps(low10, low32), k1 = _mm_movehl_ps(low32, low10);
  const __m128 k2 = _mm_movelh_ps(high10, high32), k3 = _mm_movehl_ps(high32, high10);

  const __m128 odd = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  const __m128 even = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
  const __m128 i0 = Negate(
      _mm_add_ps(_mm_sub_ps(_mm_mul_ps(k1, p5), _mm_mul_ps(k2, p4)), _mm_mul_ps(k3, p3)), odd);
  const __m128 i1 = Negate(
      _mm_add_ps(_mm_sub_ps(_mm_mul_ps(k0, p5), _mm_mul_ps(k2, p2)), _mm_mul_ps(k3, p1)), even);
  const __m128 i2 = Negate(
      _mm_add_ps(_mm_sub_ps(_mm_mul_ps(k0, p4), _mm_mul_ps(k1, p2)), _mm_mul_ps(k3, p0)), odd);
  const __m128 i3 = Negate(
      _mm_add_ps(_mm_sub_ps(_mm_mul_ps(k0, p3), _mm_mul_ps(k1, p1)), _mm_mul_ps(k2, p0)), even);

  // det = row 0 of the source · column 0 of the adjugate.
  const __m128 column0 = _mm_movelh_ps(_mm_unpacklo_ps(i0, i1), _mm_unpacklo_ps(i2, i3));
  __m128 det = _mm_mul_ps(r0, column0);
  det = _mm_add_ps(det, _mm_movehl_ps(det, det));
  det = _mm_add_ss(det, _mm_shuffle_ps(det, det, _MM_SHUFFLE(1, 1, 1, 1)));
  // Reciprocal estimate refined by one Newton-Raphson step: 2r - det·r².
  const __m128 estimate = _mm_rcp_ss(det);
  __m128 reciprocal = _mm_sub_ss(_mm_add_ss(estimate, estimate),
                                 _mm_mul_ss(det, _mm_mul_ss(estimate, estimate)));
  reciprocal = Splat<0>(reciprocal);

  Store4<target_aligned>(_target, _mm_mul_ps(i0, reciprocal));
  Store4<target_aligned>(_target + 4, _mm_mul_ps(i1, reciprocal));
  Store4<target_aligned>(_target + 8, _mm_mul_ps(i2, reciprocal));
  Store4<target_aligned>(_target + 12, _mm_mul_ps(i3, reciprocal));
}

void Matrix44InverseChooser(float* _target, const float* _source)
{
  if (IsAligned(_target))
    Matrix44InverseSse<true>(_target, _source);
  else
    Matrix44InverseSse<false>(_target, _source);
}

constinit const math_routines_t sse_routines = {
  Vector3ByMatrix33Sse,     Vector3ByMatrix33InPlaceSse,     Vector3ByMatrix34Sse,
  Vector3ByMatrix34InPlaceSse, Vector3ArrayByMatrix34Sse, Matrix33ByMatrix33Sse,       Matrix33ByMatrix33InPlaceSse,
  Matrix34ByMatrix34Sse,    Matrix34ByMatrix34InPlaceSse,    Vector4ByMatrix44Chooser,
  Vector4ByMatrix44InPlaceChooser, Matrix44ByMatrix44Chooser, Matrix44ByMatrix44InPlaceChooser,
  Matrix44InverseChooser,
};

} // namespace

const math_routines_t& GetSseMathRoutines()
{
  return sse_routines;
}

#else

// Without SSE the scalar forms are the only ones.
const math_routines_t& GetSseMathRoutines()
{
  return GetX87MathRoutines();
}

#endif
