#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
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
  math_product_t math_routines_t::*product;
  math_product_in_place_t math_routines_t::*in_place;
  int target_size, left_size, right_size;
};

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
  float values[24];
  float* At(int _offset) { return values + _offset; }
};

void Fill(float* _values, int _count, random_c& _random)
{
  for (int i = 0; i < _count; ++i) _values[i] = _random.GetFloat(-4.0f, 4.0f);
}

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
    const int left_offset = round % 4, right_offset = (round / 4) % 4, target_offset = (round / 16) % 4;
    buffer_t left, right, expected, actual, in_place;
    Fill(left.At(left_offset), op.left_size, random);
    Fill(right.At(right_offset), op.right_size, random);
    const std::string what = std::string(op.name) + " offsets " + std::to_string(left_offset) + "/" +
                             std::to_string(right_offset) + "/" + std::to_string(target_offset);

    (x87.*op.product)(expected.At(target_offset), left.At(left_offset), right.At(right_offset));
    (sse.*op.product)(actual.At(target_offset), left.At(left_offset), right.At(right_offset));
    ExpectClose(actual.At(target_offset), expected.At(target_offset), op.target_size, what);

    for (const math_routines_t* routines : {&x87, &sse}) {
      std::memcpy(in_place.At(left_offset), left.At(left_offset), op.left_size * sizeof(float));
      (routines->*op.in_place)(in_place.At(left_offset), right.At(right_offset));
      ExpectClose(in_place.At(left_offset), expected.At(target_offset), op.target_size, what + " in place");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, MathRoutinesAgree, testing::ValuesIn(operations),
                         [](const testing::TestParamInfo<operation_t>& _info) { return std::string(_info.param.name); });

TEST(MathRoutinesAgree, InverseAtEveryAlignment)
{
  random_c random(99);
  for (int round = 0; round < 32; ++round) {
    const int source_offset = round % 4, target_offset = (round / 4) % 4;
    buffer_t source, expected, actual;
    // Diagonally dominant, so well conditioned.
    Fill(source.At(source_offset), 16, random);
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
      auto left = std::make_unique<float[]>(op.left_size);
      auto right = std::make_unique<float[]>(op.right_size);
      auto target = std::make_unique<float[]>(op.target_size);
      for (int i = 0; i < op.right_size; ++i) right[i] = float(i);
      for (int i = 0; i < op.left_size; ++i) left[i] = 1.0f;
      (routines->*op.product)(target.get(), left.get(), right.get());
      (routines->*op.in_place)(left.get(), right.get());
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
    for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 33u}) {
      float matrix[12];
      Fill(matrix, 12, random);
      auto vectors = std::make_unique<float[]>(3 * count);
      Fill(vectors.get(), int(3 * count), random);
      auto expected = std::make_unique<float[]>(3 * count);
      for (std::size_t i = 0; i < count; ++i)
        routines->vector3_by_matrix34(expected.get() + 3 * i, vectors.get() + 3 * i, matrix);
      const std::string what = "count " + std::to_string(count);

      auto targets = std::make_unique<float[]>(3 * count);
      routines->vector3_array_by_matrix34(targets.get(), vectors.get(), count, matrix);
      EXPECT_EQ(std::memcmp(targets.get(), expected.get(), 3 * count * sizeof(float)), 0) << what;

      routines->vector3_array_by_matrix34(vectors.get(), vectors.get(), count, matrix);
      EXPECT_EQ(std::memcmp(vectors.get(), expected.get(), 3 * count * sizeof(float)), 0) << what << " in place";
    }
  }

  matrix34_c m;
  m.SetRotation(euler_c(0.3f, -0.2f, 1.1f));
  m.SetTranslationPart(vector3_c(5.0f, -7.0f, 0.25f));
  const vector3_c points[3] = {{1.0f, 2.0f, 3.0f}, {-0.5f, 0.0f, 9.0f}, {1e6f, -1e-6f, 3.0f}};
  vector3_c moved[3];
  TransformVectors(moved, points, 3, m);
  for (int i = 0; i < 3; ++i) {
    const vector3_c single = points[i] * m;
    EXPECT_EQ(std::memcmp(&moved[i], &single, sizeof(single)), 0) << i;
  }
}

TEST(MathRoutines, ResolveToTheSseFormsWhenAvailable)
{
  if (!IsSseAvailable()) GTEST_SKIP() << "no SSE on this processor";
  matrix44_c a, b;
  a.SetIdentity();
  b.SetIdentity();
  (void)(a * b);
  a.Invert();
  EXPECT_EQ(math_routines.matrix44_by_matrix44, GetSseMathRoutines().matrix44_by_matrix44);
  EXPECT_EQ(math_routines.matrix44_inverse, GetSseMathRoutines().matrix44_inverse);
  vector3_c v(1, 2, 3);
  v *= matrix33_c().SetIdentity();
  EXPECT_EQ(math_routines.vector3_by_matrix33_in_place, GetSseMathRoutines().vector3_by_matrix33_in_place);
}

} // namespace
