#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "scenefiles/lwo_geometry.h"

namespace {

// Vectors whose normalisation meets every case of the inverse square root:
// plain, tiny and huge lengths (the squared length underflowing to a
// subnormal or zero, or overflowing to infinity), signed zeros, infinity
// and NaN; and one whose squared length differs when its terms are summed
// in another order.
const vector3_c samples[] = {
    {3.0f, -4.0f, 12.0f},    {0.0f, 0.0f, 0.0f},        {-0.0f, 0.0f, -0.0f},     {1e-20f, 0.0f, 0.0f},
    {1e-22f, 2e-22f, 0.0f},  {1e-45f, 0.0f, 0.0f},      {1e19f, 1e19f, 1e19f},    {3e38f, -3e38f, 1.0f},
    {INFINITY, 0.0f, 1.0f},  {NAN, 1.0f, 2.0f},         {0.5f, 0.5f, 0.70710677f}, {-7.25f, 1e-3f, 1e3f},
    {1.0f, 0.0f, 0.0f},      {FLT_MIN, FLT_MIN, 0.0f},  {2e-19f, 0.0f, 1e-19f},   {-0.1f, 0.2f, -0.3f},
    {1.0f, 2e-4f, 2e-4f},
};

bool SameBits(const vector3_c& _a, const vector3_c& _b)
{
  return std::memcmp(&_a, &_b, sizeof(_a)) == 0;
}

} // namespace

// Four records go through at a time: every count up to three blocks and a
// tail, every sample in every lane, gives what normalising one vector at a
// time gives, and the groups beside the normals stay.
TEST(LwoFaceNormals, BatchesNormaliseBitForBitAsOneAtATime)
{
  const size_t sample_count = std::size(samples);
  for (size_t count = 0; count <= 13; ++count)
    for (size_t shift = 0; shift < sample_count; ++shift) {
      std::vector<lwo_face_normal_t> records(count);
      for (size_t i = 0; i < count; ++i) records[i] = {samples[(i + shift) % sample_count], int32(i) - 3};
      const std::vector<lwo_face_normal_t> before = records;
      NormalizeFaceNormals(records.data(), records.size());
      for (size_t i = 0; i < count; ++i) {
        vector3_c expected = before[i].normal;
        expected.Normalize();
        EXPECT_TRUE(SameBits(records[i].normal, expected))
            << "count " << count << " record " << i << ": " << before[i].normal.x << " " << before[i].normal.y << " "
            << before[i].normal.z << " gave " << records[i].normal.x << " " << records[i].normal.y << " "
            << records[i].normal.z;
        EXPECT_EQ(records[i].smoothing_group, int32(i) - 3);
      }
    }
}
