/*
 * Checks random_c and the global functions against known values, range rules and extreme
 * arguments. Each draw moves a generator on, so several tests run two objects from one seed side
 * by side: one gives plain fractions, the other the values under test. Their agreement shows both
 * how a fraction is turned into a result and whether a step was taken.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "foundation/random.h"

namespace {

// The global generator's sequence depends on every earlier draw in the
// process, so its start is checked in a fresh process of this test program.
bool FirstGlobalValuesAreTheKnownOnes()
{
  // Initialisers in one declaration run from left to right, so a holds the first draw.
  const float a = RandomFloat(), b = RandomFloat(), c = RandomFloat();
  return std::abs(a - 0.0404545f) < 1e-6f && std::abs(b - 0.9188269f) < 1e-6f && std::abs(c - 0.7239104f) < 1e-6f;
}

TEST(GlobalRandom, FirstValuesOfAFreshRun)
{
  // This style starts the test program anew for the statement. A mere fork would inherit the draws
  // already made. The exit code carries the result back.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(FirstGlobalValuesAreTheKnownOnes() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(Random, SeedOfTheGlobalStartGivesItsSequence)
{
  random_c random(123456789);
  // The factor is 1 / (2^31 - 1), so 86875383 becomes 0.0404545, the first global value above.
  EXPECT_FLOAT_EQ(random.GetFloat(), static_cast<float>(86875383 * 4.656612875245797e-10));
  EXPECT_FLOAT_EQ(random.GetFloat(), static_cast<float>(1973165768 * 4.656612875245797e-10));
  EXPECT_FLOAT_EQ(random(), static_cast<float>(1554585802 * 4.656612875245797e-10));
}

TEST(Random, SeedOfTheMaskIsStuckAtZero)
{
  // Each draw from this seed gives 0, so a caller that needs varying values must not pass it.
  random_c random(0x075BD924);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(random.GetFloat(), 0.0f);
}

TEST(Random, LikeSeedsGiveLikeSequencesAndTheSignBitIsIgnored)
{
  random_c a(42), b(42), c(42 | int(0x80000000u));
  for (int i = 0; i < 20; ++i) {
    const float value = a.GetFloat();
    EXPECT_EQ(value, b.GetFloat());
    EXPECT_EQ(value, c.GetFloat());
  }
}

struct empty_range_t
{
  int a, b;
};

TEST(Random, EmptyRangesReturnTheFirstArgumentWithoutAStep)
{
  random_c random(7), reference(7);
  // Reversed bounds are not swapped: 7, 3 gives 7.
  for (const empty_range_t& r : {empty_range_t{5, 5}, empty_range_t{7, 3}})
    EXPECT_EQ(random.GetInt(r.a, r.b), r.a);
  EXPECT_EQ(random.GetFloat(2, 2), 2.0f);
  EXPECT_EQ(random.GetFloat(3, 2), 3.0f);
  EXPECT_EQ(random.GetUInt(9, 4), 9u);
  EXPECT_EQ(random.GetFloat(), reference.GetFloat()) << "no step was taken";
  EXPECT_EQ(RandomInt(5, 5), 5);
  EXPECT_EQ(RandomFloat(3, 2), 3.0f);
}

TEST(Random, IntegerRangeRoundsSoEndsAreHalfAsLikely)
{
  random_c random(2024), fractions(2024);
  std::map<int, int> counts;
  for (int i = 0; i < 40000; ++i) {
    // Both objects share a seed, so r is the very fraction behind the next GetInt.
    const float r = fractions.GetFloat();
    const int value = random.GetInt(0, 1);
    EXPECT_EQ(value, r < 0.5f ? 0 : 1);
  }
  random_c spread(77);
  // The fraction is spread over a span of 3 and rounded: -1 gets only the first half unit, 0.5 / 3
  // = 1/6, while 0 gets a whole one, 1/3.
  for (int i = 0; i < 40000; ++i) ++counts[spread.GetInt(-1, 2)];
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts.begin()->first, -1);
  EXPECT_EQ(counts.rbegin()->first, 2);
  // Ends: 1/6 each; inner values: 1/3 each.
  EXPECT_NEAR(counts[-1] / 40000.0, 1.0 / 6, 0.02);
  EXPECT_NEAR(counts[0] / 40000.0, 1.0 / 3, 0.02);
  EXPECT_NEAR(counts[2] / 40000.0, 1.0 / 6, 0.02);
}

TEST(Random, WidestIntegerRangesCoverTheirRange)
{
  random_c random(31337);
  int negative = 0, positive = 0;
  for (int i = 0; i < 2000; ++i) {
    // The span of 2^32 - 1 does not fit an int, so subtracting the bounds as ints would overflow.
    const int value = random.GetInt(INT32_MIN, INT32_MAX);
    negative += value < -1000000;
    positive += value > 1000000;
    EXPECT_GE(random.GetUInt(10, UINT32_MAX), 10u);
  }
  // About 1000 of the 2000 draws fall on each side, which leaves 800 a wide margin.
  EXPECT_GT(negative, 800);
  EXPECT_GT(positive, 800);
}

TEST(Random, FractionStaysBelowOne)
{
  // This seed's first step gives the largest true value, 2^31 - 2.
  random_c high(0x2B435493);
  // (2^31 - 2) / (2^31 - 1) would round to 1.0f, because floats just below 1 lie 2^-24 apart. The
  // two limits leave only the largest float below 1, about 0.99999994.
  const float r = high.GetFloat();
  EXPECT_LT(r, 1.0f);
  EXPECT_GT(r, 0.9999999f);
  random_c high_int(0x2B435493);
  EXPECT_EQ(high_int.GetInt(0, 1), 1);
}

TEST(Random, FloatRangeScalesTheFraction)
{
  random_c random(5), reference(5);
  for (int i = 0; i < 100; ++i) {
    const float r = reference.GetFloat();
    const float value = random.GetFloat(-2.0f, 6.0f);
    EXPECT_FLOAT_EQ(value, -2.0f + r * 8.0f);
    EXPECT_GE(value, -2.0f);
    // The upper end is allowed, since rounding in the scaling can reach it even with a fraction
    // below 1.
    EXPECT_LE(value, 6.0f);
  }
}

TEST(Random, DefaultConstructedObjectsDrawTheirSeedFromTheGlobalGenerator)
{
  random_c a, b;
  // A fixed default seed would make these two values equal.
  EXPECT_NE(a.GetFloat(), b.GetFloat());
}

} // namespace
