#include "foundation/math_routines.h"

#include <cmath>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#endif

namespace {

// Scalar forms. Out-of-place routines write each element as soon as it is
// computed; in-place routines read a whole row of the left operand first.

void Vector3ByMatrix33X87(float* _t, const float* _v, const float* _m)
{
  for (int j = 0; j < 3; ++j) _t[j] = _v[0] * _m[j] + _v[1] * _m[3 + j] + _v[2] * _m[6 + j];
}

void Vector3ByMatrix33InPlaceX87(float* _v, const float* _m)
{
  const float v[3] = {_v[0], _v[1], _v[2]};
  Vector3ByMatrix33X87(_v, v, _m);
}

void Vector3ByMatrix34X87(float* _t, const float* _v, const float* _m)
{
  for (int j = 0; j < 3; ++j)
    _t[j] = _v[0] * _m[j] + _v[1] * _m[3 + j] + _v[2] * _m[6 + j] + _m[9 + j];
}

void Vector3ByMatrix34InPlaceX87(float* _v, const float* _m)
{
  const float v[3] = {_v[0], _v[1], _v[2]};
  Vector3ByMatrix34X87(_v, v, _m);
}

void Vector3ArrayByMatrix34X87(float* _targets, const float* _vectors, std::size_t _count, const float* _m)
{
  for (std::size_t i = 0; i < _count; ++i) {
    const float v[3] = {_vectors[3 * i], _vectors[3 * i + 1], _vectors[3 * i + 2]};
    Vector3ByMatrix34X87(_targets + 3 * i, v, _m);
  }
}

void Matrix33ByMatrix33X87(float* _t, const float* _a, const float* _b)
{
  for (int i = 0; i < 3; ++i) Vector3ByMatrix33X87(_t + 3 * i, _a + 3 * i, _b);
}

void Matrix33ByMatrix33InPlaceX87(float* _a, const float* _b)
{
  for (int i = 0; i < 3; ++i) Vector3ByMatrix33InPlaceX87(_a + 3 * i, _b);
}

// The 3×4 product is that of the 4×4 forms: R = Ra·Rb, t = ta·Rb + tb.
void Matrix34ByMatrix34X87(float* _t, const float* _a, const float* _b)
{
  for (int i = 0; i < 3; ++i) Vector3ByMatrix33X87(_t + 3 * i, _a + 3 * i, _b);
  Vector3ByMatrix34X87(_t + 9, _a + 9, _b);
}

void Matrix34ByMatrix34InPlaceX87(float* _a, const float* _b)
{
  for (int i = 0; i < 3; ++i) Vector3ByMatrix33InPlaceX87(_a + 3 * i, _b);
  Vector3ByMatrix34InPlaceX87(_a + 9, _b);
}

void Vector4ByMatrix44X87(float* _t, const float* _v, const float* _m)
{
  for (int j = 0; j < 4; ++j)
    _t[j] = _v[0] * _m[j] + _v[1] * _m[4 + j] + _v[2] * _m[8 + j] + _v[3] * _m[12 + j];
}

void Vector4ByMatrix44InPlaceX87(float* _v, const float* _m)
{
  const float v[4] = {_v[0], _v[1], _v[2], _v[3]};
  Vector4ByMatrix44X87(_v, v, _m);
}

void Matrix44ByMatrix44X87(float* _t, const float* _a, const float* _b)
{
  for (int i = 0; i < 4; ++i) Vector4ByMatrix44X87(_t + 4 * i, _a + 4 * i, _b);
}

void Matrix44ByMatrix44InPlaceX87(float* _a, const float* _b)
{
  for (int i = 0; i < 4; ++i) Vector4ByMatrix44InPlaceX87(_a + 4 * i, _b);
}

// Gauss-Jordan elimination on [M | I]. The pivot of each column is the
// largest remaining element of it: taking the diagonal in order would divide
// by zero for ordinary rotations (a quarter turn has m00 = 0). A singular
// matrix still gives non-finite elements (its best pivot is 0).
void Matrix44InverseX87(float* _target, const float* _source)
{
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = _source[4 * i + j];
      a[i][4 + j] = i == j ? 1.0 : 0.0;
    }
  for (int column = 0; column < 4; ++column) {
    int pivot = column;
    for (int row = column + 1; row < 4; ++row)
      if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
    if (pivot != column) std::swap(a[pivot], a[column]);
    const double reciprocal = 1.0 / a[column][column];
    for (int j = 0; j < 8; ++j) a[column][j] *= reciprocal;
    for (int row = 0; row < 4; ++row) {
      if (row == column) continue;
      const double factor = a[row][column];
      for (int j = 0; j < 8; ++j) a[row][j] -= factor * a[column][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) _target[4 * i + j] = static_cast<float>(a[i][4 + j]);
}

constinit const math_routines_t x87_routines = {
  Vector3ByMatrix33X87,  Vector3ByMatrix33InPlaceX87,  Vector3ByMatrix34X87,
  Vector3ByMatrix34InPlaceX87, Vector3ArrayByMatrix34X87, Matrix33ByMatrix33X87,  Matrix33ByMatrix33InPlaceX87,
  Matrix34ByMatrix34X87, Matrix34ByMatrix34InPlaceX87, Vector4ByMatrix44X87,
  Vector4ByMatrix44InPlaceX87, Matrix44ByMatrix44X87,  Matrix44ByMatrix44InPlaceX87,
  Matrix44InverseX87,
};

// Each group of routines runs the processor test once, on the first call of
// any of its routines.
struct processor_test_t
{
  bool tested = false;
  bool available = false;
};

processor_test_t vector3_products_test;
processor_test_t matrix33_products_test;
processor_test_t matrix34_products_test;
processor_test_t vector4_products_test;
processor_test_t matrix44_routines_test;

const math_routines_t& ChooseRoutines(processor_test_t& _test)
{
  if (!_test.tested) {
    _test.available = IsSseAvailable();
    _test.tested = true;
  }
  return _test.available ? GetSseMathRoutines() : x87_routines;
}

template <math_product_t math_routines_t::*entry, processor_test_t* test>
void ResolveProduct(float* _target, const float* _left, const float* _right)
{
  math_routines.*entry = ChooseRoutines(*test).*entry;
  (math_routines.*entry)(_target, _left, _right);
}

template <math_product_in_place_t math_routines_t::*entry, processor_test_t* test>
void ResolveProductInPlace(float* _left, const float* _right)
{
  math_routines.*entry = ChooseRoutines(*test).*entry;
  (math_routines.*entry)(_left, _right);
}

void ResolveArrayProduct(float* _targets, const float* _vectors, std::size_t _count, const float* _matrix)
{
  math_routines.vector3_array_by_matrix34 = ChooseRoutines(vector3_products_test).vector3_array_by_matrix34;
  math_routines.vector3_array_by_matrix34(_targets, _vectors, _count, _matrix);
}

void ResolveInverse(float* _target, const float* _source)
{
  math_routines.matrix44_inverse = ChooseRoutines(matrix44_routines_test).matrix44_inverse;
  math_routines.matrix44_inverse(_target, _source);
}

using r = math_routines_t;

} // namespace

constinit math_routines_t math_routines = {
  ResolveProduct<&r::vector3_by_matrix33, &vector3_products_test>,
  ResolveProductInPlace<&r::vector3_by_matrix33_in_place, &vector3_products_test>,
  ResolveProduct<&r::vector3_by_matrix34, &vector3_products_test>,
  ResolveProductInPlace<&r::vector3_by_matrix34_in_place, &vector3_products_test>,
  ResolveArrayProduct,
  ResolveProduct<&r::matrix33_by_matrix33, &matrix33_products_test>,
  ResolveProductInPlace<&r::matrix33_by_matrix33_in_place, &matrix33_products_test>,
  ResolveProduct<&r::matrix34_by_matrix34, &matrix34_products_test>,
  ResolveProductInPlace<&r::matrix34_by_matrix34_in_place, &matrix34_products_test>,
  ResolveProduct<&r::vector4_by_matrix44, &vector4_products_test>,
  ResolveProductInPlace<&r::vector4_by_matrix44_in_place, &vector4_products_test>,
  ResolveProduct<&r::matrix44_by_matrix44, &matrix44_routines_test>,
  ResolveProductInPlace<&r::matrix44_by_matrix44_in_place, &matrix44_routines_test>,
  ResolveInverse,
};

const math_routines_t& GetX87MathRoutines()
{
  return x87_routines;
}

bool IsSseAvailable()
{
#if defined(__x86_64__) || defined(__i386__)
  // __get_cpuid_max performs the identification-instruction check (the flags
  // bit 21 toggle on 32-bit processors) and returns the highest basic leaf.
  if (__get_cpuid_max(0, nullptr) == 0) return false;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  if ((edx & bit_SSE) == 0) return false;
  // On x86 Linux the kernel always saves SSE state, so an SSE instruction
  // that the processor reports cannot fault; executing one documents the
  // test's last step.
  volatile __m128 zero = _mm_setzero_ps();
  (void)zero;
  return true;
#else
  return false;
#endif
}
