/*
 * Checks the angle, vector and closest-approach helpers and the sphere against small tables of
 * worked values. The tests share no state, and most loop over a local table whose rows pair
 * ordinary input with degenerate input such as zero vectors, opposite directions or equal
 * velocities. Where a result has no natural direction or value, the row fixes the fallback that
 * callers get.
 */
#include "world/game_math.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "foundation/random.h"
#include "scene/bounding_box.h"
#include "world/sphere.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

void ExpectNear(const vector3_c& _actual, const vector3_c& _expected, float _tolerance = 1e-5f)
{
  EXPECT_NEAR(_actual.x, _expected.x, _tolerance);
  EXPECT_NEAR(_actual.y, _expected.y, _tolerance);
  EXPECT_NEAR(_actual.z, _expected.z, _tolerance);
}

TEST(GameMath, AngleDistanceIsTheShorterWayRound)
{
  struct case_t {
    float a, b, distance;
  };
  // The pair 0.1 and 6.2 lies 6.1 apart one way and 2π - 6.1, about 0.18, the other. Whole turns
  // drop out: 7π + 0.25 against π leaves 0.25, and -3π against 0 leaves half a turn.
  for (const case_t& c : {case_t{0.1f, 6.2f, 2 * pi - 6.1f}, case_t{6.2f, 0.1f, 2 * pi - 6.1f},
                          case_t{0, pi, pi}, case_t{1, 2, 1}, case_t{-0.5f, 0.5f, 1},
                          case_t{-10, -10 + 2 * pi, 0}, case_t{7 * pi + 0.25f, pi, 0.25f},
                          case_t{-3 * pi, 0, pi}})
    EXPECT_NEAR(AngleDistance(c.a, c.b), c.distance, 1e-4f) << c.a << " " << c.b;
}

TEST(GameMath, AngleDistanceOfHugeAnglesEnds)
{
  // Adding 2π to -1e30 changes nothing in single precision; these must still
  // come back, with a number in 0..π when the angles are finite.
  for (float a : {-1e30f, 1e30f, -FLT_MAX}) {
    // At this size neighbouring floats are far more than a turn apart, so the exact angle means
    // nothing and only the range is checked.
    const float distance = AngleDistance(a, 0);
    EXPECT_GE(distance, 0);
    EXPECT_LE(distance, pi);
  }
  // An infinite angle has no place on the circle; NaN is the expected answer, and the call must
  // return rather than loop.
  EXPECT_TRUE(std::isnan(AngleDistance(-INFINITY, 0)));
}

