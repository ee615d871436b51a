#include "foundation/math_routines.h"

#include <cstdint>

#include "foundation/math_sse.h"

#if VELMORA_MATH_SSE

namespace {

using namespace math_sse;

inline __m128 Row3ByMatrix33(__m128 _v, __m128 _r0, __m128 _r1, __m128 _r2)
{
  return math_sse::Row3ByMatrix33(Splat<0>(_v), Splat<1>(_v), Splat<2>(_v), _r0, _r1, _r2);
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
  Store3(_t, Vector3ByMatrix34(_v[0], _v[1], _v[2], LoadMatrix34(_m)));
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
  const matrix34_rows_t rows = LoadMatrix34(_m);
  float x = _vectors[0], y = _vectors[1], z = _vectors[2];
  for (std::size_t i = 1; i < _count; ++i) {
    const __m128 result = Vector3ByMatrix34(x, y, z, rows);
    _vectors += 3;
    x = _vectors[0];
    y = _vectors[1];
    z = _vectors[2];
    _mm_storeu_ps(_targets, result);
    _targets += 3;
  }
  Store3(_targets, Vector3ByMatrix34(x, y, z, rows));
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

void Vector4ByMatrix44Sse(float* _t, const float* _v, const float* _m)
{
  Vector4ByMatrix44(_t, _v, _m);
}

void Vector4ByMatrix44InPlaceSse(float* _v, const float* _m)
{
  Vector4ByMatrix44(_v, _v, _m);
}

void Matrix44ByMatrix44Sse(float* _t, const float* _a, const float* _b)
{
  Matrix44ByMatrix44(_t, _a, _b);
}

void Matrix44ByMatrix44InPlaceSse(float* _a, const float* _b)
{
  Matrix44ByMatrix44(_a, _a, _b);
}

void Matrix44InverseSse(float* _target, const float* _source)
{
  Matrix44Inverse(_target, _source);
}

constinit const math_routines_t sse_routines = {
  Vector3ByMatrix33Sse,     Vector3ByMatrix33InPlaceSse,     Vector3ByMatrix34Sse,
  Vector3ByMatrix34InPlaceSse, Vector3ArrayByMatrix34Sse, Matrix33ByMatrix33Sse,       Matrix33ByMatrix33InPlaceSse,
  Matrix34ByMatrix34Sse,    Matrix34ByMatrix34InPlaceSse,    Vector4ByMatrix44Sse,
  Vector4ByMatrix44InPlaceSse, Matrix44ByMatrix44Sse, Matrix44ByMatrix44InPlaceSse,
  Matrix44InverseSse,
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
