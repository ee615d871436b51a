#pragma once

// The SSE kernels of the hot products and the 4×4 inverse, shared by the SSE
// routine table and by the matrix and vector classes. SSE2 is part of every
// x86-64 processor, so there the classes call these inline: no indirect
// call, and the compiler keeps operands in registers across the caller's
// code. The arithmetic is that of the table's SSE routines, operation for
// operation, so both give the same bits.
//
// Kernels take row-major float arrays (a 3×4 matrix is 12 floats, a 4×4
// matrix 16) and load every operand before they store, so a target may be any
// of the operands.

#if defined(__SSE2__)
#define VELMORA_MATH_SSE 1

#include <emmintrin.h>

#include <climits>
#include <cstdint>

namespace math_sse {

// Broadcasts one lane; the integer shuffle does it in one instruction
// without first copying the register.
template <int index>
inline __m128 Splat(__m128 _v)
{
  return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(_v), _MM_SHUFFLE(index, index, index, index)));
}

// Lanes (_v[l0], _v[l1], _v[l2], _v[l3]), again in one instruction.
template <int l0, int l1, int l2, int l3>
inline __m128 Shuffle(__m128 _v)
{
  return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(_v), _MM_SHUFFLE(l3, l2, l1, l0)));
}

inline bool IsAligned(const void* _p)
{
  return (reinterpret_cast<std::uintptr_t>(_p) & 15) == 0;
}

// 3-float rows are loaded and stored in two pieces where a whole 16-byte
// word could reach past the operand.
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

inline __m128 Row3ByMatrix33(__m128 _x, __m128 _y, __m128 _z, __m128 _r0, __m128 _r1, __m128 _r2)
{
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_x, _r0), _mm_mul_ps(_y, _r1)), _mm_mul_ps(_z, _r2));
}

inline __m128 Row4ByMatrix44(__m128 _v, __m128 _r0, __m128 _r1, __m128 _r2, __m128 _r3)
{
  const __m128 sum01 = _mm_add_ps(_mm_mul_ps(Splat<0>(_v), _r0), _mm_mul_ps(Splat<1>(_v), _r1));
  const __m128 sum23 = _mm_add_ps(_mm_mul_ps(Splat<2>(_v), _r2), _mm_mul_ps(Splat<3>(_v), _r3));
  return _mm_add_ps(sum01, sum23);
}

// The rows of a 3×4 matrix in lanes 0 to 2. The three linear rows are read
// as whole words (the fourth lane is the next row's first element, never
// used), the translation row as the last word of the matrix, shifted down.
struct matrix34_rows_t
{
  __m128 r0, r1, r2, t;
};

inline matrix34_rows_t LoadMatrix34(const float* _m)
{
  const __m128 last = _mm_loadu_ps(_m + 8);
  return {_mm_loadu_ps(_m), _mm_loadu_ps(_m + 3), _mm_loadu_ps(_m + 6),
          _mm_shuffle_ps(last, last, _MM_SHUFFLE(3, 3, 2, 1))};
}

// (x, y, z)·R + t in lanes 0 to 2.
inline __m128 Vector3ByMatrix34(float _x, float _y, float _z, const matrix34_rows_t& _m)
{
  return _mm_add_ps(Row3ByMatrix33(_mm_set1_ps(_x), _mm_set1_ps(_y), _mm_set1_ps(_z), _m.r0, _m.r1, _m.r2), _m.t);
}

// The scalar form, for a matrix off the 16-byte grid: products summed left
// to right.
inline void Vector4ByMatrix44Scalar(float* _t, const float* _v, const float* _m)
{
  const float v[4] = {_v[0], _v[1], _v[2], _v[3]};
  for (int j = 0; j < 4; ++j) _t[j] = v[0] * _m[j] + v[1] * _m[4 + j] + v[2] * _m[8 + j] + v[3] * _m[12 + j];
}

// v·M for a matrix on the 16-byte grid, whose rows go straight into the
// products. A matrix off the grid goes to the scalar form (the choice the
// routine table makes per call).
inline __m128 Vector4ByAlignedMatrix44(__m128 _v, const float* _m)
{
  return Row4ByMatrix44(_v, _mm_load_ps(_m), _mm_load_ps(_m + 4), _mm_load_ps(_m + 8), _mm_load_ps(_m + 12));
}

inline void Vector4ByMatrix44(float* _t, const float* _v, const float* _m)
{
  if (IsAligned(_m))
    _mm_storeu_ps(_t, Vector4ByAlignedMatrix44(_mm_loadu_ps(_v), _m));
  else
    Vector4ByMatrix44Scalar(_t, _v, _m);
}

// The right operand is loaded whole first and each left row is read before
// the target row of the same index is written, so the target may be either
// operand.
inline void Matrix44ByMatrix44(float* _t, const float* _a, const float* _b)
{
  const __m128 b0 = _mm_loadu_ps(_b), b1 = _mm_loadu_ps(_b + 4);
  const __m128 b2 = _mm_loadu_ps(_b + 8), b3 = _mm_loadu_ps(_b + 12);
  for (int i = 0; i < 16; i += 4) _mm_storeu_ps(_t + i, Row4ByMatrix44(_mm_loadu_ps(_a + i), b0, b1, b2, b3));
}

