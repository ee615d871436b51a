/*
 * Extends gtest's near comparison to vectors, quaternions and matrices; a mismatch is a non-fatal
 * failure, so the remaining components are still checked and reported.
 */
#pragma once

#include <gtest/gtest.h>

#include "foundation/matrix.h"
#include "foundation/quaternion.h"
#include "foundation/vector.h"

// Component-wise comparisons with a tolerance, for the math tests.

inline void ExpectNear(const vector3_c& _actual, const vector3_c& _expected, float _tolerance = 1e-6f)
{
  EXPECT_NEAR(_actual.x, _expected.x, _tolerance);
  EXPECT_NEAR(_actual.y, _expected.y, _tolerance);
  EXPECT_NEAR(_actual.z, _expected.z, _tolerance);
}

inline void ExpectNear(const quaternion_c& _actual, const quaternion_c& _expected, float _tolerance = 1e-6f)
{
  EXPECT_NEAR(_actual.w, _expected.w, _tolerance);
  ExpectNear(_actual.GetVector(), _expected.GetVector(), _tolerance);
}

template <class matrix_t>
void ExpectMatrixNear(const matrix_t& _actual, const matrix_t& _expected, float _tolerance)
{
  // The count comes from the object size, so matrix_t must hold nothing but its floats: 36 bytes
  // for a 3×3 give 9 elements.
  const int count = sizeof(matrix_t) / sizeof(float);
  for (int i = 0; i < count; ++i)
    EXPECT_NEAR(_actual.GetData()[i], _expected.GetData()[i], _tolerance) << "element " << i;
}
