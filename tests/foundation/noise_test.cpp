/*
 * Tests the noise functions in one, two and three dimensions by properties instead of stored
 * values: zero at whole coordinates, a period of 256, bounds, continuity and variation. The octave
 * sums are then compared with sums of single-octave calls written out by hand, so they rest on the
 * first group of tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/noise.h"

namespace {

TEST(Noise, ZeroAtLatticePoints)
{
  for (float c : {0.0f, 1.0f, 7.0f, -3.0f, 255.0f, 1000.0f}) {
    EXPECT_EQ(Noise1(c), 0.0f) << c;
    EXPECT_EQ(Noise2(c, c + 2), 0.0f) << c;
    EXPECT_EQ(Noise3({c, -c, c + 5}), 0.0f) << c;
  }
}

TEST(Noise, PeriodicWith256)
{
  for (float c : {0.3f, 1.7f, 12.25f, 100.6f}) {
    EXPECT_NEAR(Noise1(c), Noise1(c + 256), 1e-3f) << c;
    EXPECT_NEAR(Noise2(c, 0.4f), Noise2(c + 256, 0.4f), 1e-3f) << c;
    EXPECT_NEAR(Noise3({0.6f, c, 2.2f}), Noise3({0.6f, c + 256, 2.2f}), 1e-3f) << c;
  }
}

TEST(Noise, RepeatableAndBounded)
{
  for (float x = -20.0f; x < 20.0f; x += 0.37f) {
    EXPECT_EQ(Noise1(x), Noise1(x));
    EXPECT_LE(std::fabs(Noise1(x)), 1.0f);
    EXPECT_LE(std::fabs(Noise2(x, 0.5f * x)), 1.5f);
    EXPECT_LE(std::fabs(Noise3({x, 0.3f * x, -x})), 1.5f);
  }
}

// Small steps give small changes: no jumps at cell borders, including the
// wrap of the tables from cell 255 to 0.
TEST(Noise, Continuous)
{
  // A power of two keeps x exact, so the loop lands on each cell border, 256 included. The limit
  // of 0.01 per step allows a slope of about 10.
  const float step = 1.0f / 1024;
  float previous1 = Noise1(250.0f), previous2 = Noise2(250.0f, 3.3f), previous3 = Noise3({250.0f, 3.3f, 7.7f});
  for (float x = 250.0f + step; x < 262.0f; x += step) {
    const float n1 = Noise1(x), n2 = Noise2(x, 3.3f), n3 = Noise3({x, 3.3f, 7.7f});
    ASSERT_LT(std::fabs(n1 - previous1), 0.01f) << x;
    ASSERT_LT(std::fabs(n2 - previous2), 0.01f) << x;
    ASSERT_LT(std::fabs(n3 - previous3), 0.01f) << x;
    previous1 = n1;
    previous2 = n2;
    previous3 = n3;
  }
}

TEST(Noise, NotConstant)
{
  float low = 0, high = 0;
  // Every second sample is a whole number, where the noise is 0, so the extremes come from the
  // half-way points.
  for (float x = 0.5f; x < 64.0f; x += 0.5f) {
    low = std::fmin(low, Noise1(x));
    high = std::fmax(high, Noise1(x));
  }
  EXPECT_LT(low, -0.05f);
  EXPECT_GT(high, 0.05f);
}

TEST(PerlinNoise, OctaveSums)
{
  EXPECT_EQ(PerlinNoise1(1.3f, 0), 0.0f);
  EXPECT_EQ(PerlinNoise1(1.3f, -2), 0.0f);
  EXPECT_EQ(PerlinNoise1(1.3f, 1), Noise1(1.3f));
  EXPECT_FLOAT_EQ(PerlinNoise1(1.3f, 3), Noise1(1.3f) + Noise1(2.6f) / 2 + Noise1(5.2f) / 4);
  EXPECT_FLOAT_EQ(PerlinNoise2({1.3f, 0.2f}, 2), Noise2(1.3f, 0.2f) + Noise2(2.6f, 0.4f) / 2);
  EXPECT_FLOAT_EQ(PerlinNoise3({1.3f, 0.2f, 0.7f}, 2),
                  Noise3({1.3f, 0.2f, 0.7f}) + Noise3({2.6f, 0.4f, 1.4f}) / 2);
}

// Octaves past the point where every coordinate is a whole number add 0;
// a huge count must neither hang nor leave the noise's range.
TEST(PerlinNoise, HugeOctaveCountsStayFiniteAndBounded)
{
  for (float x : {0.1f, 3.7f, -100.25f, 2000.5f}) {
    const float value = PerlinNoise1(x, 2000000000);
    EXPECT_TRUE(std::isfinite(value)) << x;
    // The weights 1 + 1/2 + 1/4 and so on stay below 2, and Noise1 stays within 1.
    EXPECT_LE(std::fabs(value), 2.0f) << x;
    // 0.1f is whole after 27 doublings, so 300 octaves already hold every term of it that is not
    // 0.
    EXPECT_EQ(value, PerlinNoise1(x, 300)) << x;
  }
  EXPECT_TRUE(std::isfinite(PerlinNoise3({0.1f, 0.2f, 0.3f}, 1000000)));
  // 3.0e9 does not fit a 32-bit int, so a plain cast of the coordinate would be undefined.
  EXPECT_TRUE(std::isfinite(Noise1(3.0e9f)));
}

} // namespace
