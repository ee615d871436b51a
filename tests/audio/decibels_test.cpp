/*
 * Checks the conversions between linear gain and decibels against known powers of ten, 20 dB for
 * each factor of ten, and then against each other. The floor of -100 dB and single-precision
 * rounding are pinned with exact comparisons.
 */
#include "audio/decibels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct decibel_case_t {
  float linear;
  float decibels;
};

TEST(LinearToDecibels, GivesTheFloorAtAndBelowOneHundredThousandth) {
  // NAN belongs here because it compares false with everything: the conversion has to send it to
  // the floor, not let it through.
  const float at_or_below[] = {0.0f, 0.00001f, 0.000001f, -1.0f, NAN};
  for (float x : at_or_below) EXPECT_EQ(LinearToDecibels(x), -100.0f) << x;
  // Just above the floor the gain is converted, not clamped.
  EXPECT_NEAR(LinearToDecibels(0.0000101f), -99.9136f, 0.0001f);
}

TEST(LinearToDecibels, ExactPowersOfTen) {
  const decibel_case_t cases[] = {
      {1.0f, 0.0f}, {10.0f, 20.0f}, {100.0f, 40.0f}, {0.1f, -20.0f}, {0.01f, -40.0f}, {0.0001f, -80.0f},
  };
  for (const decibel_case_t& c : cases) EXPECT_FLOAT_EQ(LinearToDecibels(c.linear), c.decibels) << c.linear;
  EXPECT_EQ(LinearToDecibels(1.0f), 0.0f);
}

TEST(DecibelsToLinear, ExactPowersOfTen) {
  const decibel_case_t cases[] = {
      {1.0f, 0.0f}, {0.1f, -20.0f}, {10.0f, 20.0f}, {0.01f, -40.0f}, {0.00001f, -100.0f},
  };
  for (const decibel_case_t& c : cases) EXPECT_FLOAT_EQ(DecibelsToLinear(c.decibels), c.linear) << c.decibels;
  EXPECT_EQ(DecibelsToLinear(0.0f), 1.0f);
  EXPECT_EQ(DecibelsToLinear(-20.0f), 0.1f);
}

TEST(DecibelsToLinear, FormsTheExponentInSinglePrecision) {
  // -99 * 0.05f rounds in float before the double power is taken; an
  // exponent formed in double would give 1.12201842e-05 instead.
  EXPECT_EQ(DecibelsToLinear(-99.0f), 1.12201769e-05f);
  // Here -100 * 0.05f rounds to exactly -5, so the result is the float nearest to 0.00001.
  EXPECT_EQ(DecibelsToLinear(-100.0f), 9.99999975e-06f);
}

TEST(Decibels, RoundTripOverTheVolumeRange) {
  // Starts at -99 to stay above the floor; steps of 3 are exact in float, so the loop does reach
  // 0.
  for (float db = -99.0f; db <= 0.0f; db += 3.0f)
    EXPECT_NEAR(LinearToDecibels(DecibelsToLinear(db)), db, 0.001f) << db;
}

} // namespace
