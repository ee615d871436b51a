/*
 * Checks the steering forces of the arbitrator and of the pursuit behaviour against values worked
 * out by hand. Stub behaviours with a fixed force stand in for real ones, so a sum or a deletion
 * can be traced to one entry, and FlyingUnit supplies the same moving unit as the starting point.
 * The pursuit tests go from the cases without a prediction, through the look-ahead time, to the
 * force that results from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "world/game_object.h"
#include "world/steering.h"

namespace {

constexpr float tolerance = 1e-4f;
constexpr float pi = std::numbers::pi_v<float>;

void ExpectNear(const vector3_c& _actual, const vector3_c& _expected)
{
  EXPECT_NEAR(_actual.x, _expected.x, tolerance);
  EXPECT_NEAR(_actual.y, _expected.y, tolerance);
  EXPECT_NEAR(_actual.z, _expected.z, tolerance);
}

// Answers a fixed force and counts its deletions.
class fixed_behavior_c : public steering_behavior_c {
public:
  // The counter is borrowed and must outlive the behaviour, whose destructor writes to it.
  fixed_behavior_c(const vector3_c& _force, int* _deletions = nullptr) : force(_force), deletions(_deletions) {}
  ~fixed_behavior_c() override
  {
    if (deletions != nullptr)
      ++*deletions;
  }
  vector3_c GetSteering(const steered_unit_t&) override { return force; }

  vector3_c force;
  int* deletions;
};

// A unit at the origin flying along +z at 10 units per second.
steered_unit_t FlyingUnit()
{
  // The thrust limit of 50 exceeds the speed limit of 30, so a test can tell from the size of a
  // force which of the two was used.
  steered_unit_t unit;
  unit.velocity = vector3_c(0.0f, 0.0f, 10.0f);
  unit.speed = 10.0f;
  unit.forward = vector3_c(0.0f, 0.0f, 1.0f);
  unit.max_linear_speed = 30.0f;
  unit.max_thrust_force = 50.0f;
  return unit;
}

TEST(Arbitrator, SumsTheWeightedForcesOfEnabledEntriesWithBehaviours)
{
  arbitrator_c arbitrator;
  // Without entries the sum is the zero vector.
  EXPECT_EQ(arbitrator.GetSteering(FlyingUnit()), vector3_c());

  arbitrator.SetBehavior(0, new fixed_behavior_c(vector3_c(1.0f, 0.0f, 0.0f)), 2.0f);
  arbitrator.SetBehavior(3, new fixed_behavior_c(vector3_c(0.0f, 4.0f, 1.0f)), 0.5f);
  // Filling slot 3 extends the list to four entries. The gaps at 1 and 2 are disabled and empty,
  // so the sum is 2 * (1, 0, 0) + 0.5 * (0, 4, 1) = (2, 2, 0.5).
  ASSERT_EQ(arbitrator.GetEntries().size(), 4u);
  EXPECT_FALSE(arbitrator.GetEntries()[1].enabled);
  EXPECT_EQ(arbitrator.GetEntries()[2].behavior, nullptr);
  ExpectNear(arbitrator.GetSteering(FlyingUnit()), vector3_c(2.0f, 2.0f, 0.5f));

  arbitrator.SetBehavior(2, nullptr, 9.0f);  // enabled, but without a behaviour
  ExpectNear(arbitrator.GetSteering(FlyingUnit()), vector3_c(2.0f, 2.0f, 0.5f));
}

TEST(Arbitrator, OwnsItsBehaviours)
{
  int deletions = 0;
  {
    arbitrator_c arbitrator;
    arbitrator.SetBehavior(0, new fixed_behavior_c(vector3_c(), &deletions), 1.0f);
    arbitrator.SetBehavior(0, new fixed_behavior_c(vector3_c(), &deletions), 1.0f);
    EXPECT_EQ(deletions, 1) << "a replaced behaviour is deleted";
    arbitrator.SetBehavior(2, new fixed_behavior_c(vector3_c(), &deletions), 1.0f);
  }
  // The replaced behaviour and the two still held when the arbitrator went out of scope.
  EXPECT_EQ(deletions, 3);

  pursuit_behavior_c* pursuit = new pursuit_behavior_c(1.0f, new fixed_behavior_c(vector3_c(), &deletions));
  delete pursuit;
  EXPECT_EQ(deletions, 4) << "the pursuit deletes its seek";
}

TEST(Pursuit, WithoutTargetSeekOrSpeedItSteersStraightAheadAtFullSpeed)
{
  game_object_c target;
  target.SetPosition(vector3_c(100.0f, 0.0f, 0.0f));
  pursuit_behavior_c lonely(5.0f, new fixed_behavior_c(vector3_c()));
  steered_unit_t unit = FlyingUnit();
  // Forward now differs from the velocity along +z, which shows that the fallback force follows
  // forward: (0, 1, 0) times the speed limit of 30.
  unit.forward = vector3_c(0.0f, 1.0f, 0.0f);
  ExpectNear(lonely.GetSteering(unit), vector3_c(0.0f, 30.0f, 0.0f));

  pursuit_behavior_c blind(5.0f, nullptr);
  blind.SetTarget(&target);
  ExpectNear(blind.GetSteering(unit), vector3_c(0.0f, 30.0f, 0.0f));

  pursuit_behavior_c pursuit(5.0f, new fixed_behavior_c(vector3_c()));
  pursuit.SetTarget(&target);
  // The look-ahead divides by the speed, so a nearly standing unit takes the fallback as well. The
  // velocity is left at 10: it is the speed field that decides.
  unit.speed = 0.00005f;
  ExpectNear(pursuit.GetSteering(unit), vector3_c(0.0f, 30.0f, 0.0f));
}

// Where the target is (relative to the unit at the origin flying +z at 10)
// and where it heads, and the look-ahead that follows at distance 100.
struct prediction_case_t {
  vector3_c place;
  float heading;
  float factor;
};

class PursuitPrediction : public testing::TestWithParam<prediction_case_t> {};

TEST_P(PursuitPrediction, TheLookAheadFollowsTheTableOfTargetDirectionAndHeading)
{
  game_object_c target;
  target.SetPosition(GetParam().place);
  // Heading 0 faces +z like the unit, pi faces back along -z and pi / 2 faces +x.
  target.SetOrientation(euler_c(GetParam().heading, 0.0f, 0.0f));
  // A limit of 1000 seconds is out of reach, so the bare formula shows: factor * distance / speed,
  // for example 4 * 100 / 10 = 40 seconds.
  pursuit_behavior_c pursuit(1000.0f, new fixed_behavior_c(vector3_c()));
  pursuit.SetTarget(&target);
  EXPECT_NEAR(pursuit.GetPredictionTime(FlyingUnit()), GetParam().factor * 100.0f / 10.0f, tolerance);

  pursuit_behavior_c capped(3.0f, new fixed_behavior_c(vector3_c()));
  capped.SetTarget(&target);
  // The smallest factor, 0.5, already gives 5 seconds, so the limit of 3 applies in each row.
  EXPECT_NEAR(capped.GetPredictionTime(FlyingUnit()), std::fmin(3.0f, GetParam().factor * 10.0f), tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PursuitPrediction,
    testing::Values(prediction_case_t{{0.0f, 0.0f, 100.0f}, 0.0f, 4.0f},       // ahead, same way
                    prediction_case_t{{0.0f, 0.0f, 100.0f}, pi, 0.85f},        // ahead, head-on
                    prediction_case_t{{0.0f, 0.0f, 100.0f}, pi / 2.0f, 1.8f},  // ahead, crossing
                    prediction_case_t{{0.0f, 0.0f, -100.0f}, 0.0f, 0.5f},      // behind, same way
                    prediction_case_t{{0.0f, 0.0f, -100.0f}, pi, 2.0f},        // behind, coming
                    prediction_case_t{{0.0f, 0.0f, -100.0f}, -pi / 2.0f, 2.0f},
                    prediction_case_t{{100.0f, 0.0f, 0.0f}, pi / 2.0f, 0.8f},  // aside, crossing
                    prediction_case_t{{100.0f, 0.0f, 0.0f}, 0.0f, 1.0f},       // aside, same way
                    prediction_case_t{{-100.0f, 0.0f, 0.0f}, pi, 4.0f},        // aside, head-on
                    prediction_case_t{{50.0f, 0.0f, 86.60254f}, 1.0f, 1.8f}));  // 30° off, 57° across

TEST(Pursuit, SeeksThePredictedPlaceAtTheLargerLimit)
{
  game_object_c target;
  target.SetPosition(vector3_c(0.0f, 0.0f, 100.0f));
  target.SetVelocity(vector3_c(5.0f, 0.0f, 0.0f));
  // The inner seek answers zero, so the expected force is the pursuit's own: the direction to the
  // predicted place at the larger limit, minus the current velocity.
  pursuit_behavior_c pursuit(2.0f, new fixed_behavior_c(vector3_c()));
  pursuit.SetTarget(&target);

  // Look-ahead min(2, 40) = 2 s: the target will be at (10, 0, 100).
  const vector3_c desired = vector3_c(10.0f, 0.0f, 100.0f) * (50.0f / std::sqrt(10100.0f));
  // The direction scaled to the thrust limit of 50 is about (4.98, 0, 49.75); less the velocity,
  // the force is about (4.98, 0, 39.75).
  ExpectNear(pursuit.GetSteering(FlyingUnit()), desired - vector3_c(0.0f, 0.0f, 10.0f));

  steered_unit_t slow = FlyingUnit();
  slow.max_thrust_force = 1.0f;  // now the speed limit is the larger
  ExpectNear(pursuit.GetSteering(slow),
             vector3_c(10.0f, 0.0f, 100.0f) * (30.0f / std::sqrt(10100.0f)) - vector3_c(0.0f, 0.0f, 10.0f));
}

TEST(Pursuit, ATargetOnTheUnitItselfGivesAFiniteForce)
{
  // A new object stands at the origin, where the unit is, so the distance is zero and there is no
  // direction to normalise. The desired velocity is then zero, and what remains is the unit's
  // velocity negated.
  game_object_c target;
  pursuit_behavior_c pursuit(2.0f, new fixed_behavior_c(vector3_c()));
  pursuit.SetTarget(&target);
  const vector3_c force = pursuit.GetSteering(FlyingUnit());
  EXPECT_TRUE(std::isfinite(force.x) && std::isfinite(force.y) && std::isfinite(force.z));
  ExpectNear(force, vector3_c(0.0f, 0.0f, -10.0f));
}

} // namespace
