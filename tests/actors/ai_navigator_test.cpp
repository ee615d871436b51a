/*
 * Puts the AI plane's navigator into small scripted situations and compares its orders, forces and
 * texts with values worked out by hand. Orders sit in a list whose back is the current one. Think
 * takes the absolute time, derives the step since the previous call, steers by the current order
 * and moves the plane, so the tests pass growing times. Some tests call one behaviour and read the
 * force it returns; the last two fly whole flights frame by frame through the plane's Update.
 * Where chance plays a part, the global generator is seeded or only the bounds are checked.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ai_plane_fixture.h"
#include "foundation/random.h"
#include "world/game_math.h"

using actors_test::ai_plane_fixture_c;

namespace {

using actors_test::ExpectNear;
using actors_test::tolerance;

// The first seed whose first draw of the global generator is below (or at
// least) the limit.
int SeedWithFirstDraw(bool _below, float _limit)
{
  // The loop has no upper end, so both outcomes must be possible for the limit. With 0.02 and
  // evenly spread draws, about one seed in fifty is accepted when _below is set.
  for (int seed = 1;; ++seed) {
    // A local generator leaves the global one alone during the search. This relies on both giving
    // the same first draw for the same seed.
    random_c probe(seed);
    if ((probe.GetFloat() < _limit) == _below)
      return seed;
  }
}

// Every plane made here gets a newly defined type, so one test can hold several planes with
// different limits.
class navigator_test : public ai_plane_fixture_c {
protected:
  // A plane flying along +z at the speed, well above the ground.
  game_object_plane_ai2_c& Flying(float _speed, const vector3_c& _position = {0, 500, 0},
                                  const std::string& _text = "min_speed 20\nmax_speed 100\n")
  {
    game_object_plane_ai2_c& p = Make(_text, _position);
    p.SetVelocity({0, 0, _speed});
    return p;
  }
  ai_navigator_c& Nav(game_object_plane_ai2_c& _plane) { return *_plane.GetNavigator(); }
};

// The x coordinate doubles as a label: the tests read it back to tell which order is current and
// which was dropped.
navigator_order_t GoToOrder(float _x)
{
  navigator_order_t order;
  order.kind = GO_TO_POINT;
  order.point = vector3_c(_x, 0, 0);
  order.param = 1.0e6f; // reached at once
  return order;
}

TEST_F(navigator_test, OrdersRunInStackOrder)
{
  game_object_plane_ai2_c& p = Flying(50);
  ai_navigator_c& n = Nav(p);
  n.ClearOrders();
  n.AddOrder(GoToOrder(1), ai_navigator_c::add_on_top);  // A
  n.AddOrder(GoToOrder(2), ai_navigator_c::add_on_top);  // B
  n.AddOrder(GoToOrder(3), ai_navigator_c::add_on_top);  // C
  n.AddOrder(GoToOrder(4), ai_navigator_c::add_at_bottom); // D
  std::vector<float> run;
  float time = 0.0f;
  // The label is read before Think, because Think removes the order it finishes. The check of the
  // kind ends the loop: after order 4 a patrol takes its place, so the list is not empty then.
  while (!n.GetOrders().empty() && n.GetOrders().back().kind == GO_TO_POINT) {
    run.push_back(n.GetOrders().back().point.x);
    n.Think(time += 0.05f);
  }
  EXPECT_EQ(run, (std::vector<float>{3, 2, 1, 4}));
  // The last one done, the plane gave itself a patrol.
  ASSERT_EQ(n.GetOrders().size(), 1u);
  EXPECT_EQ(n.GetOrders().back().kind, PATROL);

  n.AddOrder(GoToOrder(5), ai_navigator_c::replace_current);
  ASSERT_EQ(n.GetOrders().size(), 1u);
  EXPECT_EQ(n.GetOrders().back().kind, GO_TO_POINT);
  n.ClearOrders();
  // With nothing to replace, the order is simply added.
  n.AddOrder(GoToOrder(6), ai_navigator_c::replace_current);
  EXPECT_EQ(n.GetOrders().size(), 1u);
  // An unknown mode throws, and order 6 must still be the current one afterwards.
  EXPECT_THROW(n.AddOrder(GoToOrder(7), 3), std::invalid_argument);
  EXPECT_EQ(n.CurrentOrder().point.x, 6.0f);
}

TEST_F(navigator_test, EmptyOrdersYieldANopThatAsksForOrders)
{
  game_object_plane_ai2_c& p = Flying(50);
  ai_navigator_c& n = Nav(p);
  n.ClearOrders();
  // Asking for the current order is allowed on an empty list and gives a NOP. The next Think then
  // makes the plane choose a patrol, and its state follows.
  EXPECT_EQ(n.CurrentOrder().kind, NOP);
  n.Think(0.1f);
  ASSERT_EQ(n.GetOrders().size(), 1u);
  EXPECT_EQ(n.GetOrders().back().kind, PATROL);
  EXPECT_EQ(p.GetState(), ai2_patrol);
}

TEST_F(navigator_test, TinyStepsNeitherSteerNorFinish)
{
  game_object_plane_ai2_c& p = Flying(50);
  ai_navigator_c& n = Nav(p);
  n.ClearOrders();
  n.AddOrder(GoToOrder(1), ai_navigator_c::add_on_top);
  // Finishes order 1, which leaves the plane's own patrol underneath, and sets the time from which
  // the next step is measured.
  n.Think(1.0f);
  n.AddOrder(GoToOrder(2), ai_navigator_c::add_on_top);
  const vector3_c position = p.GetPosition();
  // The step is only 0.00005 s. Order 2 would count as reached in a normal step, but here it has
  // to stay and the plane must not move.
  n.Think(1.00005f);
  // The patrol the plane gave itself, and the order on top, still there.
  EXPECT_EQ(n.GetOrders().size(), 2u);
  ExpectNear(p.GetPosition(), position);
}

TEST_F(navigator_test, SmoothingRateFollowsTheStep)
{
  struct case_t {
    float dt;
    float rate;
  };
  // The rates are nine times the step, held between 0.15 and 0.4: 0.03 gives 0.27, 0.001 is raised
  // to 0.15 and 0.2 is cut to 0.4.
  const case_t cases[] = {{1.0f / 60.0f, 0.15f}, {0.001f, 0.15f}, {0.4f / 9.0f, 0.4f}, {0.2f, 0.4f}, {0.03f, 0.27f}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.dt);
    // Smoothing carries over from one call to the next, and the expected 10 × rate assumes a start
    // from zero, so each case needs a new plane.
    game_object_plane_ai2_c& p = Flying(100);
    Nav(p).ApplySteering({0, 0, 10}, c.dt);
    ExpectNear(Nav(p).GetSmoothedAcceleration(), {0, 0, 10 * c.rate});
  }
}

TEST_F(navigator_test, SpeedStaysBetweenTheLimits)
{
  game_object_plane_ai2_c& p = Flying(21);
  // Smoothed at 0.4 the braking is 12, which over 0.2 s would take off 2.4 and leave 18.6. The
  // lower limit has to hold the speed at 20.
  Nav(p).ApplySteering({0, 0, -30}, 0.2f);
  EXPECT_FLOAT_EQ(p.GetSpeed(), 20.0f);
  ExpectNear(p.GetVelocity(), {0, 0, 20});

  game_object_plane_ai2_c& q = Flying(100);
  // The plane is already at its top speed, so the push adds nothing and it covers 100 × 0.2 = 20.
  Nav(q).ApplySteering({0, 0, 30}, 0.2f);
  EXPECT_NEAR(q.GetSpeed(), 100.0f, tolerance);
  // Moved along the velocity for the step.
  ExpectNear(q.GetPosition(), {0, 500, 20}, 0.01f);
}

TEST_F(navigator_test, SlowPlanesTurnOnlyWithinACone)
{
  game_object_plane_ai2_c& p = Flying(100);
  const vector3_c aside(30, 0, 0);
  ExpectNear(Nav(p).AdjustRawSteering(aside), aside);

  // At 10 % of the top speed the cone's cosine is 1 − 2 × 0.5⁶.
  p.SetVelocity({0, 0, 10});
  // That cosine is 0.96875, about 14 degrees. The request at right angles is turned towards the
  // velocity until it lies on the cone; its length of 30 is kept, as only the direction is
  // limited.
  const vector3_c limited = Nav(p).AdjustRawSteering(aside);
  EXPECT_NEAR(GetNormalized(limited).Dot({0, 0, 1}), 1.0f - 2.0f * std::pow(0.5f, 6.0f), 1e-4f);
  EXPECT_NEAR(limited.Length(), 30.0f, 1e-3f);
  // A zero request has no direction to normalize and must come back as zero.
  ExpectNear(Nav(p).AdjustRawSteering({}), {});
}

TEST_F(navigator_test, GoToKeepsBelowTheCeilingAndAboveTheGround)
{
  // The ceiling is the top of the level's inner area, and the ground is flat at 100.
  level->inner_area_high = vector3_c(5000, 900, 5000);
  level->surface_kind = 1;
  level->surface_height = 100.0f;
  game_object_plane_ai2_c& p = Flying(50);
  ai_navigator_c& n = Nav(p);
  EXPECT_FLOAT_EQ(n.GetMaxAltitude(), 900.0f);
  n.ClearOrders();
  n.GoTo({0, 2000, 0}, ai_navigator_c::add_on_top, false, 10.0f);
  // Points above the ceiling end up 50 below it: 900 − 50.
  EXPECT_FLOAT_EQ(n.GetOrders().back().point.y, 850.0f);
  // With the flag set, a point too near the ground is lifted to 100 + 225 = 325. The same point
  // with the flag clear, two lines on, stays at 120.
  n.GoTo({0, 120, 0}, ai_navigator_c::add_on_top, true, 10.0f);
  EXPECT_FLOAT_EQ(n.GetOrders().back().point.y, 100.0f + 150.0f * 1.5f);
  n.GoTo({0, 120, 0}, ai_navigator_c::add_on_top, false, 10.0f);
  EXPECT_FLOAT_EQ(n.GetOrders().back().point.y, 120.0f);

  // Patrol takes no such flag and lifts its centre all the same, from 0 to 325.
  n.Patrol({0, 0, 0}, ai_navigator_c::add_on_top, 100.0f);
  EXPECT_FLOAT_EQ(n.GetOrders().back().point.y, 325.0f);
  // A point that is high enough already stays as it is, and the result of false says so.
  vector3_c high(0, 600, 0);
  EXPECT_FALSE(RaiseAboveGround(high, 10.0f));
  EXPECT_FLOAT_EQ(high.y, 600.0f);
}

TEST_F(navigator_test, TraceRefusesGoneTargetsAndDrawsAnOffset)
{
  game_object_plane_ai2_c& p = Flying(50);
  ai_navigator_c& n = Nav(p);
  n.ClearOrders();
  n.Trace(nullptr, ai_navigator_c::add_on_top);
  world_test::collider_c* dead = AddMover("robo", {0, 0, 100}, {}, -1);
  // A target at full destruction is refused just like a null one: neither leaves an order behind.
  dead->destruction = 1.0f;
  n.Trace(dead, ai_navigator_c::add_on_top);
  EXPECT_TRUE(n.GetOrders().empty());

  world_test::collider_c* ground = AddMover("robo", {0, 0, 100}, {}, -1);
  world_test::collider_c* air = AddMover("usrp", {0, 500, 100}, {}, -1);
  // The offset is random, so twenty rounds check its bounds instead of exact values.
  for (int i = 0; i < 20; ++i) {
    n.Trace(ground, ai_navigator_c::add_on_top);
    const vector3_c g = n.GetChaseOffset();
    EXPECT_LE(std::fabs(g.x), 5.0f);
    EXPECT_GE(g.y, -100.0f);
    EXPECT_LE(g.y, -20.0f);
    // Height and distance are tied for ground targets: y = −20 gives z = 60, y = −100 gives z =
    // 180. For air targets z is only checked against a range.
    EXPECT_NEAR(g.z, 30.0f - 1.5f * g.y, tolerance);
    n.Trace(air, ai_navigator_c::add_on_top);
    const vector3_c a = n.GetChaseOffset();
    EXPECT_LE(std::fabs(a.x), 5.0f);
    EXPECT_GE(a.y, -25.0f);
    EXPECT_LE(a.y, 5.0f);
    EXPECT_GE(a.z, 30.0f);
    EXPECT_LE(a.z, 90.0f);
  }
  EXPECT_EQ(n.GetOrders().back().kind, TRACE);
  EXPECT_EQ(n.GetOrders().back().param, 0.0f);
}

// A mission that sends its planes at the same targets again and again, and
// planes that are hit between the orders, must not pile up orders: a new
// chase of a target takes the place of the earlier one, and a full stack
// gives up the order that would run last.
TEST_F(navigator_test, OrdersDoNotPileUp)
{
  game_object_plane_ai2_c& p = Flying(50);
  ai_navigator_c& n = Nav(p);
  world_test::collider_c* first = AddMover("usrp", {0, 500, 300}, {}, -1);
  world_test::collider_c* second = AddMover("robo", {0, 0, 300}, {}, -1);
  // The patrol is given first so that it lies at the bottom, below the chases.
  p.Patrol(vector3_c(0, 500, 0), 100.0f);
  // If earlier chases were kept, this would leave 201 orders instead of three.
  for (int k = 0; k < 100; ++k) {
    p.Attack(first);
    p.Attack(second);
  }
  // The patrol underneath resumes once the chases are done.
  const auto kinds = [&n] {
    // Reduces each order to its kind and target, from the bottom up, so the current order comes
    // last.
    std::vector<std::pair<int, const game_object_c*>> out;
    for (const navigator_order_t& order : n.GetOrders())
      out.emplace_back(order.kind, order.target);
    return out;
  };
  using order_list_t = std::vector<std::pair<int, const game_object_c*>>;
  EXPECT_EQ(kinds(), (order_list_t{{PATROL, nullptr}, {TRACE, first}, {TRACE, second}}));
  p.Attack(first);
  EXPECT_EQ(kinds(), (order_list_t{{PATROL, nullptr}, {TRACE, second}, {TRACE, first}}));
  // Replacing the current chase by a chase of the same target.
  n.Trace(first, ai_navigator_c::replace_current);
  EXPECT_EQ(kinds(), (order_list_t{{PATROL, nullptr}, {TRACE, second}, {TRACE, first}}));
  // The chase of the first target is replaced, and the older chase of the second goes as well, so
  // three orders become two.
  n.Trace(second, ai_navigator_c::replace_current);
  EXPECT_EQ(kinds(), (order_list_t{{PATROL, nullptr}, {TRACE, second}}));

  // Break-aways between chases: the stack stays within its bound, and what
  // leaves is the bottom.
  n.ClearOrders();
  for (int k = 1; k <= 200; ++k)
    n.AddOrder(GoToOrder(float(k)), ai_navigator_c::add_on_top);
  ASSERT_EQ(n.GetOrders().size(), ai_navigator_c::most_orders);
  // The newest orders survive. With a bound of 16, for example, the front would be order 185 and
  // the back order 200.
  EXPECT_EQ(n.GetOrders().front().point.x, float(200 - ai_navigator_c::most_orders + 1));
  EXPECT_EQ(n.GetOrders().back().point.x, 200.0f);
  // Adding at the bottom of a full list must neither exceed the bound nor push out the current
  // order.
  n.AddOrder(GoToOrder(0), ai_navigator_c::add_at_bottom);
  EXPECT_EQ(n.GetOrders().size(), ai_navigator_c::most_orders);
  EXPECT_EQ(n.GetOrders().back().point.x, 200.0f);
}

TEST_F(navigator_test, SimpleBehaviours)
{
  game_object_plane_ai2_c& p = Flying(50, {0, 500, 0}, "min_speed 20\nmax_speed 100\nmax_acceleration 30\n");
  ai_navigator_c& n = Nav(p);
  // Seek: the wanted velocity, at most the top speed, less the velocity.
  ExpectNear(n.Seek({0, 500, 60}), {0, 0, 10});
  // The wanted velocity is cut to 100, and less the present 50 that leaves 50. This is above the
  // acceleration limit of 30, which Seek does not apply.
  ExpectNear(n.Seek({0, 500, 1000}), {0, 0, 50});
  // Speed match, limited by the acceleration.
  ExpectNear(n.SpeedMatch(100), {0, 0, 30});
  ExpectNear(n.SpeedMatch(45), {0, 0, -5});
  // Arrival: nothing inside 80 % of the radius, else the sideways seek.
  ExpectNear(n.Arrival({0, 500, 70}, 100), {});
  // A plain seek would give (100, 0, −50); the part along the flight direction is dropped.
  ExpectNear(n.Arrival({200, 500, 0}, 100), {100, 0, 0});
  // Level flight needs no levelling; nose down gets straight up.
  ExpectNear(n.LevelOut(), {});
  // Only the frame is pitched here; the velocity set by Flying is not touched.
  p.GetFrame().SetForward(GetNormalized(vector3_c(0, -1, 1)));
  ExpectNear(n.LevelOut(), {0, 1, 0});
  p.GetFrame().SetForward(GetNormalized(vector3_c(0, 1, 1)));
  ExpectNear(n.LevelOut(), {0, -1, 0});
  p.GetFrame().SetForward({0, 0, 1});

  // Keep altitude: up below the minimum, down above the ceiling.
  ExpectNear(n.KeepAltitude(100, 1000), {});
  ExpectNear(n.KeepAltitude(600, 1000), {0, 30, 0});
  ExpectNear(n.KeepAltitude(100, 400), {0, -30, 0});

  // Wander stays in its bounds.
  for (int i = 0; i < 50; ++i) {
    n.Wander(0.2f);
    EXPECT_LE(std::fabs(n.GetWanderSide()), 1.0f);
    EXPECT_LE(std::fabs(n.GetWanderUp()), 0.05f);
  }
  EXPECT_FLOAT_EQ(n.PredictFuturePosition(2.0f).z, 100.0f);
}

TEST_F(navigator_test, PatrolInsideTheRadiusOnlyWandersAndMatchesSpeed)
{
  game_object_plane_ai2_c& p = Flying(50, {0, 500, 0}, "min_speed 20\nmax_speed 100\nmax_acceleration 30\n");
  ai_navigator_c& n = Nav(p);
  n.ClearOrders();
  // The plane is 10 from the centre of a radius of 500, so nothing pulls it back to the centre.
  n.Patrol({0, 500, 10}, ai_navigator_c::add_on_top, 500.0f);
  // Seeded right before Think, so that its draws can be repeated below.
  SetRandomSeed(5);
  n.Think(0.1f);
  // The same draws give the wander force; speed matching adds 30 ahead.
  SetRandomSeed(5);
  ai_navigator_c probe(&p);
  // The draws must come in the navigator's order, sideways first and then up, or the two values
  // would not match.
  const float side = RandomFloatClamped(0.0f, 1.2f, -1.0f, 1.0f);
  const float up = RandomFloatClamped(0.0f, 1.2f, -0.05f, 0.05f);
  // The speed is 50 short of the maximum, but the acceleration limit cuts that to 30. The step of
  // 0.1 gives 0.9 by the smoothing rule, which is held at 0.4.
  const vector3_c expected = vector3_c(1, 0, 0) * side + vector3_c(0, 1, 0) * up + vector3_c(0, 0, 30);
  // Clipped to the acceleration limit, then smoothed at the rate 0.4.
  ExpectNear(n.GetSmoothedAcceleration(), TruncateLength(expected, 30.0f) * 0.4f, 1e-3f);
  EXPECT_EQ(n.GetBehaviourText(), "");
}

TEST_F(navigator_test, TerrainAheadIsAvoidedButSkippedInTwoPercent)
{
  level->surface_kind = 1;
  level->surface_height = 0.0f;
  // Diving at the ground 100 below at 100 a second: the forward probe
  // reaches it.
  game_object_plane_ai2_c& p = Flying(100, {0, 100, 0}, "min_speed 20\nmax_speed 100\nmax_acceleration 30\n"
                                                          "min_altitude 10\n");
  p.GetFrame().SetForward(GetNormalized(vector3_c(0, -1, 1)));
  ai_navigator_c& n = Nav(p);
  ExpectNear(n.TerrainAvoidance(2.0f), {0, 30, 0});

  // The first draw in Mix decides whether avoidance is skipped. Searching for a seed keeps the
  // test free of one particular random sequence.
  SetRandomSeed(SeedWithFirstDraw(true, 0.02f));
  ExpectNear(n.Mix(), {});
  SetRandomSeed(SeedWithFirstDraw(false, 0.02f));
  ExpectNear(n.Mix(), {0, 30, 0});
  EXPECT_EQ(n.GetBehaviourText(), "avoid terrain");
}

TEST_F(navigator_test, ObstaclesAheadPushSideways)
{
  game_object_plane_ai2_c& p = Flying(100, {0, 500, 0}, "min_speed 20\nmax_speed 100\nmax_acceleration 30\n");
  ai_navigator_c& n = Nav(p);
  world_test::collider_c* block = AddMover("buil", {-0.5f, 500, 100}, {}, 1);
  // The plane is among its own candidates and has to pass over itself.
  std::vector<game_object_c*> candidates{&p, block};
  // The block lies a little to the left: the force pushes right.
  ExpectNear(n.ObstacleAvoidance(2.0f, candidates), {30, 0, 0});
  // Planes are no obstacles, and neither is what lies behind.
  world_test::collider_c* plane = AddMover("aipl", {0, 500, 60}, {}, 1);
  world_test::collider_c* behind = AddMover("buil", {0, 500, -100}, {}, 1);
  ExpectNear(n.ObstacleAvoidance(2.0f, {plane, behind}), {});

  // The debug view puts a marker on every obstacle looked at.
  level->ai_debug_visible = true;
  // The view was off during the earlier calls, so the single marker belongs to this one: the block
  // gets it, the plane itself gets none.
  n.ObstacleAvoidance(2.0f, candidates);
  ASSERT_EQ(n.GetDebugMarkers().size(), 1u);
  ExpectNear(n.GetDebugMarkers()[0]->position, block->GetPosition());
  EXPECT_TRUE(n.GetDebugMarkers()[0]->GetFlags() & object_visible);
  EXPECT_EQ(level->loaded.back(), "data\\debug\\kula.lwo");
}

TEST_F(navigator_test, NeighboursOnCollisionCourse)
{
  struct case_t {
    const char* name;
    const char* other_class;
    vector3_c position;
    vector3_c velocity;
    float expected_side; // along frame.side (+x)
  };
  // The plane flies along +z at 50 from the origin.
  const case_t cases[] = {
      {"head on, slightly left", "aipl", {-1, 500, 100}, {0, 0, -50}, 1},
      {"head on, slightly right", "aipl", {1, 500, 100}, {0, 0, -50}, -1},
      // Crossing courses that meet at (0, 500, 50) after 1 s.
      {"crossing from the right, slower", "aipl", {40, 500, 50}, {-40, 0, 0}, 1},
      {"crossing from the left, slower", "aipl", {-40, 500, 50}, {40, 0, 0}, -1},
      {"crossing faster", "aipl", {80, 500, 50}, {-80, 0, 0}, 0},
      {"player crossing faster", "usrp", {80, 500, 50}, {-80, 0, 0}, 1},
      {"no threat", "aipl", {300, 500, 0}, {0, 0, 50}, 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    game_object_plane_ai2_c& p = Flying(50, {0, 500, 0}, "min_speed 20\nmax_speed 100\nmax_acceleration 30\n");
    world_test::collider_c* other = AddMover(c.other_class, c.position, c.velocity, 1);
    // The candidates are passed by hand, so movers left over from earlier cases play no part.
    const vector3_c force = Nav(p).NeighbourAvoidance(4.0f, {&p, other});
    ExpectNear(force, {30.0f * c.expected_side, 0, 0});
    p.Remove();
  }
}

TEST_F(navigator_test, NeighbourTooCloseIsPushedAway)
{
  game_object_plane_ai2_c& p = Flying(50, {0, 500, 0}, "min_speed 20\nmax_speed 100\nmax_acceleration 2\n");
  // Both fly at the same velocity, so the gap does not close and no later meeting can be the
  // reason. The distance of about 1.4 alone causes the push, which is sideways and as strong as
  // the limit of 2 allows.
  world_test::collider_c* other = AddMover("aipl", {1, 500, 1}, {0, 0, 50}, 1);
  ExpectNear(Nav(p).NeighbourAvoidance(4.0f, {&p, other}), {-2, 0, 0});
}

TEST_F(navigator_test, HeadOnAirTargetTriggersATurnBack)
{
  game_object_plane_ai2_c& p = Flying(100, {0, 500, 0}, "min_speed 20\nmax_speed 100\nturn_back_distance 200\n");
  ai_navigator_c& n = Nav(p);
  // The target is 10 to the right and 200 ahead, and the two close at 180 a second.
  world_test::collider_c* target = AddMover("usrp", {10, 500, 200}, {0, 0, -80}, -1);
  n.ClearOrders();
  n.Trace(target, ai_navigator_c::add_on_top);
  n.Think(0.05f);
  // The reference is read again after the next Think, which must therefore change this order in
  // place.
  navigator_order_t& order = n.CurrentOrder();
  ASSERT_EQ(order.kind, TRACE);
  // For a chase, param holds the phase: 0 while chasing, 1 while turning back.
  EXPECT_EQ(order.param, 1.0f);
  // To the target's side (right), slightly up, turn_back_distance away.
  const vector3_c dir = GetNormalized(vector3_c(2.5f, 0.45f, 0.5f));
  // The point is about (193, 535, 39). It is measured from where the plane stood before the step,
  // in which it moves about 5, far more than the tolerance.
  ExpectNear(order.point, vector3_c(0, 500, 0) + dir * 200.0f, 0.5f);
  EXPECT_NE(n.GetBehaviourText().GetStdString().find("TURNING BACK"), std::string::npos);

  // Within 30 of the turn-back point the chase resumes.
  p.SetPosition(order.point + vector3_c(0, 0, 29));
  // Moves the target far ahead, so that it does not cause another turn back at once.
  target->SetPosition({0, 500, 2000});
  n.Think(0.1f);
  EXPECT_EQ(order.param, 0.0f);
  EXPECT_NE(n.GetBehaviourText().GetStdString().find("CHASING"), std::string::npos);
}

TEST_F(navigator_test, GroundRunsDiveTurnAwayAndComeBack)
{
  level->surface_kind = 1;
  level->surface_height = 0.0f;
  game_object_plane_ai2_c& p = Flying(100, {0, 400, -1000},
                                      "min_speed 20\nmax_speed 100\nmin_altitude 10\nturn_back_distance 600\n");
  ai_navigator_c& n = Nav(p);
  world_test::collider_c* target = AddMover("robo", {0, 0, 0}, {}, -1);
  n.ClearOrders();
  n.Trace(target, ai_navigator_c::add_on_top);
  // From 1000 away the plane simply starts its run at the target.
  n.Think(0.05f);
  navigator_order_t& order = n.CurrentOrder();
  EXPECT_EQ(order.param, 0.0f);
  EXPECT_NE(n.GetBehaviourText().GetStdString().find(" CHASING [ground] "), std::string::npos);

  // Close to the approach point the plane pulls away level-ish.
  p.SetPosition({0, 100, -100});
  n.Think(0.1f);
  EXPECT_EQ(order.param, 1.0f);
  const vector3_c& forward = p.GetFrame().forward;
  // The small fixed height share makes the way out almost level, whatever the pitch of the nose.
  const vector3_c dir = GetNormalized(vector3_c(forward.x, 0.05f, forward.z));
  EXPECT_GT(dir.z, 0.9f);
  EXPECT_NE(n.GetBehaviourText().GetStdString().find(" TURNING BACK [ground] "), std::string::npos);

  // Within 250 of the turn-back point it comes back for another run.
  p.SetPosition(order.point + vector3_c(0, 0, 240));
  // At 240 the plane is inside the 250 used for ground targets, much wider than the 30 for air
  // targets.
  n.Think(0.15f);
  EXPECT_EQ(order.param, 0.0f);
}

TEST_F(navigator_test, DebugTextPerOrder)
{
  game_object_plane_ai2_c& p = Flying(50, {0, 500, 0});
  ai_navigator_c& n = Nav(p);
  world_test::collider_c* target = AddMover("robo", {0, 500, 100}, {}, -1);
  n.ClearOrders();
  string_c text;
  n.GetDebugText(text);
  EXPECT_EQ(text.GetStdString(), "NOP\n");
  n.GoTo({0, 500, 30}, ai_navigator_c::add_on_top, false, 5.0f);
  n.GetDebugText(text);
  // The exact match also shows that the text is replaced: the earlier NOP is gone.
  EXPECT_EQ(text.GetStdString(), "GO_TO_POINT: 0.000, 500.000, 30.000, dist: 30.000\n");
  n.Trace(target, ai_navigator_c::add_on_top);
  n.GetDebugText(text);
  EXPECT_NE(text.GetStdString().find("(robo), [0.000, 500.000, 100.000], shield: "), std::string::npos)
      << text.GetStdString();
  // The guard order now lies above the chase, so the text describes it: the target is 100 away
  // along z.
  n.Guard(target, ai_navigator_c::add_on_top, 80.0f);
  n.GetDebugText(text);
  EXPECT_NE(text.GetStdString().find("radius: 80.000, dist: 100.000"), std::string::npos) << text.GetStdString();
}

} // namespace

namespace {

using flight_test = navigator_test;

// The alias lists the long flights as a suite of their own on the same fixture.
TEST_F(flight_test, PatrolCirclesNearItsCentre)
{
  SetRandomSeed(17);
  game_object_plane_ai2_c& p =
      Flying(60, {0, 1000, 0}, "min_speed 30\nmax_speed 90\nmax_acceleration 30\nmin_altitude 150\n");
  p.Patrol({400, 1000, 0}, 300.0f);
  const vector3_c centre(400, 1000, 0);
  float farthest = 0.0f;
  // One minute at 60 frames a second. The first 20 s are left out of the measurement, as the plane
  // starts 400 from the centre, outside the radius of 300.
  for (int frame = 1; frame <= 60 * 60; ++frame) {
    p.Update(float(frame) / 60.0f);
    if (frame > 60 * 20)
      farthest = std::max(farthest, (p.GetPosition() - centre).Length());
  }
  EXPECT_FALSE(p.IsDestroyed());
  // The bound is loose, four times the radius, because wandering and wide turns carry the plane
  // beyond the circle.
  EXPECT_LT(farthest, 1200.0f);
  EXPECT_GE(p.GetSpeed(), 30.0f - tolerance);
  EXPECT_LE(p.GetSpeed(), 90.0f + tolerance);
}

TEST_F(flight_test, ChaseClosesInOnAnAirTarget)
{
  SetRandomSeed(17);
  game_object_plane_ai2_c& p = Flying(60, {0, 500, 0}, "min_speed 30\nmax_speed 120\nmax_acceleration 40\n");
  world_test::collider_c* target = AddMover("usrp", {300, 520, 900}, {20, 0, 20}, -1);
  p.Attack(target);
  // The chase starts about 949 away, so coming within 150 takes real pursuit.
  const float start = (target->GetPosition() - p.GetPosition()).Length();
  float nearest = start;
  for (int frame = 1; frame <= 60 * 20; ++frame) {
    const float time = float(frame) / 60.0f;
    // Nothing else in this loop moves the target. It goes first, so that the plane steers at its
    // place for this frame.
    target->SetPosition(target->GetPosition() + target->GetVelocity() * (1.0f / 60.0f));
    p.Update(time);
    nearest = std::min(nearest, (target->GetPosition() - p.GetPosition()).Length());
  }
  EXPECT_LT(nearest, 150.0f) << "from " << start;
  // Coming close does not finish a chase; the order stays current.
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().kind, TRACE);
}

} // namespace
