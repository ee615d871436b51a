/*
 * Drives a moving unit with hand-picked clock times and checks its fixed-step simulation, the
 * position shown between steps, its steering limits and its orientation. The first Update sets the
 * clock; later ones run as many steps of 0.05 s as fit and carry the rest over. A small subclass
 * counts the step and stop callbacks, and a constant steering behavior supplies a known force. Two
 * blending helpers are tested on their own at the end.
 */
#include "actors/weapons/unit.h"

#include <cmath>

#include <gtest/gtest.h>

#include "world/game_math.h"

namespace {

// A unit that counts its steps and stops.
class counting_unit_c : public unit_c {
public:
  void Step(float _dt) override
  {
    ++steps;
    last_dt = _dt;
  }
  void OnStopped() override { ++stops; }
  int steps = 0;
  int stops = 0;
  float last_dt = 0.0f;
};

// Always the same force.
class constant_behavior_c : public steering_behavior_c {
public:
  explicit constant_behavior_c(const vector3_c& _force) : force(_force) {}
  vector3_c GetSteering(const steered_unit_t&) override { return force; }
  vector3_c force;
};

// Starts the unit at (1, 2, 3), facing +z and at rest. The characteristics are kept as a member so
// that a test can change some values and hand the whole set over again with SetCharacteristics.
class unit_test_c : public ::testing::Test {
protected:
  void SetUp() override
  {
    characteristics.max_linear_speed = 100.0f;
    characteristics.max_thrust_force = 50.0f;
    unit.SetCharacteristics(characteristics);
    unit.SetPosition(vector3_c(1.0f, 2.0f, 3.0f));
    unit.ResetDirection(vector3_c(0.0f, 0.0f, 1.0f));
  }
  counting_unit_c unit;
  unit_characteristics_t characteristics;
};

TEST_F(unit_test_c, FixedStepsCarryTheRemainderAndInterpolate)
{
  unit.SetSpeedAlongForward(20.0f);

  // The first update has no earlier time to measure from, so it sets the clock and runs no step.
  unit.Update(10.00f);
  EXPECT_EQ(unit.steps, 0);
  EXPECT_FLOAT_EQ(unit.GetLastStepTime(), 10.0f);

  // 0.12 s holds two steps of 0.05 and leaves 0.02, so the last step time is 10.10.
  unit.Update(10.12f);
  EXPECT_EQ(unit.steps, 2);
  EXPECT_FLOAT_EQ(unit.last_dt, 0.05f);
  EXPECT_NEAR(10.12f - unit.GetLastStepTime(), 0.02f, 1e-4f);
  // Coasting at 20 per second: two steps move the simulated state by 2.
  EXPECT_NEAR(unit.GetFrame().position.z, 5.0f, 1e-4f);

  // The remainder grows to 0.03, still too little for a step, but the shown position moves on.
  unit.Update(10.13f);
  EXPECT_EQ(unit.steps, 2);
  const vector3_c previous = unit.GetPreviousPosition();
  const vector3_c simulated = unit.GetFrame().position;
  // The share is 0.03 / 0.05 = 0.6 of the way from the previous state at z = 4 to the simulated
  // one at z = 5.
  const vector3_c expected = previous + (simulated - previous) * 0.6f;
  EXPECT_NEAR(unit.GetShownPosition().z, expected.z, 1e-3f);
  EXPECT_NEAR(unit.GetShownPosition().z, 4.0f + 0.6f, 1e-3f);
  // GetPosition gives the interpolated position, not the simulated one in the frame.
  EXPECT_NEAR(unit.GetPosition().z, unit.GetShownPosition().z, 1e-6f);
}

TEST_F(unit_test_c, AStallSimulatesOneSecondAtMost)
{
  unit.Update(10.0f);
  unit.Update(15.0f);
  // One second taken away in single precision 0.05 at a time leaves just
  // under one step after nineteen.
  EXPECT_EQ(unit.steps, 19);
  // The clock ends close to 15, so the four seconds above the limit are dropped and not caught up
  // later.
  EXPECT_NEAR(15.0f - unit.GetLastStepTime(), 0.05f, 1e-5f);
}

TEST_F(unit_test_c, AnUpdateAtOrBeforeTheClockDoesNothing)
{
  unit.Update(10.0f);
  unit.Update(9.0f);
  unit.Update(10.0f);
  EXPECT_EQ(unit.steps, 0);
  EXPECT_FLOAT_EQ(unit.GetLastStepTime(), 10.0f);
}

TEST_F(unit_test_c, SlowUnitsPushOnlyWithinTheForwardCone)
{
  // At rest the cone is closed: a sideways force drives it straight ahead.
  constant_behavior_c sideways(vector3_c(10.0f, 0.0f, 1.0f));
  unit.SetBehavior(&sideways);
  unit.Update(1.0f);
  // 0.06 rather than 0.05, so that rounding can't cost the single step wanted here.
  unit.Update(1.06f);
  EXPECT_NEAR(unit.GetVelocity().x, 0.0f, 1e-4f);
  EXPECT_GT(unit.GetVelocity().z, 0.0f);
}

TEST_F(unit_test_c, ForceAndSpeedAreLimited)
{
  characteristics.maneuverability = 0.0f;
  characteristics.max_linear_speed = 10.0f;
  unit.SetCharacteristics(characteristics);
  // Far above both limits: the force is cut to 50 before it is smoothed, and the speed later stops
  // at 10.
  constant_behavior_c push(vector3_c(0.0f, 0.0f, 1000.0f));
  unit.SetBehavior(&push);
  unit.Update(1.0f);
  unit.Update(1.06f);
  // Thrust 50 smoothed by 0.6 for one step.
  EXPECT_NEAR(unit.GetTracker().smoothed_acceleration.z, 30.0f, 1e-4f);
  // Just under one second after the last step, so the stall limit takes nothing away and there is
  // time to reach the top speed.
  unit.Update(2.0f);
  EXPECT_LE(unit.GetSpeed(), 10.0f + 1e-4f);
  EXPECT_NEAR(unit.GetSpeed(), 10.0f, 1e-3f);
}

TEST_F(unit_test_c, AUnitAtRestStopsAndKeepsItsOrientation)
{
  unit.ResetDirection(vector3_c(1.0f, 0.0f, 0.0f));
  const euler_c before = unit.GetAngles();
  unit.Update(1.0f);
  unit.Update(1.06f);
  // One step at rest gives one call. A zero velocity has no direction, so the heading has to come
  // from the old orientation.
  EXPECT_EQ(unit.stops, 1);
  EXPECT_FLOAT_EQ(unit.GetAngles().heading, before.heading);
  EXPECT_NEAR(unit.GetFrame().forward.x, 1.0f, 1e-5f);
}

TEST_F(unit_test_c, TheFrameStaysOrthonormalWhateverTheSpeed)
{
  characteristics.maneuverability = 0.0f;
  // Raised above the fixture's 100 so that the start speed of 150 is not cut.
  characteristics.max_linear_speed = 200.0f;
  // A sideways push banks the unit as it turns.
  constant_behavior_c push(vector3_c(20.0f, 0.0f, 0.0f));
  for (const float speed : {0.5f, 20.0f, 150.0f}) {
    SCOPED_TRACE(speed);
    counting_unit_c moving;
    moving.SetCharacteristics(characteristics);
    moving.ResetDirection(vector3_c(0.0f, 0.0f, 1.0f));
    moving.SetSpeedAlongForward(speed);
    moving.SetBehavior(&push);
    moving.Update(1.0f);
    // Long enough for several steps, so that errors in the frame could add up.
    moving.Update(1.26f);
    const orientation_frame_c& frame = moving.GetFrame();
    EXPECT_NEAR(frame.forward.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(frame.side.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(frame.up.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(frame.forward.Dot(frame.up), 0.0f, 1e-4f);
    // The nose points along the motion. The division is possible because the unit starts with a
    // speed above zero.
    EXPECT_NEAR(frame.forward.Dot(moving.GetVelocity() / moving.GetSpeed()), 1.0f, 1e-4f);
  }
}

TEST_F(unit_test_c, SetOrientationHasNoEffect)
{
  const euler_c before = unit.GetOrientation();
  unit.SetOrientation(euler_c(1.0f, 0.5f, 0.25f));
  EXPECT_EQ(unit.GetOrientation().heading, before.heading);
  EXPECT_EQ(unit.GetOrientation().pitch, before.pitch);
}

TEST(unit_blend_angle, BlendsTheShortWayRound)
{
  constexpr float pi = 3.14159265f;
  // For 6.0 to 0.2 the direct way is longer than half a turn, so 6.0 is taken as -0.283. The
  // middle is -0.042, brought back into the circle as 6.242. The reverse pair must give the same
  // angle.
  struct case_t {
    float from, to, t, expected;
  } cases[] = {
      {0.0f, 1.0f, 0.5f, 0.5f},
      {6.0f, 0.2f, 0.5f, std::fmod(((6.0f - 2 * pi) + 0.2f) * 0.5f + 2 * pi, 2 * pi)},
      {0.2f, 6.0f, 0.5f, std::fmod((0.2f + 2 * pi + 6.0f) * 0.5f, 2 * pi)},
  };
  for (const case_t& c : cases)
    EXPECT_NEAR(unit_c::BlendAngle(c.from, c.to, c.t), c.expected, 1e-4f) << c.from << " -> " << c.to;
}

TEST(blend_into_accumulator, ClipsTheRate)
{
  vector3_c accumulator(1.0f, 0.0f, 0.0f);
  // The accumulator moves by the rate's share of the difference: 1 + (3 - 1) * 0.5 = 2. The later
  // calls go on from the result before them.
  BlendIntoAccumulator(vector3_c(3.0f, 0.0f, 0.0f), accumulator, 0.5f);
  EXPECT_FLOAT_EQ(accumulator.x, 2.0f);
  // A rate of 2 counts as 1 and lands on the new value instead of overshooting to 8; a rate of -1
  // counts as 0 and changes nothing.
  BlendIntoAccumulator(vector3_c(5.0f, 0.0f, 0.0f), accumulator, 2.0f);
  EXPECT_FLOAT_EQ(accumulator.x, 5.0f);
  BlendIntoAccumulator(vector3_c(9.0f, 0.0f, 0.0f), accumulator, -1.0f);
  EXPECT_FLOAT_EQ(accumulator.x, 5.0f);
}

} // namespace