// Cofactors over the determinant. With s_k the 2×2 minors of rows 0 and 1 and
// c_k those of rows 2 and 3 (column pairs 01, 02, 03, 12, 13, 23), every row
// of the adjugate is a sum of three products of a permuted matrix column
// (rows 1, 0, 3, 2) with a pair (c_k, c_k, s_k, s_k). The determinant's
// reciprocal is the reciprocal estimate refined by one Newton-Raphson step.
// Single-source shuffles are integer shuffles: one instruction each, with no
// copy of the register first.
inline void Matrix44Inverse(float* _target, const float* _source)
{
  const __m128 r0 = _mm_loadu_ps(_source), r1 = _mm_loadu_ps(_source + 4);
  const __m128 r2 = _mm_loadu_ps(_source + 8), r3 = _mm_loadu_ps(_source + 12);

  // Minors of the pairs 01, 02, 03, 12 (rows 0/1 into s, rows 2/3 into c).
  const __m128 s0123 = _mm_sub_ps(_mm_mul_ps(Shuffle<0, 0, 0, 1>(r0), Shuffle<1, 2, 3, 2>(r1)),
                                  _mm_mul_ps(Shuffle<0, 0, 0, 1>(r1), Shuffle<1, 2, 3, 2>(r0)));
  const __m128 c0123 = _mm_sub_ps(_mm_mul_ps(Shuffle<0, 0, 0, 1>(r2), Shuffle<1, 2, 3, 2>(r3)),
                                  _mm_mul_ps(Shuffle<0, 0, 0, 1>(r3), Shuffle<1, 2, 3, 2>(r2)));
  // Minors of the pairs 13 and 23: (s4, s5, c4, c5).
  const __m128 sc45 = _mm_sub_ps(
      _mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(2, 1, 2, 1)), _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(3, 3, 3, 3))),
      _mm_mul_ps(_mm_shuffle_ps(r1, r3, _MM_SHUFFLE(2, 1, 2, 1)), _mm_shuffle_ps(r0, r2, _MM_SHUFFLE(3, 3, 3, 3))));

  // The determinant straight from the minors (Laplace along rows 0 and 1),
  // s0c5 - s1c4 + s2c3 + s3c2 - s4c1 + s5c0, so that its reciprocal is
  // worked out while the adjugate is.
  const __m128 upper = _mm_xor_ps(_mm_mul_ps(s0123, _mm_shuffle_ps(sc45, c0123, _MM_SHUFFLE(2, 3, 2, 3))),
                                  _mm_castsi128_ps(_mm_set_epi32(0, 0, INT_MIN, 0)));
  const __m128 lower = _mm_xor_ps(_mm_mul_ps(sc45, Shuffle<1, 0, 1, 0>(c0123)),
                                  _mm_castsi128_ps(_mm_set_epi32(0, 0, 0, INT_MIN)));
  __m128 det = _mm_add_ps(upper, _mm_movelh_ps(lower, _mm_setzero_ps()));
  det = _mm_add_ps(det, _mm_movehl_ps(det, det));
  det = _mm_add_ss(det, Shuffle<1, 1, 1, 1>(det));
  const __m128 estimate = _mm_rcp_ss(det);
  const __m128 reciprocal =
      Splat<0>(_mm_sub_ss(_mm_add_ss(estimate, estimate), _mm_mul_ss(det, _mm_mul_ss(estimate, estimate))));

  const __m128 p0 = _mm_shuffle_ps(c0123, s0123, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 p1 = _mm_shuffle_ps(c0123, s0123, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 p2 = _mm_shuffle_ps(c0123, s0123, _MM_SHUFFLE(2, 2, 2, 2));
  const __m128 p3 = _mm_shuffle_ps(c0123, s0123, _MM_SHUFFLE(3, 3, 3, 3));
  const __m128 p4 = Shuffle<2, 2, 0, 0>(sc45);
  const __m128 p5 = Shuffle<3, 3, 1, 1>(sc45);

  // Columns of the source with the rows in the order 1, 0, 3, 2.
  const __m128 low10 = _mm_unpacklo_ps(r1, r0), low32 = _mm_unpacklo_ps(r3, r2);
  const __m128 high10 = _mm_unpackhi_ps(r1, r0), high32 = _mm_unpackhi_ps(r3, r2);
  const __m128 k0 = _mm_movelh_ps(low10, low32), k1 = _mm_movehl_ps(low32, low10);
  const __m128 k2 = _mm_movelh_ps(high10, high32), k3 = _mm_movehl_ps(high32, high10);

  const __m128 odd = _mm_castsi128_ps(_mm_set_epi32(INT_MIN, 0, INT_MIN, 0));
  const __m128 even = _mm_castsi128_ps(_mm_set_epi32(0, INT_MIN, 0, INT_MIN));
  const __m128 i0 = _mm_xor_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(k1, p5), _mm_mul_ps(k2, p4)), _mm_mul_ps(k3, p3)), odd);
  const __m128 i1 = _mm_xor_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(k0, p5), _mm_mul_ps(k2, p2)), _mm_mul_ps(k3, p1)), even);
  const __m128 i2 = _mm_xor_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(k0, p4), _mm_mul_ps(k1, p2)), _mm_mul_ps(k3, p0)), odd);
  const __m128 i3 = _mm_xor_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(k0, p3), _mm_mul_ps(k1, p1)), _mm_mul_ps(k2, p0)), even);

  _mm_storeu_ps(_target, _mm_mul_ps(i0, reciprocal));
  _mm_storeu_ps(_target + 4, _mm_mul_ps(i1, reciprocal));
  _mm_storeu_ps(_target + 8, _mm_mul_ps(i2, reciprocal));
  _mm_storeu_ps(_target + 12, _mm_mul_ps(i3, reciprocal));
}

} // namespace math_sse

#endif