TEST(GameMath, RotationBetweenDirections)
{
  struct case_t {
    vector3_c from, to;
    vector3_c axis;
    float angle;
  };
  const float h = std::sqrt(0.5f);
  // The axis is the cross product of the two directions, so its length is the sine of the angle: h
  // for 135 degrees. For equal or opposite directions that product vanishes and a fallback axis is
  // needed, which the first three rows fix.
  for (const case_t& c : {
           case_t{{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0},
           case_t{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, pi},
           case_t{{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, pi}, // (0, z, −y) of from
           case_t{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, pi / 2},
           case_t{{1, 0, 0}, {-h, h, 0}, {0, 0, h}, 3 * pi / 4}, // axis not normalised
           case_t{{0, 0, 1}, {h, 0, h}, {0, h, 0}, pi / 4},
       }) {
    vector3_c axis;
    // No valid angle is negative, so an output left unwritten fails the check.
    float angle = -1;
    RotationBetween(c.from, c.to, axis, angle);
    ExpectNear(axis, c.axis);
    EXPECT_NEAR(angle, c.angle, 1e-4f);
  }
}

TEST(GameMath, LimitMaxDeviationKeepsTheSourceWithinTheCone)
{
  const vector3_c basis(0, 0, 1);
  const float cos45 = std::sqrt(0.5f);
  struct case_t {
    vector3_c source, result;
  };
  // The limit is given as a cosine, here 45 degrees around +z, and the length is kept: (0, 3, 0)
  // becomes 3 * (0, 0.707, 0.707). A source straight against the basis has no sideways part to
  // turn through, so it collapses to zero.
  for (const case_t& c : {
           case_t{{0, 0.5f, 2}, {0, 0.5f, 2}},                // inside: unchanged
           case_t{{0, 3, 0}, {0, 3 * cos45, 3 * cos45}},      // at a right angle: onto the cone
           case_t{{-4, 0, -4}, {-4, 0, 4}},                   // behind: turned, same length
           case_t{{0, 0, -2}, {0, 0, 0}},                     // straight against: no plane
           case_t{{0, 0, 0}, {0, 0, 0}},
       }) {
    ExpectNear(LimitMaxDeviation(c.source, cos45, basis), c.result, 1e-4f);
    ExpectNear(LimitDeviationAngle(true, c.source, cos45, basis), c.result, 1e-4f);
  }
  // Outside the cone is the mirror: what lies outside already stays.
  ExpectNear(LimitDeviationAngle(false, {0, 3, 0}, cos45, basis), {0, 3, 0});
  // (0, 1, 4) lies about 14 degrees off the basis, inside the cone, so it is pushed out to 45
  // degrees at its length √17, giving about (0, 2.92, 2.92).
  ExpectNear(LimitDeviationAngle(false, {0, 1, 4}, cos45, basis),
             vector3_c(0, cos45, cos45) * std::sqrt(17.0f), 1e-4f);
}

TEST(GameMath, ComponentsAlongAndAcrossABasis)
{
  const vector3_c v(3, 4, 5);
  const vector3_c basis(0, 1, 0);
  // The basis has unit length, and the two parts add up to v again: (0, 4, 0) + (3, 0, 5).
  ExpectNear(ParallelComponent(v, basis), {0, 4, 0});
  ExpectNear(PerpendicularComponent(v, basis), {3, 0, 5});
}

TEST(GameMath, LengthsTruncatedSetAndNormalised)
{
  struct case_t {
    vector3_c v;
    float max;
    vector3_c result;
  };
  // The vector has length 5, so a maximum of 5 changes nothing and 2.5 halves it. The zero vector
  // with a maximum of 0 must not turn into 0 / 0.
  for (const case_t& c : {case_t{{3, 4, 0}, 10, {3, 4, 0}}, case_t{{3, 4, 0}, 5, {3, 4, 0}},
                          case_t{{3, 4, 0}, 2.5f, {1.5f, 2, 0}}, case_t{{0, 0, 0}, 0, {0, 0, 0}}}) {
    const vector3_c result = TruncateLength(c.v, c.max);
    ExpectNear(result, c.result);
    EXPECT_LE(result.Length(), c.v.Length() * (1 + 1e-6f));
  }

  vector3_c v(0, 0, -2);
  ExpectNear(v.SetLength(5), {0, 0, -5});
  vector3_c zero;
  // A zero vector has no direction to stretch, so it stays zero whatever length is asked for.
  EXPECT_EQ(zero.SetLength(5), vector3_c(0, 0, 0));
  ExpectNear(GetNormalized({0, 3, 4}), {0, 0.6f, 0.8f});
  EXPECT_EQ(GetNormalized({0, 0, 0}), vector3_c(0, 0, 0));

  vector3_c near_unit(0, 1.0004f, 0);
  // Exact equality shows that a vector this close to unit length is left untouched, not rescaled.
  EXPECT_EQ(near_unit.Renormalize(0.001f), vector3_c(0, 1.0004f, 0));
  vector3_c long_one(0, 2, 0);
  ExpectNear(long_one.Renormalize(0.001f), {0, 1, 0});
}

TEST(GameMath, FindPerpendicularIsPerpendicularAndNotZero)
{
  struct case_t {
    vector3_c v, result;
  };
  // The component of smallest size is dropped and the other two are swapped with one sign changed:
  // (1, 2, 3) gives (0, 3, -2), whose dot product is 6 - 6 = 0. The result isn't normalised.
  for (const case_t& c : {case_t{{1, 2, 3}, {0, 3, -2}},    // shortest along x
                          case_t{{-5, 0, 0}, {0, 0, -5}},   // shortest along y, not x
                          case_t{{0, 0, -1}, {0, -1, 0}},
                          case_t{{2, -7, 1}, {-7, -2, 0}},  // shortest along z
                          case_t{{0, 0, 0}, {0, 0, 0}}}) {
    const vector3_c result = FindPerpendicular(c.v);
    ExpectNear(result, c.result);
    EXPECT_NEAR(result.Dot(c.v), 0, 1e-5f);
  }
}

TEST(GameMath, ClosestApproachOfTwoMovers)
{
  struct case_t {
    vector3_c pos_a, pos_b, vel_a, vel_b;
    float time, distance;
  };
  // In the first row the gap is (10, 3, 0) and closes at 5 along x, so time is 50 / 25 = 2 and 3
  // remains sideways. Equal velocities would divide by zero, hence the fixed time 0.
  for (const case_t& c : {
           // b comes along x toward a, passing 3 to the side at t = 2.
           case_t{{0, 0, 0}, {10, 3, 0}, {0, 0, 0}, {-5, 0, 0}, 2, 3},
           // Moving apart: the closest moment lies in the past.
           case_t{{0, 0, 0}, {4, 0, 0}, {0, 0, 0}, {2, 0, 0}, -2, 0},
           // Same velocity: 0, at the present distance.
           case_t{{0, 0, 0}, {0, 0, 6}, {1, 2, 3}, {1, 2, 3}, 0, 6},
       }) {
    const float time = TimeOfClosestApproach(c.pos_a, c.pos_b, c.vel_a, c.vel_b);
    EXPECT_NEAR(time, c.time, 1e-5f);
    vector3_c a, b;
    EXPECT_NEAR(DistanceAtTime(c.pos_a, c.pos_b, c.vel_a, c.vel_b, time, a, b), c.distance, 1e-5f);
    ExpectNear(a, c.pos_a + c.vel_a * time);
    ExpectNear(b, c.pos_b + c.vel_b * time);
  }
}

TEST(GameMath, RandomValuesStayInTheirRanges)
{
  for (int i = 0; i < 200; ++i) {
    // Spread 10 around 5 reaches from -5 to 15, so the clamp to 0..8 is really used; the next call
    // stays within its limits and shows the spread itself.
    const float value = RandomFloatClamped(5, 10, 0, 8);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 8);
    const float narrow = RandomFloatClamped(5, 1, -100, 100);
    EXPECT_GE(narrow, 4);
    EXPECT_LT(narrow, 6);

    vector3_c unit(9, 9, 9);
    unit.SetRandomUnit();
    EXPECT_NEAR(unit.Length(), 1, 1e-5f);
  }
}

TEST(Sphere, ContainsPointsOnTheSurfaceAndNothingWhenEmpty)
{
  const sphere_c ball({1, 2, 3}, 2);
  struct case_t {
    vector3_c point;
    bool inside;
  };
  // A point exactly on the surface counts as inside. The last point is within 2 on each axis but
  // √4.5, about 2.12, from the centre.
  for (const case_t& c : {case_t{{1, 2, 3}, true}, case_t{{3, 2, 3}, true}, case_t{{1, 2, 1}, true},
                          case_t{{3.01f, 2, 3}, false}, case_t{{2.5f, 3.5f, 3}, false}})
    EXPECT_EQ(ball.Contains(c.point), c.inside) << c.point.x << " " << c.point.y;

  // Squaring the radius would turn -1 into 1 and let the centre in, so a negative radius must be
  // refused; radius 0 still holds its one point.
  EXPECT_FALSE(sphere_c({0, 0, 0}, -1).Contains({0, 0, 0}));
  EXPECT_FALSE(sphere_c().Contains({0, 0, 0}));
  EXPECT_TRUE(sphere_c({0, 0, 0}, 0).Contains({0, 0, 0}));
}

TEST(Sphere, BoxRadiusIsHalfTheDiagonal)
{
  // The diagonal is (2, 4, 4), of length 6.
  EXPECT_FLOAT_EQ(bounding_box_c({-1, -2, -2}, {1, 2, 2}).GetRadius(), 3);
}

} // namespace
