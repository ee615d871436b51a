/*
 * Tests quaternion_c as a rotation: building it from axis and angle, composing, normalising,
 * converting to and from matrices, reading axis and angle back, and interpolating. Components
 * stand in the order w, x, y, z. The first test checks SetRotation against values worked by hand,
 * and the later ones then use it to make their inputs and many of their expected results. The
 * setters return the quaternion, which lets a temporary be filled and compared in one expression.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "foundation/matrix.h"
#include "foundation/quaternion.h"
#include "foundation/random.h"
#include "math_expect.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

TEST(Quaternion, RotationAboutAnAxis)
{
  // w is the cosine of half the angle, and the vector part is the axis times the sine of that
  // half. A half turn therefore gives 0 and 1, and no turn gives exactly the identity.
  ExpectNear(quaternion_c().SetRotation({0, 0, 1}, 0.0f), {1, 0, 0, 0}, 0.0f);
  ExpectNear(quaternion_c().SetRotation({0, 0, 1}, pi), {0, 0, 0, 1});
  // The axis is normalised.
  ExpectNear(quaternion_c().SetRotation({0, 3, 0}, pi / 2), {std::sqrt(0.5f), 0, std::sqrt(0.5f), 0});
}

TEST(Quaternion, AboutZByQuarterTurnRotatesVectorAndMatrixOppositeWays)
{
  // Rotate takes the x axis to -y, while a row vector times the matrix goes to +y. Code that
  // changes from one route to the other needs the conjugate of q.
  const quaternion_c q = quaternion_c().SetRotation({0, 0, 1}, pi / 2);
  vector3_c v(1, 0, 0);
  ExpectNear(v.Rotate(q), {0, -1, 0});
  ExpectNear(vector3_c(1, 0, 0) * matrix33_c(q), {0, 1, 0});
  // A non-unit quaternion rotates the same.
  quaternion_c scaled;
  // The bare product of q, v and the conjugate would grow by 9 at length 3, so the length has to
  // be divided out.
  scaled.SetScaled(q, 3.0f);
  ExpectNear(vector3_c().SetRotated({1, 0, 0}, scaled), {0, -1, 0});
}

TEST(Quaternion, HamiltonProductComposesRotations)
{
  const quaternion_c a = quaternion_c().SetRotation({0, 0, 1}, 0.4f);
  const quaternion_c b = quaternion_c().SetRotation({0, 0, 1}, 0.6f);
  ExpectNear(a * b, quaternion_c().SetRotation({0, 0, 1}, 1.0f));
  // Turns about one axis commute and cannot show the order of the factors; these units can, since
  // swapping them flips the sign.
  const quaternion_c i(0, 1, 0, 0), j(0, 0, 1, 0);
  ExpectNear(i * j, {0, 0, 0, 1}, 0.0f);
  ExpectNear(j * i, {0, 0, 0, -1}, 0.0f);
}

TEST(Quaternion, NormalizeConjugateAndVectorPart)
{
  quaternion_c q(0, 0, 0, 0);
  // A zero quaternion has no direction, so it must stay zero instead of turning into NaN by a
  // division.
  ExpectNear(quaternion_c().SetNormalized(q), {0, 0, 0, 0}, 0.0f);
  ExpectNear(quaternion_c().SetNormalized({2, 0, 0, 0}), {1, 0, 0, 0});
  ExpectNear(quaternion_c().SetConjugate({1, 2, 3, 4}), {1, -2, -3, -4}, 0.0f);
  quaternion_c p(1, 2, 3, 4);
  p.SetVector(vector3_c(7, 8, 9));
  ExpectNear(p, {1, 7, 8, 9}, 0.0f);
}

struct matrix_case_t
{
  vector3_c axis;
  float angle;
};

class QuaternionOfMatrix : public testing::TestWithParam<matrix_case_t> {};

// Every branch of Shoemake's method: positive trace, and each largest
// diagonal element.
TEST_P(QuaternionOfMatrix, InvertsTheMatrixConstructor)
{
  const quaternion_c q = quaternion_c().SetRotation(GetParam().axis, GetParam().angle);
  const quaternion_c back{matrix33_c(q)};
  // q and -q are the same rotation and give the same matrix, so the way back may return either. A
  // negative dot product means the opposite one came out, and it is flipped before the comparison.
  const float sign = back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0 ? -1.0f : 1.0f;
  ExpectNear(quaternion_c().SetScaled(back, sign), q, 1e-5f);
  matrix34_c m34(q);
  // A translation must have no influence: the result has to equal the one from the 3x3 matrix
  // exactly.
  m34.SetTranslationPart({5, 6, 7});
  const quaternion_c back34{m34};
  ExpectNear(back34, back, 0.0f);
}

// The trace is 1 + 2 cos(angle). An angle of 0.5 gives about 2.76, while the others lie near a
// half turn and give -1 to -0.88. There the axis decides which diagonal element is largest: x, y
// and z in turn, then a tie of x and y, then y again.
INSTANTIATE_TEST_SUITE_P(Cases, QuaternionOfMatrix, testing::Values(
    matrix_case_t{{1, 2, 3}, 0.5f}, matrix_case_t{{1, 0, 0}, pi}, matrix_case_t{{0, 1, 0}, 3.0f},
    matrix_case_t{{0, 0, 1}, 3.0f}, matrix_case_t{{1, 1, 0}, 2.8f}, matrix_case_t{{0.2f, -1, 0.3f}, 2.9f}));

TEST(Quaternion, AxisAndAngle)
{
  vector3_c axis(9, 9, 9);
  // Without a turn there is no axis, and the old contents are overwritten with zeros.
  quaternion_c(1, 0, 0, 0).GetAxis(axis);
  ExpectNear(axis, {0, 0, 0}, 0.0f);
  EXPECT_EQ(quaternion_c(0, 0, 0, 0).GetAngle(), 0.0f);
  const quaternion_c q = quaternion_c().SetRotation({0, 3, 4}, 1.2f);
  q.GetAxis(axis);
  ExpectNear(axis, {0, 0.6f, 0.8f}, 1e-5f);
  EXPECT_NEAR(q.GetAngle(), 1.2f, 1e-5f);
  quaternion_c scaled;
  EXPECT_NEAR(scaled.SetScaled(q, 5).GetAngle(), 1.2f, 1e-5f);
}

TEST(Quaternion, SlerpEndsAndMiddle)
{
  const quaternion_c a = quaternion_c().SetRotation({0, 1, 0}, 0.2f);
  const quaternion_c b = quaternion_c().SetRotation({0, 1, 0}, 1.4f);
  ExpectNear(quaternion_c().Slerp(a, b, 0.0f), a);
  ExpectNear(quaternion_c().Slerp(a, b, 1.0f), b);
  ExpectNear(quaternion_c().Slerp(a, b, 0.5f), quaternion_c().SetRotation({0, 1, 0}, 0.8f));
  // Operands are normalised first.
  quaternion_c big;
  big.SetScaled(b, 4);
  // A quarter of the way from 0.2 to 1.4 is 0.2 + 0.25 * 1.2 = 0.5.
  ExpectNear(quaternion_c().Slerp(a, big, 0.25f), quaternion_c().SetRotation({0, 1, 0}, 0.5f));
  // Nearly equal: linear weights.
  ExpectNear(quaternion_c().Slerp(a, a, 0.7f), a);
}

// Random pairs against the interpolation worked in double precision:
// sin((1 - t)θ)/sin θ·qa + sin(tθ)/sin θ·qb with cos θ = qa·qb. The pairs
// cover both signs of the dot product and both sides of |d| = 0.5; the
// nearly opposite ones, where the arc itself is ill-conditioned, are left to
// the test after this one.
TEST(Quaternion, SlerpFollowsTheGreatArcOnRandomPairs)
{
  random_c random(31);
  for (int round = 0; round < 400; ++round) {
    const quaternion_c qa(random.GetFloat(-1, 1), random.GetFloat(-1, 1), random.GetFloat(-1, 1), random.GetFloat(-1, 1));
    const quaternion_c qb(random.GetFloat(-1, 1), random.GetFloat(-1, 1), random.GetFloat(-1, 1), random.GetFloat(-1, 1));
    // Two rounds in eight use exactly 0 and 1, ends that a random draw would hardly ever hit.
    const float t = round % 8 == 0 ? 0.0f : round % 8 == 1 ? 1.0f : random.GetFloat(0, 1);
    const double a[4] = {qa.w, qa.x, qa.y, qa.z}, b[4] = {qb.w, qb.x, qb.y, qb.z};
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3]);
    const double d = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]) / (la * lb);
    // Close to d = 1 the reference itself would divide by a vanishing sine.
    if (d < -0.95 || d > 1.0 - 1e-4) continue;
    // For a negative d the angle exceeds a quarter turn. Slerp is thus held to the path towards qb
    // itself, not the shorter one to -qb, although both are the same rotation.
    const double theta = std::acos(d);
    // Dividing by the lengths here normalises the operands, so the raw components can be used
    // below.
    const double k0 = std::sin((1.0 - t) * theta) / std::sin(theta) / la;
    const double k1 = std::sin(t * theta) / std::sin(theta) / lb;
    const quaternion_c expected(float(k0 * a[0] + k1 * b[0]), float(k0 * a[1] + k1 * b[1]),
                                float(k0 * a[2] + k1 * b[2]), float(k0 * a[3] + k1 * b[3]));
    SCOPED_TRACE("round " + std::to_string(round) + " d " + std::to_string(d) + " t " + std::to_string(t));
    ExpectNear(quaternion_c().Slerp(qa, qb, t), expected, 2e-6f);
  }
}

TEST(Quaternion, SlerpOfOppositeTurnsThroughThePerpendicular)
{
  const quaternion_c a = quaternion_c().SetRotation({1, 0, 0}, 0.6f);
  const quaternion_c opposite(-a.w, -a.x, -a.y, -a.z);
  // The dot product with a is wz - xy + yx - zw = 0. No single arc joins a to its opposite, so the
  // path runs through this one, and t = 1 ends here and not at opposite.
  const quaternion_c perpendicular(a.z, -a.y, a.x, -a.w);
  ExpectNear(quaternion_c().Slerp(a, opposite, 0.0f), a);
  ExpectNear(quaternion_c().Slerp(a, opposite, 1.0f), perpendicular);
  const quaternion_c middle = quaternion_c().Slerp(a, opposite, 0.5f);
  EXPECT_NEAR(middle.w * middle.w + middle.x * middle.x + middle.y * middle.y + middle.z * middle.z, 1.0f, 1e-5f);
}

} // namespace
