/*
 * Pins down the sign and axis conventions that the math helpers, vectors and Euler angles have to
 * share. Heading turns +z towards +x, positive pitch tips it towards -y, and bank leaves a
 * direction alone. Parameterized suites run one body over rows of inputs and expected results, and
 * a round trip checks that angles and directions convert back into each other. Zero input gets its
 * own checks.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <sstream>

#include "foundation/euler.h"
#include "math_expect.h"
#include "foundation/vector.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

TEST(MathFunctions, FastInvSqrtIsAccurateAndInfiniteAtZero)
{
  // The product with sqrt(x) turns the error into a relative one, so a single tolerance serves
  // from 1e-20 to 3e30.
  for (float x : {4.0f, 1.0f, 0.25f, 2.0f, 1e-20f, 3e30f, 12345.678f})
    EXPECT_NEAR(FastInvSqrt(x) * std::sqrt(x), 1.0f, 1e-6f) << x;
  EXPECT_NEAR(FastInvSqrt(4.0f), 0.5f, 1e-6f);
  EXPECT_EQ(FastInvSqrt(0.0f), INFINITY);
}

TEST(MathFunctions, SinCosShortcutsOnlyPositiveZero)
{
  float s = 5.0f, c = 5.0f;
  SinCos(0.0f, s, c);
  // Comparing the bits tells +0 from -0, which operator== treats as equal.
  EXPECT_EQ(std::bit_cast<uint32>(s), 0u);
  EXPECT_EQ(c, 1.0f);
  SinCos(-0.0f, s, c);
  EXPECT_TRUE(std::signbit(s)) << "-0 is computed, and sin(-0) is -0";
  EXPECT_EQ(c, 1.0f);
  SinCos(pi / 6, s, c);
  EXPECT_NEAR(s, 0.5f, 1e-6f);
  EXPECT_NEAR(c, std::sqrt(3.0f) / 2, 1e-6f);
}

TEST(MathFunctions, CompareToRange)
{
  EXPECT_EQ(CompareToRange(5, 0, 10), 0);
  EXPECT_EQ(CompareToRange(-1, 0, 10), -1);
  EXPECT_EQ(CompareToRange(11, 0, 10), 1);
  EXPECT_EQ(CompareToRange(10, 0, 10), 0);
}

TEST(Vector3, NormalizeGuardsTheZeroVector)
{
  vector3_c zero(0, 0, 0);
  zero.Normalize();
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
  vector3_c v(3, 0, 4);
  ExpectNear(v.Normalize(), {0.6f, 0, 0.8f});

  vector2_c v2(0, 0);
  EXPECT_EQ(v2.Normalize(), vector2_c(0, 0));
  // The exact variant has no zero guard, so the zero vector comes out as NaN instead of staying
  // zero.
  EXPECT_TRUE(std::isnan(vector3_c(0, 0, 0).NormalizeExactly().x));
  ExpectNear(vector3_c().SetNormalizedExactly({0, 0, 2}), {0, 0, 1});
}

TEST(Vector3, ArithmeticAndTolerantEquality)
{
  const vector3_c a(1, 2, 3), b(4, 5, 6);
  EXPECT_EQ(a + b, vector3_c(5, 7, 9));
  EXPECT_EQ(b - a, vector3_c(3, 3, 3));
  EXPECT_EQ(-a, vector3_c(-1, -2, -3));
  EXPECT_EQ(a * 2, vector3_c(2, 4, 6));
  EXPECT_EQ(vector3_c(2, 4, 8) / 4, vector3_c(0.5f, 1, 2));
  EXPECT_FLOAT_EQ(a.Dot(b), 32.0f);
  EXPECT_FLOAT_EQ(vector3_c(2, 3, 6).Length(), 7.0f);
  EXPECT_FLOAT_EQ(vector3_c(2, 3, 6).LengthSquared(), 49.0f);
  EXPECT_NEAR(vector3_c(2, 3, 6).GetInverseLength(), 1.0f / 7, 1e-7f);
  // The tolerance of == lies between these two differences: 1e-7 passes, 2e-7 does not. They are
  // taken next to zero because floats near 1 are themselves about 1.2e-7 apart.
  EXPECT_TRUE(vector3_c(0, 1, 1) == vector3_c(1e-7f, 1, 1));
  EXPECT_TRUE(vector3_c(0, 1, 1) != vector3_c(2e-7f, 1, 1));
}

struct axis_rotation_t
{
  vector3_c v;
  int axis;
  float angle;
  vector3_c expected;
};

class Vector3AxisRotation : public testing::TestWithParam<axis_rotation_t> {};

TEST_P(Vector3AxisRotation, TurnsAsTheRowVectorMatrices)
{
  const axis_rotation_t& c = GetParam();
  vector3_c v = c.v;
  ExpectNear(v.Rotate(c.axis, c.angle), c.expected);
  // The old value (9, 9, 9) must be overwritten completely, whereas Rotate above starts from the
  // vector's own value.
  ExpectNear(vector3_c(9, 9, 9).SetRotated(c.v, c.axis, c.angle), c.expected);
}

// Axis 0, 1, 2 is x, y, z. A positive quarter turn about y carries +z to +x, about x it carries +z
// to -y, and about z it carries +x to +y.
INSTANTIATE_TEST_SUITE_P(Cases, Vector3AxisRotation, testing::Values(
    axis_rotation_t{{0, 0, 1}, 1, pi / 2, {1, 0, 0}},
    axis_rotation_t{{0, 0, 1}, 0, pi / 2, {0, -1, 0}},
    axis_rotation_t{{1, 0, 0}, 2, pi / 2, {0, 1, 0}},
    axis_rotation_t{{1, 2, 3}, 0, 0, {1, 2, 3}},
    axis_rotation_t{{1, 2, 3}, 1, -pi, {-1, 2, -3}}));

TEST(Vector3, InvalidAxisChangesNothing)
{
  vector3_c target(7, 8, 9);
  target.SetRotated({1, 2, 3}, 5, 1.0f);
  EXPECT_EQ(target, vector3_c(7, 8, 9));
  EXPECT_EQ(target.Rotate(3, 1.0f), vector3_c(7, 8, 9));
  EXPECT_EQ(target.Rotate(-1, 1.0f), vector3_c(7, 8, 9));
}

TEST(Vector3, DirectionOfEulerAngles)
{
  ExpectNear(vector3_c(euler_c(pi / 2, 0, 0)), {1, 0, 0});
  ExpectNear(vector3_c(euler_c(0, pi / 2, 0)), {0, -1, 0});
  ExpectNear(vector3_c(euler_c(0, 0, 1.3f)), {0, 0, 1});
  // Rotating forward by the angles gives their direction.
  const euler_c angles(0.7f, -0.4f, 1.1f);
  vector3_c forward(0, 0, 1);
  ExpectNear(forward.Rotate(angles), vector3_c(angles));
}

struct direction_case_t
{
  vector3_c direction;
  euler_c expected;
};

class EulerOfDirection : public testing::TestWithParam<direction_case_t> {};

TEST_P(EulerOfDirection, GivesHeadingAndPitch)
{
  const direction_case_t& c = GetParam();
  const euler_c angles(c.direction, 0.25f);
  EXPECT_NEAR(angles.heading, c.expected.heading, 1e-6f);
  EXPECT_NEAR(angles.pitch, c.expected.pitch, 1e-6f);
  EXPECT_EQ(angles.bank, 0.25f);
}

// Length does not matter, as {0, 0, 5} shows. Straight up or down has no heading and gives 0, the
// zero vector gives zero angles, and straight back gives +pi.
INSTANTIATE_TEST_SUITE_P(Cases, EulerOfDirection, testing::Values(
    direction_case_t{{0, 0, 5}, {0, 0, 0}},
    direction_case_t{{-1, 0, 0}, {-pi / 2, 0, 0}},
    direction_case_t{{0, 2, 0}, {0, -pi / 2, 0}},
    direction_case_t{{0, -3, 0}, {0, pi / 2, 0}},
    direction_case_t{{0, 0, 0}, {0, 0, 0}},
    direction_case_t{{0, 0, -1}, {pi, 0, 0}}));

TEST(EulerOfDirection, RoundTripsThroughTheDirection)
{
  // Pitches stay inside a quarter turn either way and headings inside a half turn; beyond that
  // another triple gives the same direction and the angles would not come back.
  for (const euler_c& angles : {euler_c(0.3f, 0.2f, 0), euler_c(-2.5f, -1.2f, 0), euler_c(3.0f, 0.9f, 0)}) {
    const euler_c back{vector3_c(angles) * 4.0f};
    EXPECT_NEAR(back.heading, angles.heading, 1e-5f);
    EXPECT_NEAR(back.pitch, angles.pitch, 1e-5f);
  }
}

TEST(Vector3, StreamExtraction)
{
  std::istringstream text(" 1.5 -2\t3e2  7 8");
  vector3_c v;
  vector2_c w;
  text >> v >> w;
  EXPECT_EQ(v, vector3_c(1.5f, -2, 300));
  EXPECT_EQ(w, vector2_c(7, 8));
}

} // namespace
