/*
 * Checks the x87 and SSE tables of math routines against each other, then holds the shared
 * self-resolving table and the matrix and vector classes to the same results. A list of operations
 * pairs each product with its in-place form and operand sizes, and the tests walk it, calling the
 * entries through member pointers. Operands are random with fixed seeds and are placed at chosen
 * float offsets from a 16-byte boundary. x87 against SSE is compared with a tolerance, while
 * batch, single and class forms are compared byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "foundation/matrix.h"
#include "foundation/math_routines.h"
#include "foundation/random.h"

namespace {

// Operand sizes in floats of each routine: target (= left for in-place
// routines), left, right.
struct operation_t
{
  const char* name;
  // Pointers to members of the table, not to functions, so one row can be applied to the x87 and
  // the SSE table alike.
  math_product_t math_routines_t::*product;
  math_product_in_place_t math_routines_t::*in_place;
  int target_size, left_size, right_size;
};

// In each row the left size equals the target size, which the in-place form needs because its
// result replaces the left operand. A new row must keep that.
constexpr operation_t operations[] = {
  {"vector3_by_matrix33", &math_routines_t::vector3_by_matrix33, &math_routines_t::vector3_by_matrix33_in_place, 3, 3, 9},
  {"vector3_by_matrix34", &math_routines_t::vector3_by_matrix34, &math_routines_t::vector3_by_matrix34_in_place, 3, 3, 12},
  {"matrix33_by_matrix33", &math_routines_t::matrix33_by_matrix33, &math_routines_t::matrix33_by_matrix33_in_place, 9, 9, 9},
  {"matrix34_by_matrix34", &math_routines_t::matrix34_by_matrix34, &math_routines_t::matrix34_by_matrix34_in_place, 12, 12, 12},
  {"vector4_by_matrix44", &math_routines_t::vector4_by_matrix44, &math_routines_t::vector4_by_matrix44_in_place, 4, 4, 16},
  {"matrix44_by_matrix44", &math_routines_t::matrix44_by_matrix44, &math_routines_t::matrix44_by_matrix44_in_place, 16, 16, 16},
};

// Buffers on a 16-byte boundary plus an offset of 0 to 3 floats, so every
// alignment the choosers distinguish is exercised.
struct alignas(16) buffer_t
{
  // The largest operand is a 16-float matrix; at offset 3 it ends after element 18, within the 24.
  float values[24];
  float* At(int _offset) { return values + _offset; }
};

// The generator is taken by reference so that successive calls continue one sequence; a copy would
// give each operand the same numbers.
void Fill(float* _values, int _count, random_c& _random)
{
  for (int i = 0; i < _count; ++i) _values[i] = _random.GetFloat(-4.0f, 4.0f);
}

// The tolerance is absolute near zero and relative for large values: 1e-5 where _b is 0, 1e-3
// where it is 99. _b is the reference side, so the expected values go there.
void ExpectClose(const float* _a, const float* _b, int _count, const std::string& _what)
{
  for (int i = 0; i < _count; ++i)
    EXPECT_NEAR(_a[i], _b[i], 1e-5f * (1.0f + std::fabs(_b[i]))) << _what << " element " << i;
}

class MathRoutinesAgree : public testing::TestWithParam<operation_t> {};

TEST_P(MathRoutinesAgree, OnRandomOperandsAtEveryAlignment)
{
  const operation_t& op = GetParam();
  const math_routines_t& x87 = GetX87MathRoutines();
  const math_routines_t& sse = GetSseMathRoutines();
  random_c random(1234);
  for (int round = 0; round < 40; ++round) {
    // The round number is read as base-4 digits, so left changes fastest and target slowest: round
    // 22 gives offsets 2, 1 and 1.
    const int left_offset = round % 4, right_offset = (round / 4) % 4, target_offset = (round / 16) % 4;
    buffer_t left, right, expected, actual, in_place;
    Fill(left.At(left_offset), op.left_size, random);
    Fill(right.At(right_offset), op.right_size, random);
    const std::string what = std::string(op.name) + " offsets " + std::to_string(left_offset) + "/" +
                             std::to_string(right_offset) + "/" + std::to_string(target_offset);

    (x87.*op.product)(expected.At(target_offset), left.At(left_offset), right.At(right_offset));
    (sse.*op.product)(actual.At(target_offset), left.At(left_offset), right.At(right_offset));
    // The x87 out-of-place result is the reference for this comparison and for both in-place ones
    // below.
    ExpectClose(actual.At(target_offset), expected.At(target_offset), op.target_size, what);

    for (const math_routines_t* routines : {&x87, &sse}) {
      // Copied anew for each table, since the previous in-place call has overwritten the left
      // operand with its result.
      std::memcpy(in_place.At(left_offset), left.At(left_offset), op.left_size * sizeof(float));
      (routines->*op.in_place)(in_place.At(left_offset), right.At(right_offset));
      ExpectClose(in_place.At(left_offset), expected.At(target_offset), op.target_size, what + " in place");
    }
  }
}

// The operation name becomes part of the test name, so it must be unique and use only letters,
// digits and underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P(Operations, MathRoutinesAgree, testing::ValuesIn(operations),
                         [](const testing::TestParamInfo<operation_t>& _info) { return std::string(_info.param.name); });

// The parameterized tests run under the name Operations/MathRoutinesAgree, so this plain test with
// the same suite name does not clash with their fixture.
TEST(MathRoutinesAgree, InverseAtEveryAlignment)
{
  random_c random(99);
  for (int round = 0; round < 32; ++round) {
    // 32 rounds pass through all 16 pairs of source and target offset twice.
    const int source_offset = round % 4, target_offset = (round / 4) % 4;
    buffer_t source, expected, actual;
    // Diagonally dominant, so well conditioned.
    Fill(source.At(source_offset), 16, random);
    // Indices 0, 5, 10 and 15 are the diagonal; adding 10 moves its elements from the range -4 to
    // 4 up to 6 to 14.
    for (int i = 0; i < 4; ++i) source.At(source_offset)[5 * i] += 10.0f;
    GetX87MathRoutines().matrix44_inverse(expected.At(target_offset), source.At(source_offset));
    GetSseMathRoutines().matrix44_inverse(actual.At(target_offset), source.At(source_offset));
    ExpectClose(actual.At(target_offset), expected.At(target_offset), 16, "inverse " + std::to_string(round));
  }
}

// The product must not read or write past its operands: the routines run on
// exact-size heap blocks, where the sanitizer sees any overrun.
TEST(MathRoutines, StayInsideTheirOperands)
{
  for (const operation_t& op : operations)
    for (const math_routines_t* routines : {&GetX87MathRoutines(), &GetSseMathRoutines()}) {
      // Unlike the offset buffers above, these have no spare floats around them, so even one
      // element too many leaves the allocation.
      auto left = std::make_unique<float[]>(op.left_size);
      auto right = std::make_unique<float[]>(op.right_size);
      auto target = std::make_unique<float[]>(op.target_size);
      for (int i = 0; i < op.right_size; ++i) right[i] = float(i);
      for (int i = 0; i < op.left_size; ++i) left[i] = 1.0f;
      (routines->*op.product)(target.get(), left.get(), right.get());
      (routines->*op.in_place)(left.get(), right.get());
      // The product had to run first, because the in-place call has now replaced left with its
      // result. Both came from the same table, so they should agree whichever table it is.
      ExpectClose(left.get(), target.get(), op.target_size, op.name);
    }
}

// The batch product must give each vector exactly what the single product
// gives it, in place too, for every count (empty included); exact-size heap
// arrays let the sanitizer see a read or write past either end.
TEST(MathRoutines, ArrayProductIsTheSingleProductBitForBit)
{
  random_c random(77);
  for (const math_routines_t* routines :
       std::initializer_list<const math_routines_t*>{&GetX87MathRoutines(), &GetSseMathRoutines(), &math_routines}) {
    // For count 0 the arrays are empty, the loop that fills expected does nothing and the
    // comparison covers zero bytes, so what is tested is that the batch call touches nothing.
    for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 33u}) {
      float matrix[12];
      Fill(matrix, 12, random);
      auto vectors = std::make_unique<float[]>(3 * count);
      Fill(vectors.get(), int(3 * count), random);
      // The expected vectors are computed before any batch call, since the in-place call at the
      // end overwrites the source.
      auto expected = std::make_unique<float[]>(3 * count);
      for (std::size_t i = 0; i < count; ++i)
        routines->vector3_by_matrix34(expected.get() + 3 * i, vectors.get() + 3 * i, matrix);
      const std::string what = "count " + std::to_string(count);

      auto targets = std::make_unique<float[]>(3 * count);
      routines->vector3_array_by_matrix34(targets.get(), vectors.get(), count, matrix);
      // A byte comparison also tells 0 from -0, which a float comparison would take as equal.
      EXPECT_EQ(std::memcmp(targets.get(), expected.get(), 3 * count * sizeof(float)), 0) << what;

      routines->vector3_array_by_matrix34(vectors.get(), vectors.get(), count, matrix);
      EXPECT_EQ(std::memcmp(vectors.get(), expected.get(), 3 * count * sizeof(float)), 0) << what << " in place";
    }
  }

  matrix34_c m;
  m.SetRotation(euler_c(0.3f, -0.2f, 1.1f));
  m.SetTranslationPart(vector3_c(5.0f, -7.0f, 0.25f));
  // The last point mixes 1e6 with 1e-6, so a different order of additions can show up in the
  // rounding.
  const vector3_c points[3] = {{1.0f, 2.0f, 3.0f}, {-0.5f, 0.0f, 9.0f}, {1e6f, -1e-6f, 3.0f}};
  vector3_c moved[3];
  // The same promise one level up: the batch function on vector classes must match the single
  // product operator bit for bit.
  TransformVectors(moved, points, 3, m);
  for (int i = 0; i < 3; ++i) {
    const vector3_c single = points[i] * m;
    EXPECT_EQ(std::memcmp(&moved[i], &single, sizeof(single)), 0) << i;
  }
}

// Each entry of the table resolves itself on its first call.
TEST(MathRoutines, ResolveToTheSseFormsWhenAvailable)
{
  if (!IsSseAvailable()) GTEST_SKIP() << "no SSE on this processor";
  matrix44_c a, b, product;
  a.SetIdentity();
  b.SetIdentity();
  // These calls must come before the pointer comparisons below, since an entry that has not yet
  // been called need not hold its final function.
  math_routines.matrix44_by_matrix44(product.GetData(), a.GetData(), b.GetData());
  math_routines.matrix44_inverse(a.GetData(), a.GetData());
  EXPECT_EQ(math_routines.matrix44_by_matrix44, GetSseMathRoutines().matrix44_by_matrix44);
  EXPECT_EQ(math_routines.matrix44_inverse, GetSseMathRoutines().matrix44_inverse);
  EXPECT_EQ(product, b);
  // The inverse was written over its own source; the identity is its own inverse, so a must still
  // equal b.
  EXPECT_EQ(a, b);
  vector3_c v(1, 2, 3);
  v *= matrix33_c().SetIdentity();
  // Nothing else in this test calls this entry, so the check relies on the operator above going
  // through the table.
  EXPECT_EQ(math_routines.vector3_by_matrix33_in_place, GetSseMathRoutines().vector3_by_matrix33_in_place);
}

// The matrix and vector classes compute their products and the 4×4 inverse
// inline where the SSE kernels are always there; they must give the bits of
// the routine table's SSE forms, into another object and in place, for
// matrices on and off the 16-byte grid (a 4-vector product with a matrix off
// it takes the scalar form).
TEST(MathRoutines, ClassOperationsGiveTheBitsOfTheSseForms)
{
  const math_routines_t& sse = GetSseMathRoutines();
  random_c random(4242);
  for (int round = 0; round < 16; ++round) {
    // The offset shifts all four objects alike, so each of the four alignments gets four rounds of
    // new numbers.
    const int offset = round % 4;
    const std::string what = "round " + std::to_string(round) + " offset " + std::to_string(offset);
    // Objects placed 0 to 3 floats past a 16-byte boundary.
    alignas(16) unsigned char storage[4][sizeof(matrix44_c) + 16];
    // The shift is at most 12 bytes, which the 16 spare bytes of each row cover. With a 64-byte
    // matrix a row is 80 bytes, a multiple of 16, so each row starts on the boundary again.
    matrix44_c& a = *new (storage[0] + 4 * offset) matrix44_c();
    matrix44_c& b = *new (storage[1] + 4 * offset) matrix44_c();
    matrix34_c& c = *new (storage[2] + 4 * offset) matrix34_c();
    Fill(a.GetData(), 16, random);
    Fill(b.GetData(), 16, random);
    Fill(c.GetData(), 12, random);
    for (int i = 0; i < 4; ++i) a.m[i][i] += 10.0f;
    // Shared by all comparisons below. The vector products fill just its first 4 or 3 floats, so
    // those comparisons take their size from the result array instead.
    float expected[16];

    sse.matrix44_by_matrix44(expected, a.GetData(), b.GetData());
    const matrix44_c product = a * b;
    EXPECT_EQ(std::memcmp(product.GetData(), expected, sizeof(expected)), 0) << what;
    matrix44_c& target = *new (storage[3] + 4 * offset) matrix44_c(b);
    // The target is a copy of b and also the right operand, so the product must not write an
    // element that it has yet to read.
    target.SetProduct(a, target);
    EXPECT_EQ(std::memcmp(target.GetData(), expected, sizeof(expected)), 0) << what << " into the right operand";
    target = a;
    target *= b;
    EXPECT_EQ(std::memcmp(target.GetData(), expected, sizeof(expected)), 0) << what << " in place";

    sse.matrix44_inverse(expected, a.GetData());
    target.SetInverse(a);
    EXPECT_EQ(std::memcmp(target.GetData(), expected, sizeof(expected)), 0) << what << " inverse";
    target = a;
    target.Invert();
    EXPECT_EQ(std::memcmp(target.GetData(), expected, sizeof(expected)), 0) << what << " inverse in place";

    float v4[4];
    Fill(v4, 4, random);
    const vector4_c v(v4[0], v4[1], v4[2], v4[3]);
    sse.vector4_by_matrix44(expected, v4, a.GetData());
    vector4_c moved = v * a;
    // Members are copied by name, so the comparison does not depend on how the vector class lays
    // them out.
    const float got4[4] = {moved.x, moved.y, moved.z, moved.w};
    EXPECT_EQ(std::memcmp(got4, expected, sizeof(got4)), 0) << what << " vector4";
    moved = v;
    moved *= a;
    const float in_place4[4] = {moved.x, moved.y, moved.z, moved.w};
    EXPECT_EQ(std::memcmp(in_place4, expected, sizeof(in_place4)), 0) << what << " vector4 in place";

    // The first three floats of v4 serve as the point, so the raw routine can read the same values
    // straight from v4.
    const vector3_c p(v4[0], v4[1], v4[2]);
    sse.vector3_by_matrix34(expected, v4, c.GetData());
    vector3_c moved3 = p * c;
    const float got3[3] = {moved3.x, moved3.y, moved3.z};
    EXPECT_EQ(std::memcmp(got3, expected, sizeof(got3)), 0) << what << " vector3";
    moved3 = p;
    moved3 *= c;
    const float in_place3[3] = {moved3.x, moved3.y, moved3.z};
    EXPECT_EQ(std::memcmp(in_place3, expected, sizeof(in_place3)), 0) << what << " vector3 in place";
  }
}

} // namespace
