#include "world/orientation_frame.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

void ExpectNear(const vector3_c& _actual, const vector3_c& _expected, float _tolerance = 1e-5f)
{
  EXPECT_NEAR(_actual.x, _expected.x, _tolerance);
  EXPECT_NEAR(_actual.y, _expected.y, _tolerance);
  EXPECT_NEAR(_actual.z, _expected.z, _tolerance);
}

// Unit axes with side = up × forward and up = forward × side.
void ExpectOrthonormal(const orientation_frame_c& _frame)
{
  EXPECT_NEAR(_frame.forward.Length(), 1.0f, 1e-5f);
  EXPECT_NEAR(_frame.side.Length(), 1.0f, 1e-5f);
  EXPECT_NEAR(_frame.up.Length(), 1.0f, 1e-5f);
  ExpectNear(_frame.side, _frame.up.Cross(_frame.forward));
  ExpectNear(_frame.up, _frame.forward.Cross(_frame.side));
}

TEST(OrientationFrame, NewFrameIsTheIdentity)
{
  const orientation_frame_c frame;
  EXPECT_EQ(frame.forward, vector3_c(0, 0, 1));
  EXPECT_EQ(frame.side, vector3_c(1, 0, 0));
  EXPECT_EQ(frame.up, vector3_c(0, 1, 0));
  EXPECT_EQ(frame.position, vector3_c(0, 0, 0));
}

TEST(OrientationFrame, SetBuildsAxesFromForwardAndUpHint)
{
  struct case_t {
    vector3_c up, forward;
    vector3_c new_forward, side, new_up;
  };
  const float h = std::sqrt(0.5f);
  for (const case_t& c : {
           case_t{{0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
           case_t{{0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
           case_t{{0, 2, 0}, {0, 0, 3}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
           case_t{{0, 1, 1}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
           case_t{{0, 1, 0}, {h, 0, h}, {h, 0, h}, {h, 0, -h}, {0, 1, 0}},
           // A hint along the forward direction, after normalisation.
           case_t{{0, 2, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
           // A hint against it: the cross product alone would leave no axes.
           case_t{{0, -1, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
       }) {
    orientation_frame_c frame;
    frame.Set(c.up, c.forward, {5, 6, 7});
    EXPECT_EQ(frame.position, vector3_c(5, 6, 7));
    ExpectNear(frame.forward, c.new_forward);
    ExpectNear(frame.side, c.side);
    ExpectNear(frame.up, c.new_up);
    ExpectOrthonormal(frame);
  }
}

TEST(OrientationFrame, HintWithinToleranceIsUsedUnchanged)
{
  // Squared length 1.0008 lies within the 0.001 tolerance, so the hint is
  // used as it is; side is normalised and up rebuilt from it, so both end at
  // unit length.
  const float length = std::sqrt(1.0008f);
  orientation_frame_c frame;
  frame.Set({0, length, 0}, {0, 0, 1}, {});
  ExpectOrthonormal(frame);
  ExpectNear(frame.side, {1, 0, 0});
}

TEST(OrientationFrame, SetForwardKeepsUpAsHintAndNeverLosesItsAxes)
{
  orientation_frame_c frame;
  frame.SetForward({1, 0, 0});
  ExpectNear(frame.side, {0, 0, -1});
  ExpectNear(frame.up, {0, 1, 0});
  ExpectOrthonormal(frame);

  // Forward along or against the current up spans no plane with it: a
  // perpendicular takes the hint's place, also for axes pointing the
  // negative way.
  struct case_t {
    vector3_c up, forward;
  };
  for (const case_t& c : {case_t{{0, 1, 0}, {0, 1, 0}}, case_t{{0, 1, 0}, {0, -1, 0}},
                          case_t{{-1, 0, 0}, {-1, 0, 0}}, case_t{{0, 0, -1}, {0, 0, 1}}}) {
    orientation_frame_c turned;
    turned.up = c.up;
    turned.SetForward(c.forward);
    EXPECT_EQ(turned.forward, c.forward);
    ExpectOrthonormal(turned);
  }

  // The forward direction is kept as given.
  frame.SetForward({0, 0, 2});
  EXPECT_EQ(frame.forward, vector3_c(0, 0, 2));
  ExpectNear(frame.side, {1, 0, 0});
}

TEST(OrientationFrame, ConversionsBetweenWorldAndLocal)
{
  orientation_frame_c frame;
  frame.Set({0, 1, 0}, {1, 0, 0}, {10, 20, 30});
  ExpectNear(frame.WorldToLocalPoint(frame.position), {0, 0, 0});
  ExpectNear(frame.LocalToWorldPoint({0, 0, 1}), frame.position + frame.forward);
  ExpectNear(frame.WorldToLocalDirection({2, 0, 0}), {0, 0, 2});
  ExpectNear(frame.WorldToLocalDirection({0, 0, 3}), {-3, 0, 0});
  ExpectNear(frame.LocalToWorldDirection({1, 2, 3}), {3, 2, -1});

  frame.Set({0.3f, 1, -0.2f}, {0.6f, -0.2f, 0.77f}, {-4, 1, 9});
  for (const vector3_c& p : {vector3_c(1, 2, 3), vector3_c(-7, 0.5f, 100)}) {
    ExpectNear(frame.LocalToWorldPoint(frame.WorldToLocalPoint(p)), p, 1e-4f);
    ExpectNear(frame.WorldToLocalDirection(frame.LocalToWorldDirection(p)), p, 1e-4f);
  }
}

} // namespace
