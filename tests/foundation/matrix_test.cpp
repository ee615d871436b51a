/*
 * Tests the 3×3, 3×4 and 4×4 matrix classes: rotation setters, Euler angles, text and binary
 * forms, products and inverses. Vectors are rows multiplied from the left, so in a product the
 * left matrix acts first, and many expected values rest on that. Most checks compare two
 * independent routes to the same matrix, such as a setter against a product of simpler rotations,
 * or a written matrix against the one read back. The 4×4 inverse is run through both routine
 * tables as well as through the class.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <cstring>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/quaternion.h"
#include "math_expect.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Takes the elements in storage order, row by row. The list must hold no more than 16 values; with
// fewer, the rest stay as the constructor left them.
matrix44_c Matrix44(std::initializer_list<float> _elements)
{
  matrix44_c m;
  int i = 0;
  for (float e : _elements) m.GetData()[i++] = e;
  return m;
}

TEST(Matrix33, RotationAboutZTurnsXIntoY)
{
  const vector3_c v = vector3_c(1, 0, 0) * matrix33_c().SetRotation(2, pi / 2);
  // The float cosine of pi / 2 is about -4e-8 and not 0, so the result is compared with a
  // tolerance.
  EXPECT_NEAR(v.x, 0, 1e-6f);
  EXPECT_NEAR(v.y, 1, 1e-6f);
  EXPECT_NEAR(v.z, 0, 1e-6f);
}

TEST(Matrix33, RotationSettersAgree)
{
  matrix33_c identity;
  identity.SetIdentity();
  EXPECT_EQ(matrix33_c().SetRotation(euler_c(0, 0, 0)), identity);
  EXPECT_EQ(matrix33_c().SetRotation(vector3_c(1, 2, 3), 0.0f), identity);
  // Heading turns about axis 1, pitch about axis 0 and bank about axis 2.
  ExpectMatrixNear(matrix33_c().SetRotation(euler_c(0.8f, 0, 0)), matrix33_c().SetRotation(1, 0.8f), 1e-6f);
  // The axis (2, 0, 0) has length 2 and must still give a pure rotation, so the setter may not
  // rely on a unit axis.
  ExpectMatrixNear(matrix33_c().SetRotation(vector3_c(2, 0, 0), 0.6f), matrix33_c().SetRotation(0, 0.6f), 1e-6f);
  // R(h, p, b) = Rz(b)·Rx(p)·Ry(h).
  const euler_c angles(0.3f, -0.7f, 1.9f);
  // Read from the left for row vectors: bank is applied first, then pitch, then heading. Another
  // order gives a different matrix when more than one angle is nonzero.
  const matrix33_c composed =
      matrix33_c().SetRotation(2, angles.bank) * matrix33_c().SetRotation(0, angles.pitch) *
      matrix33_c().SetRotation(1, angles.heading);
  ExpectMatrixNear(matrix33_c().SetRotation(angles), composed, 1e-6f);
  // The axis-vector rotation equals the matrix of the same quaternion.
  const vector3_c axis = vector3_c(1, -2, 0.5f) * (1.0f / vector3_c(1, -2, 0.5f).Length());
  const float angle = 1.1f;
  const quaternion_c q(std::cos(angle / 2), axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2),
                       axis.z * std::sin(angle / 2));
  ExpectMatrixNear(matrix33_c().SetRotation(axis, angle), matrix33_c(q), 1e-6f);
}

// The vector rotations and the matrices of the same angles turn alike.
TEST(Matrix33, VectorRotationsMatchTheMatrices)
{
  const vector3_c v(0.3f, -1.7f, 2.2f);
  for (const euler_c& angles : {euler_c(0.3f, 0.2f, 0.1f), euler_c(-2.0f, 1.1f, 2.9f), euler_c(1.0f, 0, -0.5f)}) {
    // Rotate changes the vector itself, so each case starts from a new copy of v.
    vector3_c rotated = v;
    ExpectNear(rotated.Rotate(angles), v * matrix33_c().SetRotation(angles), 1e-5f);
    // A direction made from angles is the z axis turned by them. Bank comes first and turns about
    // z, so it has no effect here.
    ExpectNear(vector3_c(angles), vector3_c(0, 0, 1) * matrix33_c().SetRotation(angles), 1e-6f);
  }
  for (int axis = 0; axis < 3; ++axis) {
    vector3_c rotated = v;
    ExpectNear(rotated.Rotate(axis, 0.9f), v * matrix33_c().SetRotation(axis, 0.9f), 1e-6f);
  }
}

TEST(Matrix33, InvalidAxisLeavesTheMatrix)
{
  matrix33_c m;
  // Distinct scale factors make any change visible; an identity matrix would hide a setter that
  // resets to identity before it rejects the axis.
  m.SetScale({2, 3, 4});
  const matrix33_c before = m;
  EXPECT_EQ(m.SetRotation(3, 1.0f), before);
  matrix44_c m4;
  m4.SetScale({2, 3, 4, 5});
  const matrix44_c before4 = m4;
  // Valid axes are 0 to 2, so 3 and -1 test both sides of the range.
  EXPECT_EQ(m4.SetRotation(-1, 1.0f), before4);
}

TEST(Matrix33, ZeroQuaternionGivesIdentity)
{
  matrix33_c identity;
  identity.SetIdentity();
  // A zero quaternion has no length to normalize by, and identity is the defined result. The (2,
  // 0, 0, 2) below has length 2.83 and scales to (0.707, 0, 0, 0.707), a half angle of 45° and so
  // a quarter turn about z.
  EXPECT_EQ(matrix33_c(quaternion_c(0, 0, 0, 0)), identity);
  // A quaternion need not be unit.
  ExpectMatrixNear(matrix33_c(quaternion_c(2, 0, 0, 2)), matrix33_c().SetRotation(2, pi / 2), 1e-6f);
}

// The expected angles are kept apart from the input because different angles can describe the same
// rotation.
struct euler_round_trip_t
{
  euler_c angles;
  euler_c expected;
};

class EulerOfMatrix : public testing::TestWithParam<euler_round_trip_t> {};

TEST_P(EulerOfMatrix, RecoversTheAngles)
{
  const euler_round_trip_t& c = GetParam();
  const matrix33_c m = matrix33_c().SetRotation(c.angles);
  const euler_c from33(m);
  const euler_c from34(matrix34_c().SetRotation(c.angles));
  const euler_c from44(matrix44_c().SetRotation(c.angles));
  for (const euler_c& e : {from33, from34, from44}) {
    EXPECT_NEAR(e.heading, c.expected.heading, 1e-5f);
    // Looser than the others because sine is flat near ±90°: a sine only 6e-8 below 1 already
    // belongs to a pitch about 3.5e-4 radians away.
    EXPECT_NEAR(e.pitch, c.expected.pitch, 1e-3f);
    EXPECT_NEAR(e.bank, c.expected.bank, 1e-5f);
  }
}

// Heading and bank stay within ±pi and pitch within ±pi / 2, the range in which the angles come
// back unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, EulerOfMatrix, testing::Values(
    euler_round_trip_t{{0.3f, 0.2f, 0.1f}, {0.3f, 0.2f, 0.1f}},
    euler_round_trip_t{{-2.0f, -1.0f, 2.5f}, {-2.0f, -1.0f, 2.5f}},
    euler_round_trip_t{{3.0f, 0.5f, -3.0f}, {3.0f, 0.5f, -3.0f}},
    // At pitch ±90° heading and bank are one turn: heading is 0.
    euler_round_trip_t{{0.0f, pi / 2, 0.4f}, {0.0f, pi / 2, 0.4f}},
    euler_round_trip_t{{0.0f, -pi / 2, -0.4f}, {0.0f, -pi / 2, -0.4f}}));

// Straight down or up, heading and bank turn about one axis: the heading
// becomes 0 and the bank takes the whole turn, so the angles still give back
// the matrix.
TEST(EulerOfMatrix, StraightDownOrUpKeepsTheRotation)
{
  for (const euler_c& angles : {euler_c(0.3f, pi / 2, 0.7f), euler_c(-1.2f, -pi / 2, 0.5f), euler_c(2.0f, pi / 2, 0)}) {
    const matrix33_c m = matrix33_c().SetRotation(angles);
    const euler_c back(m);
    // Exact equality is meant: in this case the heading is set to 0, not computed to something
    // near it.
    EXPECT_EQ(back.heading, 0.0f);
    // The matrices are compared and not the angles, since the turn that went into heading now sits
    // in the bank.
    ExpectMatrixNear(matrix33_c().SetRotation(back), m, 1e-5f);
  }
  // An exact lock: cos(pitch) is 0, so the bank column holds nothing.
  matrix33_c exact;
  // These are the rows of a 90° bank followed by a 90° pitch: x goes to y and then to z, giving
  // (0, 0, 1); y goes to -x and stays, giving (-1, 0, 0); z goes to -y.
  exact.m[0][0] = 0.0f; exact.m[0][2] = 1.0f;
  exact.m[1][0] = -1.0f; exact.m[1][2] = 0.0f;
  exact.m[2][1] = -1.0f;
  const euler_c back(exact);
  EXPECT_NEAR(back.bank, pi / 2, 1e-6f);
  ExpectMatrixNear(matrix33_c().SetRotation(back), exact, 1e-6f);
}

TEST(Matrix, EqualityToleranceIsFltEpsilon)
{
  matrix44_c a;
  a.SetIdentity();
  matrix44_c b = a;
  // FLT_EPSILON is about 1.19e-7, so a difference of 1e-7 still counts as equal and 2e-7 does not.
  b.m[2][1] = 1e-7f;
  EXPECT_TRUE(a == b);
  b.m[2][1] = 2e-7f;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
}

TEST(Matrix34, TextFormIsTheFourByFourMatrix)
{
  std::ostringstream out;
  out << matrix34_c().SetIdentity();
  // Sixteen numbers are written although the class stores twelve; the constant column 0 0 0 1 is
  // added on output and must be skipped again on input.
  EXPECT_EQ(out.str(), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");

  matrix34_c m;
  m.SetRotation(euler_c(0.5f, 0.25f, 0.125f));
  m.SetTranslationPart(vector3_c(1.5f, -2, 3));
  std::ostringstream written;
  // Nine significant digits are enough to restore any float exactly; the stream's default of six
  // is not.
  written.precision(9);
  written << m;
  std::istringstream in(written.str());
  matrix34_c back;
  in >> back;
  EXPECT_EQ(back, m);
}

TEST(Matrix, TextRoundTripOfThreeAndFourSquare)
{
  matrix33_c m33;
  m33.SetRotation(1, 0.5f);
  matrix44_c m44 = Matrix44({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  std::ostringstream out;
  out << m33 << ' ' << m44;
  // The leading space is the separator written between the matrices, so this also shows that
  // nothing follows the last element.
  EXPECT_TRUE(out.str().ends_with(" 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16")) << out.str();
  std::istringstream in(out.str());
  matrix33_c r33;
  matrix44_c r44;
  in >> r33 >> r44;
  // The rotation was written with the default six digits, so it comes back only approximately; the
  // small integers of the other matrix survive exactly.
  ExpectMatrixNear(r33, m33, 1e-5f);
  EXPECT_EQ(r44, m44);
}

// After a single byte the floats start at the next 4-byte boundary.
TEST(Matrix, MemoryFileFormIsTheAlignedElementsInOrder)
{
  matrix34_c m;
  for (int i = 0; i < 12; ++i) m.GetData()[i] = float(i);
  matrix33_c m33;
  m33.SetRotation(0, 1.0f);
  matrix44_c m44 = Matrix44({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  ofs_file_c out;
  out << uchar(7) << m << m33 << m44;
  // One byte, three bytes of padding and 37 floats make 152 bytes. This is an ASSERT because the
  // read below needs the data to be there.
  ASSERT_EQ(out.GetSize(), 4u + 4u * (12 + 9 + 16));
  float eleventh;
  std::memcpy(&eleventh, out.GetData() + 4 + 11 * 4, 4);
  EXPECT_EQ(eleventh, 11.0f);

  // The reader has to skip the same three padding bytes after the tag, or every float after it
  // would be shifted.
  ifs_file_c in(out.GetData(), out.GetSize());
  uchar tag = 0;
  matrix34_c back;
  matrix33_c back33;
  matrix44_c back44;
  in >> tag >> back >> back33 >> back44;
  EXPECT_EQ(tag, 7);
  EXPECT_EQ(back, m);
  EXPECT_EQ(back33, m33);
  EXPECT_EQ(back44, m44);
}

TEST(Matrix, SettersFillTheWholeMatrix)
{
  matrix33_c t33;
  t33.SetTranslation({4, 5, 6});
  // In a 3×3 the translation is the third row, weighted by the vector's third component: 0.5 + 4,
  // 0.25 + 5 and 1 · 6.
  EXPECT_EQ(vector3_c(0.5f, 0.25f, 1) * t33, vector3_c(4.5f, 5.25f, 6));
  matrix34_c t34;
  t34.SetTranslation({4, 5, 6});
  EXPECT_EQ(vector3_c(1, 2, 3) * t34, vector3_c(5, 7, 9));
  matrix44_c t44;
  t44.SetTranslation({4, 5, 6, 1});
  EXPECT_EQ(vector4_c(1, 2, 3, 1) * t44, vector4_c(5, 7, 9, 1));
  matrix34_c s34;
  // The old translation must be gone after SetScale; if it were kept, the result would be (11, 12,
  // 13).
  s34.SetTranslation({9, 9, 9});
  s34.SetScale({2, 3, 4});
  EXPECT_EQ(vector3_c(1, 1, 1) * s34, vector3_c(2, 3, 4));
  matrix44_c r44;
  // Puts 9 into the whole last row, so the checks below show that SetRotation resets the last row
  // and column too.
  r44.SetTranslation({9, 9, 9, 9});
  r44.SetRotation(euler_c(0.4f, 0.0f, 0.0f));
  EXPECT_EQ(r44.m[3][3], 1.0f);
  EXPECT_EQ(r44.m[3][0], 0.0f);
  EXPECT_EQ(r44.m[0][3], 0.0f);
}

TEST(Matrix, TransposeOfRotationIsItsInverse)
{
  const matrix33_c r = matrix33_c().SetRotation(euler_c(0.4f, 1.0f, -0.3f));
  matrix33_c t = r;
  t.Transpose();
  matrix33_c identity;
  identity.SetIdentity();
  ExpectMatrixNear(r * t, identity, 1e-6f);
  matrix34_c r34;
  r34.SetRotation(euler_c(0.4f, 1.0f, -0.3f));
  EXPECT_EQ(matrix33_c().SetTransposed(r34), t);
  matrix44_c m = Matrix44({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  m.Transpose();
  // Element [0][1] now holds the former [1][0], the 5, and [3][2] the former [2][3], the 12.
  EXPECT_EQ(m.m[0][1], 5.0f);
  EXPECT_EQ(m.m[3][2], 12.0f);
}

TEST(Matrix34, ProductAppliesLeftFirst)
{
  matrix34_c a, b;
  // The order matters: translating first would take (1, 0, 0) to (11, 0, 0) and then turn it to
  // (0, 11, 0).
  a.SetRotation(2, pi / 2);
  b.SetTranslation({10, 0, 0});
  // (1, 0, 0) turns to (0, 1, 0), then moves to (10, 1, 0).
  const vector3_c v = vector3_c(1, 0, 0) * (a * b);
  EXPECT_NEAR(v.x, 10, 1e-5f);
  EXPECT_NEAR(v.y, 1, 1e-5f);
}

TEST(Matrix34, InverseUndoesTheTransformation)
{
  matrix34_c m;
  m.SetRotation(euler_c(0.5f, -0.2f, 1.0f));
  m.SetTranslationPart({3, -4, 5});
  matrix34_c inverse;
  inverse.SetInverse(m);
  const vector3_c p(1.5f, 2.5f, -3.5f);
  // Carrying a point there and back tests rotation and translation together; an inverse that
  // merely negated the translation without turning it would miss.
  const vector3_c back = (p * m) * inverse;
  EXPECT_NEAR(back.x, p.x, 1e-5f);
  EXPECT_NEAR(back.y, p.y, 1e-5f);
  EXPECT_NEAR(back.z, p.z, 1e-5f);
  matrix34_c in_place = m;
  in_place.Invert();
  ExpectMatrixNear(in_place, inverse, 1e-6f);
}

TEST(Matrix33, InverseOfSingularIsNonFinite)
{
  matrix33_c singular;
  // The determinant is 1 · 0 · 1 = 0. The inversion signals this through its elements, so a caller
  // has to test them for being finite.
  singular.SetScale({1, 0, 1});
  singular.Invert();
  EXPECT_FALSE(std::isfinite(singular.m[0][0]));
}

// Products where the target is an operand: in place (left), squared (both)
// and right operand only must all equal the out-of-place product.
TEST(Matrix, ProductsWithAliasedTargets)
{
  matrix44_c a = Matrix44({1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 0, 1, 0, 1});
  matrix44_c b = Matrix44({0, 1, 1, 0, 2, 0, 0, 1, 1, 1, 0, 0, 0, 0, 3, 1});
  matrix44_c expected;
  expected.SetProduct(a, b);

  matrix44_c left = a;
  // The first element of the product is 4 and replaces a 1 in left. A product that wrote as it
  // went would use that 4 for the next element and get 4 instead of 1.
  left.SetProduct(left, b);
  EXPECT_EQ(left, expected);
  matrix44_c right = b;
  right.SetProduct(a, right);
  EXPECT_EQ(right, expected);
  matrix44_c square = a;
  // Both operands and the target are one object here, the strictest case.
  square *= square;
  EXPECT_EQ(square, a * a);

  matrix33_c r = matrix33_c().SetRotation(euler_c(0.1f, 0.2f, 0.3f));
  matrix33_c r2 = r;
  r2 *= r2;
  ExpectMatrixNear(r2, matrix33_c().SetRotation(euler_c(0.1f, 0.2f, 0.3f)) * r, 1e-6f);
  matrix34_c t;
  t.SetRotation(0, 0.5f);
  t.SetTranslationPart({1, 2, 3});
  matrix34_c t2 = t;
  t2 *= t2;
  matrix34_c t_copy = t;
  // The reference product uses a separate copy, so its two operands are different objects.
  EXPECT_EQ(t2, t_copy * t);
}

struct inverse_case_t
{
  const char* name;
  matrix44_c m;
};

// Rotates first, then translates. The fourth translation component lands in element [3][3], so it
// has to be 1 for an ordinary transformation.
matrix44_c Transform(const euler_c& _angles, const vector4_c& _translation)
{
  matrix44_c r, t;
  r.SetRotation(_angles);
  t.SetTranslation(_translation);
  return r * t;
}

class Matrix44Inverse : public testing::TestWithParam<inverse_case_t> {};

// Both forms, in place and into another matrix.
TEST_P(Matrix44Inverse, TimesTheMatrixIsIdentity)
{
  const matrix44_c& m = GetParam().m;
  matrix44_c identity;
  identity.SetIdentity();
  for (const math_routines_t* routines : {&GetX87MathRoutines(), &GetSseMathRoutines()}) {
    matrix44_c inverse;
    routines->matrix44_inverse(inverse.GetData(), m.GetData());
    // The inverse is checked on the right side here and on the left side at the end of the test.
    ExpectMatrixNear(m * inverse, identity, 2e-5f);
    matrix44_c in_place = m;
    routines->matrix44_inverse(in_place.GetData(), in_place.GetData());
    ExpectMatrixNear(in_place, inverse, 1e-6f);
  }
  matrix44_c inverse = m;
  inverse.Invert();
  ExpectMatrixNear(inverse * m, identity, 2e-5f);
}

// Further cases with zeros on the diagonal are the permutation, in its first three places, and the
// projection, in its last. The scaled case must give the reciprocals 0.25, 4, 0.125 and 2.
INSTANTIATE_TEST_SUITE_P(Cases, Matrix44Inverse, testing::Values(
    // A quarter turn of heading has m00 = 0: a pivot-in-order elimination
    // divides by it.
    inverse_case_t{"heading90", Transform(euler_c(pi / 2, 0, 0), {1, 2, 3, 1})},
    inverse_case_t{"permutation", Matrix44({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
    inverse_case_t{"general", Transform(euler_c(0.3f, -1.1f, 2.0f), {-5, 0.5f, 7, 1})},
    inverse_case_t{"projection", Matrix44({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.001f, 1, 0, 0, -1.001f, 0})},
    inverse_case_t{"scaled", Matrix44({4, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0.5f})}),
    [](const testing::TestParamInfo<inverse_case_t>& _info) { return std::string(_info.param.name); });

TEST(Matrix44Inverse, SingularGivesNonFiniteElements)
{
  // The second row is twice the first, so the determinant is 0.
  const matrix44_c singular = Matrix44({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 1});
  for (const math_routines_t* routines : {&GetX87MathRoutines(), &GetSseMathRoutines()}) {
    matrix44_c inverse;
    routines->matrix44_inverse(inverse.GetData(), singular.GetData());
    // One infinite or NaN element is enough; which elements become non-finite is left open.
    bool finite = true;
    for (int i = 0; i < 16; ++i) finite = finite && std::isfinite(inverse.GetData()[i]);
    EXPECT_FALSE(finite);
  }
}

} // namespace
