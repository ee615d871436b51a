#pragma once

#include <cstddef>

// The hot products and the 4×4 inverse exist in two forms: a scalar ("x87")
// form that runs anywhere and an SSE form. Each routine is called through a
// pointer that starts at a resolver: the first call runs the processor test of
// its group, stores the chosen routine and passes the call on, so every later
// call is one indirect call.
//
// All routines work on row-major float arrays (a 3-vector is 3 floats, a 3×3
// matrix 9, a 3×4 matrix 12, a 4-vector 4, a 4×4 matrix 16). "In place"
// routines compute left = left·right and read each row of the left operand
// before writing it; the out-of-place ones must not be given a target that
// is the right operand (the matrix classes take care of that).

using math_product_t = void (*)(float* _target, const float* _left, const float* _right);
using math_product_in_place_t = void (*)(float* _left, const float* _right);
using math_inverse_t = void (*)(float* _target, const float* _source);
// _count 3-vectors stored one after another, each times the same matrix.
using math_array_product_t = void (*)(float* _targets, const float* _vectors, std::size_t _count,
                                      const float* _matrix);

struct math_routines_t
{
  math_product_t vector3_by_matrix33;
  math_product_in_place_t vector3_by_matrix33_in_place;
  math_product_t vector3_by_matrix34;
  math_product_in_place_t vector3_by_matrix34_in_place;
  // The batch form of vector3_by_matrix34 for callers with many vectors and
  // one matrix: one indirect call per array. Each result is bit for bit that
  // of vector3_by_matrix34; _targets may be _vectors (in place) but must not
  // overlap it otherwise.
  math_array_product_t vector3_array_by_matrix34;
  math_product_t matrix33_by_matrix33;
  math_product_in_place_t matrix33_by_matrix33_in_place;
  math_product_t matrix34_by_matrix34;
  math_product_in_place_t matrix34_by_matrix34_in_place;
  math_product_t vector4_by_matrix44;
  math_product_in_place_t vector4_by_matrix44_in_place;
  math_product_t matrix44_by_matrix44;
  math_product_in_place_t matrix44_by_matrix44_in_place;
  // _target may be _source. Singular matrices give non-finite elements.
  math_inverse_t matrix44_inverse;
};

// The routines the matrix and vector classes call; each entry resolves itself
// on its first call.
extern math_routines_t math_routines;

// Both forms stay callable so that they can be compared. The SSE table holds
// the per-call choosers of the 4-vector and 4×4 routines (which fall back to
// the scalar form for a 4-vector product with an unaligned matrix).
const math_routines_t& GetX87MathRoutines();
const math_routines_t& GetSseMathRoutines();

// The processor test: identification instruction present, SSE reported by
// leaf 1 and an SSE instruction that executes.
bool IsSseAvailable();
