/*
 * Drives a computer-flown plane through its public calls and checks how it thinks: which orders it
 * holds, whom it counts as an enemy, when it shoots and what is left of it once destroyed. Each
 * test builds planes with the fixture's Make from a few lines of type text, feeds them events,
 * hits or updates, then reads back the state, the order list, the threats and the contacts. The
 * level is a shared recorder of scheduled events, explosions and parent links, so some tests clear
 * part of it before the step they measure. Firing comes before shooting checks, because it places
 * the weapon slots.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ai_plane_fixture.h"
#include "actors/weapons/laser_gun.h"
#include "foundation/random.h"
#include "world/collision_context.h"
#include "world/game_math.h"

using actors_test::ai_plane_fixture_c;

namespace {

using actors_test::ExpectNear;
using actors_test::tolerance;

// Records the events an object is sent.
class listener_c : public world_test::collider_c {
public:
  listener_c() : collider_c(MakeClassId("usrp"), 77, 1.0f) {}
  using game_object_c::OnEvent;
  // Stores a copy, so a test can read the event after the sender's own one is gone.
  void OnEvent(const game_event_t* _event) override { events.push_back(*_event); }
  std::vector<game_event_t> events;
};

using plane_ai_test = ai_plane_fixture_c;

TEST_F(plane_ai_test, MadeFromItsTypeFileWithTheKeys)
{
  game_object_plane_ai2_c& p = Make("min_speed 20\nmax_speed 80\nmax_acceleration 12\nscanning_radius 900\n"
                                    "min_altitude 60\nmaneuverability 0.3 4\nturn_back_distance 333\n",
                                    {0, 500, 0}, euler_c(1.5707964f, 0, 0));
  EXPECT_EQ(p.GetClassId(), MakeClassId("aipl"));
  EXPECT_EQ(p.GetTeam(), 1);
  EXPECT_FLOAT_EQ(p.GetMaxSpeed(), 80.0f);
  EXPECT_FLOAT_EQ(p.GetMaxAcceleration(), 12.0f);
  EXPECT_FLOAT_EQ(p.GetScanningRadius(), 900.0f);
  ASSERT_NE(p.GetNavigator(), nullptr);
  EXPECT_FLOAT_EQ(p.GetNavigator()->GetMinAltitude(), 60.0f);
  // The two numbers of the maneuverability line arrive in this order: 0.3 as the fraction, 4 as
  // the exponent.
  EXPECT_FLOAT_EQ(p.GetNavigator()->GetSlowSpeedFraction(), 0.3f);
  EXPECT_FLOAT_EQ(p.GetNavigator()->GetSlowTurnExponent(), 4.0f);
  EXPECT_FLOAT_EQ(p.GetNavigator()->GetTurnBackDistance(), 333.0f);
  EXPECT_EQ(p.GetState(), ai2_start);
  // A quarter of the top speed in the direction it faces (heading 90°: +x).
  ExpectNear(p.GetVelocity(), {20, 0, 0});
  // The history of directions is full from the start, at the eight entries UpdateOrientation later
  // keeps it to.
  EXPECT_EQ(p.GetRecentForwards().size(), 8u);

  // The first scan comes between 0 and 1 s later.
  ASSERT_EQ(level->scheduled.size(), 1u);
  EXPECT_EQ(level->scheduled[0].object, &p);
  EXPECT_GE(level->scheduled[0].delay, 0.0f);
  EXPECT_LE(level->scheduled[0].delay, 1.0f);
  // Zero matters: a time event with another value does not make the plane scan, as the next test
  // shows.
  EXPECT_EQ(level->scheduled[0].value, 0.0f);
}

TEST_F(plane_ai_test, ScansOnTimeEventsOnlyWithValueZero)
{
  game_object_plane_ai2_c& p = Make();
  world_test::collider_c* enemy = AddMover("robo", {0, 500, 300}, {}, -1);
  // Making the plane already scheduled a scan. Clearing it leaves just what OnEvent adds.
  level->scheduled.clear();

  game_event_t other;
  other.code = TIME;
  // A time event with value 1 must neither scan nor schedule a follow-up.
  other.value = 1.0f;
  p.OnEvent(&other);
  EXPECT_TRUE(level->scheduled.empty());
  EXPECT_EQ(p.GetContact(enemy), -1);

  // The value stays at its default here, and the scans below depend on that default being zero.
  game_event_t time;
  time.code = TIME;
  // The delay may fall anywhere from 0 to 0.1 s, so one sample would show little. Every scan also
  // schedules exactly one successor: 20 events in, 20 entries out.
  for (int i = 0; i < 20; ++i)
    p.OnEvent(&time);
  ASSERT_EQ(level->scheduled.size(), 20u);
  for (const auto& scheduled : level->scheduled) {
    EXPECT_GE(scheduled.delay, 0.0f);
    EXPECT_LE(scheduled.delay, 0.1f);
  }
  EXPECT_EQ(p.GetContact(enemy), game_object_plane_ai2_c::contact_engaged);
  EXPECT_EQ(p.GetBestEnemy(), enemy);
}

TEST_F(plane_ai_test, ReissuedOrdersFollowTheState)
{
  game_object_plane_ai2_c& p = Make();
  world_test::collider_c* friendly = AddMover("buil", {100, 0, 100}, {}, 1);

  // Without a mission order the plane patrols around the origin.
  game_event_t need;
  need.code = NEED_SOME_ORDERS;
  p.OnEvent(&need);
  EXPECT_EQ(p.GetState(), ai2_patrol);
  ASSERT_EQ(p.GetNavigator()->GetOrders().size(), 1u);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().kind, PATROL);
  // The parameter of a patrol is its radius: 120 when the plane picks the patrol itself, 400 below
  // where Patrol is given it.
  EXPECT_FLOAT_EQ(p.GetNavigator()->GetOrders().back().param, 120.0f);

  p.Patrol({10, 20, 30}, 400.0f);
  // An attack is no mission of its own. Reissuing from this state falls back to the last patrol
  // given, with its centre and radius, and not to the default one around the origin.
  p.SetState(ai2_attack);
  p.ReissueOrder();
  EXPECT_EQ(p.GetState(), ai2_patrol);
  ExpectNear(p.GetNavigator()->GetOrders().back().point, {10, 20, 30});
  EXPECT_FLOAT_EQ(p.GetNavigator()->GetOrders().back().param, 400.0f);

  p.Guard(friendly, 300.0f);
  p.ReissueOrder();
  EXPECT_EQ(p.GetState(), ai2_guard);
  // A single order shows that the guard replaced the patrol instead of being stacked on it.
  ASSERT_EQ(p.GetNavigator()->GetOrders().size(), 1u);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().kind, GUARD);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().target, friendly);

  // Full destruction counts as fallen. A plane whose guarded object is gone goes back to
  // patrolling instead of keeping an order with a dead target.
  friendly->destruction = 1.0f;
  p.ReissueOrder();
  EXPECT_EQ(p.GetState(), ai2_patrol);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().kind, PATROL);

  // The cast makes a value that stands for no mission, to reach the branch that refuses unknown
  // states.
  p.SetState(static_cast<ai2_state_e>(7));
  // Caught by hand because the message is checked as well as the type. FAIL covers the case where
  // nothing is thrown.
  try {
    p.ReissueOrder();
    FAIL() << "an invalid state was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Invalid AI plane state!");
  }
}

TEST_F(plane_ai_test, AttackStacksATraceOnTheOrders)
{
  game_object_plane_ai2_c& p = Make();
  world_test::collider_c* target = AddMover("robo", {0, 0, 800}, {}, -1);
  p.Patrol({0, 0, 0}, 100.0f);
  p.Attack(target);
  EXPECT_EQ(p.GetState(), ai2_attack);
  // The attack keeps the patrol at the front and puts its trace at the back, where the other tests
  // look for the newest order. A reissued guard, in contrast, leaves one order.
  ASSERT_EQ(p.GetNavigator()->GetOrders().size(), 2u);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().kind, TRACE);
  EXPECT_EQ(p.GetNavigator()->GetOrders().front().kind, PATROL);
}

// One row of the table below: who shoots whom, and what a hit of 40 must lead to. The flags are
// independent, because a shooter can be friend and enemy at once.
struct hit_case_t {
  const char* name;
  int own_team;
  int source_team; // 99: no source
  // Energy lost out of 1000, with the shield at zero.
  float expected_loss;
  bool expect_threat;
  bool expect_stop_shooting;
  bool expect_break_away;
};

TEST_F(plane_ai_test, HitsByFriendsEnemiesAndNothing)
{
  // A shooter of the same team does a tenth of the damage, 40 * 0.1 = 4, and others do all 40. A
  // hit without a source costs the full amount but gives the plane nobody to remember, answer or
  // flee.
  const hit_case_t cases[] = {
      {"friend", 1, 1, 4.0f, false, true, false},
      {"enemy", 1, -1, 40.0f, true, false, true},
      {"no source", 1, 99, 40.0f, false, false, false},
      // Team 0 against team 0 is both: friendly fire that is also a threat.
      {"team zero", 0, 0, 4.0f, true, true, true},
  };
  for (const hit_case_t& c : cases) {
    SCOPED_TRACE(c.name);
    game_object_plane_ai2_c& p = Make("", {0, 500, 0});
    p.SetTeam(c.own_team);
    // Without a shield the whole loss shows up in the energy, and 1000 is enough to survive a hit
    // of 40, so the plane is still able to react.
    p.start_shield = p.shield = 0.0f;
    p.start_energy = p.energy = 1000.0f;
    p.Patrol({0, 500, 0}, 100.0f);
    listener_c shooter;
    shooter.SetTeam(c.source_team);
    // In the row without a source the listener exists but is not passed on, so it has to stay
    // without events.
    game_object_c* source = c.source_team == 99 ? nullptr : &shooter;

    p.Hit({0, 500, 0}, 40.0f, source);
    EXPECT_NEAR(1000.0f - p.energy, c.expected_loss, tolerance);
    EXPECT_EQ(!p.GetThreats().empty(), c.expect_threat);
    EXPECT_EQ(!shooter.events.empty(), c.expect_stop_shooting);
    if (!shooter.events.empty()) {
      EXPECT_EQ(shooter.events[0].code, STOP_SHOOTING);
      // The plane that was hit signs the request, which tells the shooter whom to spare.
      EXPECT_EQ(shooter.events[0].sender, &p);
    }
    // Searches the whole list, since the point to fly to need not be the newest order: an enemy's
    // hit also brings an attack with a trace of its own.
    bool broke_away = false;
    for (const navigator_order_t& order : p.GetNavigator()->GetOrders())
      broke_away |= order.kind == GO_TO_POINT;
    EXPECT_EQ(broke_away, c.expect_break_away);
    // An enemy that hurt the plane is attacked at once.
    EXPECT_EQ(p.GetState() == ai2_attack, c.expect_break_away);
    // The plane may still hold the listener as attacker and target, and the listener dies at the
    // end of this pass. The plane therefore has to leave first.
    p.Remove();
  }
}

TEST_F(plane_ai_test, BreakAwayReplacesAnEarlierBreakAway)
{
  game_object_plane_ai2_c& p = Make("", {0, 500, 0});
  p.start_energy = p.energy = 1000.0f;
  // A plane that is already attacking adds no trace for the shooter, which leaves the break-away
  // point as the single order to look at.
  p.SetState(ai2_attack);
  listener_c shooter;
  shooter.SetTeam(-1);
  p.Hit({}, 1.0f, &shooter);
  ASSERT_EQ(p.GetNavigator()->GetOrders().size(), 1u);
  const navigator_order_t first = p.GetNavigator()->GetOrders().back();
  EXPECT_EQ(first.kind, GO_TO_POINT);
  EXPECT_FLOAT_EQ(first.param, 50.0f);
  // Ahead of the plane (+z), 90 forward, up to 250 aside and −20 … 200 up.
  EXPECT_NEAR(first.point.z, 90.0f, tolerance);
  EXPECT_LE(std::fabs(first.point.x), 250.0f);
  // The lowest height allowed is 500 - 20 = 480, less the rounding margin.
  EXPECT_GE(first.point.y, 480.0f - tolerance);
  p.Hit({}, 1.0f, &shooter);
  // Stacking the second point on the first would give two orders here.
  ASSERT_EQ(p.GetNavigator()->GetOrders().size(), 1u);
}

TEST_F(plane_ai_test, DestroyedPlaneExplodesOnceStopsAndIgnoresHits)
{
  // The type names no destroyed model, and that is what makes the plane leave after the explosion.
  // The weapon is there to show later that it stays silent.
  game_object_plane_ai2_c& p = Make("explosion_anim fx\\boom.k7s\nweapon_slot 0 gun\nadd_weapon lsrg lone\n");
  level->AddModel("fx\\boom.k7s", new null_object_c("boom"));
  world_test::collider_c* enemy = AddMover("robo", {0, 500, 100}, {}, -1);
  p.Attack(enemy);

  listener_c shooter;
  shooter.SetTeam(-1);
  // One more than shield and energy can absorb together, so the hit is fatal whatever the type's
  // defaults are.
  p.Hit({}, p.shield + p.energy + 1.0f, &shooter);
  ASSERT_TRUE(p.IsDestroyed());
  // The fatal hit leaves no threat behind, although the shooter is an enemy and a survivor would
  // have remembered it.
  EXPECT_TRUE(p.GetThreats().empty());
  EXPECT_EQ(p.engine_running, 0.0f);
  EXPECT_EQ(level->effect_positions.size(), 1u);
  // Without a destroyed model the plane leaves.
  EXPECT_TRUE(p.IsRemoved());

  p.Hit({}, 10.0f, &shooter);
  // The count is still one: a further hit on a destroyed plane sets off no second explosion.
  EXPECT_EQ(level->effect_positions.size(), 1u);
  EXPECT_TRUE(p.GetThreats().empty());

  // No more thinking, scanning or firing.
  const vector3_c position = p.GetPosition();
  level->scheduled.clear();
  game_event_t time;
  time.code = TIME;
  p.OnEvent(&time);
  EXPECT_TRUE(level->scheduled.empty());
  // Update takes the level's time and not a step. The second call, 0.1 later, gives a frame of
  // known length in which a living plane would have moved.
  p.Update(0.1f);
  p.Update(0.2f);
  ExpectNear(p.GetPosition(), position);
  // The enemy is 100 ahead and was the target of the attack, so a plane that still fired would
  // have left the ready state.
  EXPECT_EQ(p.GetWeapons()[0]->GetState(), weapon_ready);
}

// Into the ground as by a fatal hit: one explosion, and the plane without a
// wreck leaves; a second crash or a hit changes nothing.
TEST_F(plane_ai_test, CrashIntoTheGroundExplodesOnceAndLeaves)
{
  game_object_plane_ai2_c& p = Make("explosion_anim fx\\boom.k7s\n");
  level->AddModel("fx\\boom.k7s", new null_object_c("boom"));
  p.Crash(1.0f);
  ASSERT_TRUE(p.IsDestroyed());
  EXPECT_EQ(p.engine_running, 0.0f);
  EXPECT_EQ(level->effect_positions.size(), 1u);
  EXPECT_TRUE(p.IsRemoved());
  p.Crash(2.0f);
  p.Hit({}, 10.0f, nullptr);
  EXPECT_EQ(level->effect_positions.size(), 1u);
}

TEST_F(plane_ai_test, DestroyedPlaneWithAWreckStaysWithItsBody)
{
  // The wreck's collision model has to be known to the level before Make reads the type file that
  // names it.
  level->AddModel("models\\aiwreck_col.k7s", world_test::CubeObject(1.0f).release());
  game_object_plane_ai2_c& p = Make("collision_model models\\aiplane_col.k7s\ndestroyed_model models\\aiwreck.k7s\n"
                                    "destr_coll_model models\\aiwreck_col.k7s\n");
  p.Hit({}, p.shield + p.energy + 1.0f, nullptr);
  EXPECT_TRUE(p.IsDestroyed());
  // With a destroyed model the plane stays in the world as a wreck, where the tests above saw it
  // removed.
  EXPECT_FALSE(p.IsRemoved());
  // Index 0 is the intact plane and 1 the wreck. Models and collision bodies share this numbering,
  // so both have to switch together.
  EXPECT_EQ(p.GetModelIndex(), 1);
  EXPECT_EQ(p.GetCollisionBody(), p.GetCollisionBodyOf(1));
  EXPECT_TRUE(level->collisions->GetContext()->HasBody(p.GetCollisionBodyOf(1)));
}

// The model's own children (the aggregate's direct objects), or the model
// itself.
bool IsNodeOf(null_object_c* _model, const null_object_c* _node)
{
  if (_node == _model)
    return true;
  // A model need not be a group. The cast then gives null, and the model itself is the single
  // match.
  const auto* group = dynamic_cast<const aggregate_c*>(_model);
  if (group == nullptr)
    return false;
  const std::vector<null_object_c*>& objects = group->GetObjects();
  return std::find(objects.begin(), objects.end(), _node) != objects.end();
}

TEST_F(plane_ai_test, WreckFliesOnWithoutTheNodesOfTheReleasedModel)
{
  // A propeller plane whose wreck keeps the gun and the still propeller but
  // lost the spinning one and the control surfaces.
  auto* model = new aggregate_c("propplane", nullptr);
  model->AddObject(world_test::CubeObject(2.0f).release());
  // These are the names the type text below refers to. A name missing from this list would leave
  // its equipment disabled from the start.
  for (const char* name : {"gun", "prop", "prop_spin", "ail_l", "ail_r", "tail", "fin"})
    model->AddObject(new null_object_c(name));
  level->AddModel("models\\propplane.k7s", model);
  auto* wreck = new aggregate_c("propwreck", nullptr);
  wreck->AddObject(world_test::CubeObject(1.0f).release());
  // The capitals do two jobs: the slot named gun must match without regard to case, and the name
  // tells the wreck's node from the one of the released model.
  wreck->AddObject(new null_object_c("GUN"));
  wreck->AddObject(new null_object_c("prop"));
  level->AddModel("models\\propwreck.k7s", wreck);
  level->AddModel("models\\propshadow.k7s", world_test::CubeObject(1.0f).release());

  game_object_plane_ai2_c& p =
      Make("destroyed_model models\\propwreck.k7s\nshadow_model models\\propshadow.k7s\n"
           "set_airscrew prop prop_spin 2 10\nailerons_left ail_l \"0 0 -1\" \"0 0 1\"\n"
           "ailerons_right ail_r \"0 0 1\" \"0 0 -1\"\nailerons_tail tail \"0 -1 0\" \"0 1 0\"\n"
           "ailerons_fin fin \"-1 0 0\" \"1 0 0\"\nweapon_slot 0 gun\nadd_weapon lsrg lone\n",
           {0, 500, 0}, {}, "models\\propplane.k7s");
  // Both must work before the hit, or finding them disabled afterwards would prove nothing.
  ASSERT_TRUE(p.IsAirscrewEnabled());
  ASSERT_TRUE(p.AreAileronsEnabled());

  p.Hit({}, p.shield + p.energy + 1.0f, nullptr);
  ASSERT_EQ(p.GetModelIndex(), 1);
  null_object_c* shown = p.GetModel();
  // Every node the equipment keeps is one of the wreck's, or none.
  for (int i = 0; i < 2; ++i) {
    // Null is allowed, a node of the old model is not: that model has been released, and the next
    // frame would write into freed memory.
    if (p.GetAirscrewNode(i) != nullptr) {
      EXPECT_TRUE(IsNodeOf(shown, p.GetAirscrewNode(i))) << "airscrew " << i;
    }
  }
  // The wreck has the still propeller but not the spinning one, and half a pair is not enough to
  // run the airscrew.
  EXPECT_FALSE(p.IsAirscrewEnabled());
  for (int i = 0; i < game_object_plane_c::aileron_count; ++i)
    EXPECT_EQ(p.GetAileron(i).node, nullptr) << "aileron " << i;
  EXPECT_FALSE(p.AreAileronsEnabled());
  ASSERT_EQ(p.GetWeaponSlots().size(), 1u);
  EXPECT_EQ(p.GetWeaponSlots()[0].node->name, "GUN");
  EXPECT_TRUE(IsNodeOf(shown, p.GetWeaponSlots()[0].node));
  // The weapon hands out its slot by itself, so its node must have moved to the wreck along with
  // the plane's own list.
  EXPECT_EQ(p.GetWeapons()[0]->GetCurrentSlot().node, p.GetWeaponSlots()[0].node);
  EXPECT_EQ(level->parents[p.GetShadowModel()], shown);

  // A few seconds of the wreck's frames.
  for (float t = 0.1f; t < 3.0f; t += 0.1f) {
    // The level's clock and the time given to Update move together, as in a running game. A node
    // pointer left over from the old model would be used in these frames.
    level->level_time = t;
    p.Update(t);
  }
  EXPECT_EQ(p.GetModel(), shown);
}

TEST_F(plane_ai_test, ThreatsOutsideTheScanAreAttackedAndFallenOnesForgotten)
{
  game_object_plane_ai2_c& p = Make("", {0, 500, 0});
  p.start_energy = p.energy = 1000.0f;
  p.Patrol({0, 500, 0}, 100.0f);
  // Far behind the plane, outside its scanning box.
  world_test::collider_c* weak = AddMover("robo", {0, 500, -4000}, {}, -1);
  world_test::collider_c* strong = AddMover("robo", {100, 500, -4000}, {}, -1);
  p.AddThreat(weak, 5.0f);
  p.AddThreat(strong, 8.0f);
  p.AddThreat(weak, 2.0f);
  // Damage adds up per attacker, so the second hit by the weak one makes no third entry: 5 + 2 =
  // 7.
  ASSERT_EQ(p.GetThreats().size(), 2u);
  EXPECT_FLOAT_EQ(p.GetThreats()[0].damage, 7.0f);

  // At 8 against 7 the strong one leads. With it fallen, the entry must go and the weak one
  // becomes the target.
  strong->destruction = 1.0f;
  // Holds the plane still, while Update goes on weighing its threats.
  p.SetSteeringDisabled(true);
  p.Update(0.05f);
  ASSERT_EQ(p.GetThreats().size(), 1u);
  EXPECT_EQ(p.GetThreats()[0].attacker, weak);
  EXPECT_EQ(p.GetState(), ai2_attack);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().kind, TRACE);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().target, weak);
}

TEST_F(plane_ai_test, ScanSortsEnemiesByDistanceAndSendsAGuardBack)
{
  game_object_plane_ai2_c& p = Make("", {0, 500, 0});
  world_test::collider_c* guarded = AddMover("buil", {0, 500, 0}, {}, 1);
  world_test::collider_c* ahead = AddMover("robo", {0, 500, 1000}, {}, -1);
  // At about 906 this one is nearer than the enemy at 1000 straight ahead, yet the latter is
  // expected as the best: distance alone does not decide.
  world_test::collider_c* aside = AddMover("robo", {900, 500, 100}, {}, -1);
  world_test::collider_c* near = AddMover("robo", {1700, 500, 0}, {}, -1);
  // Some 2360 away, the square root of 1900² + 1400², which puts it in the farthest class.
  world_test::collider_c* far = AddMover("robo", {1900, 500, 1400}, {}, -1);
  world_test::collider_c* own = AddMover("robo", {0, 500, 200}, {}, 1);
  // Behind the plane beyond a quarter of the radius: outside the box.
  world_test::collider_c* behind = AddMover("robo", {0, 500, -600}, {}, -1);
  p.Guard(guarded, 500.0f);
  p.ScanForEnemies();

  EXPECT_EQ(p.GetContact(ahead), game_object_plane_ai2_c::contact_engaged);
  EXPECT_EQ(p.GetContact(aside), game_object_plane_ai2_c::contact_engaged);
  EXPECT_EQ(p.GetContact(near), game_object_plane_ai2_c::contact_near);
  EXPECT_EQ(p.GetContact(far), game_object_plane_ai2_c::contact_far);
  // -1 stands for no contact at all, the answer both for the plane's own team and for whatever
  // lies outside the box.
  EXPECT_EQ(p.GetContact(own), -1);
  EXPECT_EQ(p.GetContact(behind), -1);
  EXPECT_EQ(p.GetBestEnemy(), ahead);
  // The scan engaged the first enemy, then the far one sent the plane back
  // to its guarded object.
  EXPECT_EQ(p.GetState(), ai2_guard);
  // The trace of the short engagement is gone too, leaving the guard order alone.
  ASSERT_EQ(p.GetNavigator()->GetOrders().size(), 1u);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().kind, GUARD);
}

TEST_F(plane_ai_test, EnemyDetectedEngagesOnlyEnemies)
{
  game_object_plane_ai2_c& p = Make();
  world_test::collider_c* friendly = AddMover("robo", {0, 500, 100}, {}, 1);
  world_test::collider_c* enemy = AddMover("robo", {0, 500, 100}, {}, -1);
  game_event_t detected;
  detected.code = ENEMY_DETECTED;
  // The one event is sent three times with a different sender. The two that must be ignored come
  // first, while the start state can still show that nothing happened.
  detected.sender = friendly;
  p.OnEvent(&detected);
  EXPECT_EQ(p.GetState(), ai2_start);
  detected.sender = nullptr;
  p.OnEvent(&detected);
  EXPECT_EQ(p.GetState(), ai2_start);
  detected.sender = enemy;
  p.OnEvent(&detected);
  EXPECT_EQ(p.GetState(), ai2_attack);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().target, enemy);
}

TEST_F(plane_ai_test, FiresAtTheOrderTargetThenAtTheBestEnemy)
{
  game_object_plane_ai2_c& p = Make("weapon_slot 0 gun\nadd_weapon lsrg lone\n", {0, 500, 0});
  // No scatter, so the aim point can be compared with the computed one.
  level->dispersion = 0.0f;
  weapon_c* gun = p.GetWeapons().at(0);
  world_test::collider_c* behind = AddMover("robo", {0, 500, -300}, {}, -1);
  world_test::collider_c* ahead = AddMover("robo", {0, 500, 300}, {10, 0, 0}, -1);

  // The order's target is behind the gun: the enemy ahead is shot instead.
  p.Attack(behind);
  // Firing falls back on the best enemy, and the scan is what finds it, so it has to run first.
  p.ScanForEnemies();
  ASSERT_EQ(p.GetBestEnemy(), ahead);
  // The slots are placed when the plane fires.
  p.FireWeapons();
  EXPECT_NE(gun->GetState(), weapon_ready);
  EXPECT_FALSE(p.CanShoot(behind, gun));
  EXPECT_TRUE(p.CanShoot(ahead, gun));
  // Aimed at where the target will be when the shot arrives (250 a second).
  const float flight = (300.0f - 0.0f) / 250.0f;
  // The shot needs 300 / 250 = 1.2 s, in which the target drifts 10 * 1.2 = 12 along x.
  EXPECT_NEAR(gun->GetAimPoint().x, 10.0f * flight, 0.5f);
  ASSERT_FALSE(level->dispersion_distances.empty());
  // The scatter is asked for by the distance to the target.
  EXPECT_NEAR(level->dispersion_distances.back(), 300.0f, 1.0f);

  // Out of range or out of sight: nothing to shoot.
  world_test::collider_c* distant = AddMover("robo", {0, 500, 700}, {}, -1);
  EXPECT_FALSE(p.CanShoot(distant, gun));
  distant->destruction = 1.0f;
  // A missing target is an ordinary answer of no, so callers need not check for it.
  EXPECT_FALSE(p.CanShoot(nullptr, gun));
}

TEST_F(plane_ai_test, ChargingWeaponsChargeOrFire)
{
  world_test::collider_c* ahead = AddMover("robo", {0, 500, 300}, {}, -1);
  // Without a charge the weapon always charges first; once charged, a draw
  // of 0 fires and a draw of 1 charges on.
  int fired = 0;
  int charged = 0;
  // The choice is a random draw, so seeds are tried until both outcomes have been seen, 39 at the
  // most.
  for (int seed = 1; seed < 40 && (fired == 0 || charged == 0); ++seed) {
    // A new plane in each pass, because the check needs a weapon without any charge.
    game_object_plane_ai2_c& p = Make("weapon_slot 0 gun\nadd_weapon lsrg chrg\n", {0, 500, 0});
    weapon_c* gun = p.GetWeapons().at(0);
    p.FireWeapons(); // places the slots; nothing to shoot yet
    p.Shoot(ahead, gun);
    ASSERT_EQ(gun->GetState(), weapon_charging);
    // Strictly between empty and full, so that firing and charging on are both still open.
    ASSERT_GT(gun->GetChargeLevel(), 0.0f);
    ASSERT_LT(gun->GetChargeLevel(), 1.0f);
    // Seeded right before the shot under test, so that earlier draws cannot shift its outcome.
    SetRandomSeed(seed);
    p.Shoot(ahead, gun);
    if (gun->GetState() == weapon_charging)
      ++charged;
    else
      ++fired;
  }
  EXPECT_GT(fired, 0);
  EXPECT_GT(charged, 0);
}

TEST_F(plane_ai_test, OrientationBanksByTheRecentDirections)
{
  game_object_plane_ai2_c& p = Make();
  // Same direction as the whole history: no turn, hence no bank.
  p.UpdateOrientation({0, 0, 1});
  EXPECT_NEAR(p.GetOrientation().bank, 0.0f, tolerance);
  ExpectNear(p.GetRecentForwards().front(), {0, 0, 1});
  EXPECT_EQ(p.GetRecentForwards().size(), 8u);

  // The frame's up leans into a turn to the right: the plane banks.
  p.GetFrame().up = GetNormalized(vector3_c(0.5f, 1.0f, 0.0f));
  // Heading 45°, against the 0° of the direction before it.
  const vector3_c turn = GetNormalized(vector3_c(1, 0, 1));
  p.UpdateOrientation(turn);
  EXPECT_NE(p.GetOrientation().bank, 0.0f);
  // Heading half way between the two recent directions.
  EXPECT_NEAR(p.GetOrientation().heading, 0.3926991f, 1e-2f);
  // The newest direction goes to the front, and the oldest drops out to keep the length at eight.
  ExpectNear(p.GetRecentForwards().front(), turn);
  EXPECT_EQ(p.GetRecentForwards().size(), 8u);

  // Regaining control starts a history of one direction.
  p.RegainControl();
  EXPECT_EQ(p.GetRecentForwards().size(), 1u);
  p.UpdateOrientation({0, 0, 1});
  // An update replaces an entry and adds none, so after regaining control the history stays at
  // one.
  EXPECT_EQ(p.GetRecentForwards().size(), 1u);
}

TEST_F(plane_ai_test, SteeringDisabledHoldsTheNavigator)
{
  game_object_plane_ai2_c& p = Make("", {0, 500, 0});
  p.Patrol({0, 500, 0}, 100.0f);
  p.SetSteeringDisabled(true);
  EXPECT_FALSE(p.IsSteeringEnabled());
  const vector3_c position = p.GetPosition();
  p.Update(0.05f);
  ExpectNear(p.GetPosition(), position);
  p.SetSteeringDisabled(false);
  p.Update(0.1f);
  // The margin tells real flight from rounding.
  EXPECT_GT((p.GetPosition() - position).Length(), 0.1f);
}

TEST_F(plane_ai_test, DeactivateDropsPendingEvents)
{
  game_object_plane_ai2_c& p = Make();
  p.Remove();
  // Making the plane left a scan scheduled for it. Unless dropped, that event would reach a plane
  // that has left the level.
  ASSERT_FALSE(level->removed_events.empty());
  EXPECT_EQ(level->removed_events.back(), &p);
}

TEST_F(plane_ai_test, DebugTextShowsPlaneAndOrder)
{
  game_object_plane_ai2_c& p = Make("", {1, 500, 2});
  p.Patrol({0, 500, 0}, 100.0f);
  string_c text;
  p.GetDebugText(text);
  const std::string s = text.GetStdString();
  // Searching backwards from position 0 can match at the very start alone, which makes this a test
  // of the prefix.
  EXPECT_EQ(s.rfind("Pos: 1.000, 500.000, 2.000, vel: ", 0), 0u) << s;
  EXPECT_NE(s.find("\nShield: "), std::string::npos) << s;
  // The plane is 1 and 2 away from the centre along x and z: the square root of 5 is 2.236.
  EXPECT_NE(s.find("PATROL: center [0.000, 500.000, 0.000], radius: 100.000, dist from center: 2.236"),
            std::string::npos)
      << s;
}

} // namespace

namespace {

TEST_F(plane_ai_test, TeamZeroScansTeamZeroAsEnemies)
{
  game_object_plane_ai2_c& p = Make("", {0, 500, 0});
  game_object_plane_ai2_c& q = Make("", {0, 500, 400});
  // Both planes share team 0, which counts as hostile to itself, as in the table of hits.
  p.SetTeam(0);
  q.SetTeam(0);
  p.ScanForEnemies();
  EXPECT_EQ(p.GetContact(&q), game_object_plane_ai2_c::contact_engaged);
  EXPECT_EQ(p.GetState(), ai2_attack);
  EXPECT_EQ(p.GetNavigator()->GetOrders().back().target, &q);
}

} // namespace
