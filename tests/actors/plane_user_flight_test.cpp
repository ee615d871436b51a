#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "plane_user_fixture.h"
#include "foundation/command.h"
#include "scene/scene.h"
#include "world/collision_body.h"
#include "world/collision_context.h"

using actors_test::user_plane_fixture_c;

namespace {

constexpr float tolerance = 1e-4f;

void ExpectNear(const vector3_c& _actual, const vector3_c& _expected, float _tolerance = tolerance)
{
  EXPECT_NEAR(_actual.x, _expected.x, _tolerance);
  EXPECT_NEAR(_actual.y, _expected.y, _tolerance);
  EXPECT_NEAR(_actual.z, _expected.z, _tolerance);
}

vector3_c Unit(const vector3_c& _v)
{
  return _v / _v.Length();
}

matrix33_c Rotation(const euler_c& _angles)
{
  matrix33_c m;
  m.SetRotation(_angles);
  return m;
}

// The up axis of the target frame: the part of the hint across the
// forward direction.
vector3_c UpAcross(const vector3_c& _hint, const vector3_c& _forward)
{
  const vector3_c side = Unit(_hint.Cross(_forward));
  return Unit(_forward.Cross(side));
}

} // namespace

TEST_F(user_plane_fixture_c, FactoryMakesThePlayerPlaneFromItsType)
{
  EXPECT_EQ(MakeClassId("usrplane"), MakeClassId("usrp"));
  ASSERT_NE(object_factory_c::GetInstance().FindClass(MakeClassId("usrp")), nullptr);
  game_object_plane_user_c& p = Make("collision_model models\\user_col.k7s\nmin_speed 20\nmax_speed 60\n"
                                     "auto_targeting\nground_effect whatever 1 2\nstars_effect\n"
                                     "steers_bank 30\nsteers_bank_back 45\nsteers_type 2\n"
                                     "steers_sens_x 2\nsteers_sens_y 3\nsteers_point_dist 250\n"
                                     "steers_follow_speed 4\nmax_turn_slow_down 0.5\n"
                                     "steers_bank_treshold_x 0.3\nsteers_bank_treshold_y 0.4\n");
  EXPECT_EQ(p.GetClassId(), MakeClassId("usrp"));
  EXPECT_EQ(p.GetTeam(), 1);
  EXPECT_FLOAT_EQ(p.GetMass(), 10.0f);
  EXPECT_FLOAT_EQ(p.GetMinSpeed(), 20.0f);
  EXPECT_FLOAT_EQ(p.GetMaxSpeed(), 60.0f);
  EXPECT_TRUE(p.HasAutoTargeting());
  EXPECT_NEAR(p.GetSteersBank(), 0.5235988f, 1e-6f);
  EXPECT_NEAR(p.GetSteersBankBack(), 0.7853982f, 1e-6f);
  EXPECT_EQ(p.GetSteersType(), 2);
  EXPECT_FLOAT_EQ(p.GetSteersSensX(), 2.0f);
  EXPECT_FLOAT_EQ(p.GetSteersSensY(), 3.0f);
  EXPECT_FLOAT_EQ(p.GetSteersPointDist(), 250.0f);
  EXPECT_FLOAT_EQ(p.GetSteersFollowSpeed(), 4.0f);
  EXPECT_FLOAT_EQ(p.GetMaxTurnSlowDown(), 0.5f);
  EXPECT_FLOAT_EQ(p.GetSteersBankThresholdX(), 0.3f);
  EXPECT_FLOAT_EQ(p.GetSteersBankThresholdY(), 0.4f);
  ASSERT_NE(p.GetCollisionBody(), nullptr);
  EXPECT_TRUE(level->collisions->GetContext()->HasBody(p.GetCollisionBody()));
  EXPECT_NE(p.GetOctreeNode(), nullptr);
  // The first target refresh is scheduled one to three seconds ahead.
  ASSERT_EQ(level->scheduled.size(), 1u);
  EXPECT_EQ(level->scheduled[0].object, &p);
  EXPECT_FLOAT_EQ(level->scheduled[0].value, 1.0f);
  EXPECT_GE(level->scheduled[0].delay, 1.0f);
  EXPECT_LE(level->scheduled[0].delay, 3.0f);
}

TEST_F(user_plane_fixture_c, DefaultsOfTheFlightKeys)
{
  game_object_plane_user_c& p = Make("");
  EXPECT_FALSE(p.HasAutoTargeting());
  EXPECT_EQ(p.GetSteersType(), 0);
  EXPECT_FLOAT_EQ(p.GetSteersSensX(), 1.8f);
  EXPECT_FLOAT_EQ(p.GetSteersSensY(), 1.8f);
  EXPECT_FLOAT_EQ(p.GetSteersPointDist(), 100.0f);
  EXPECT_FLOAT_EQ(p.GetSteersFollowSpeed(), 10.0f);
  EXPECT_FLOAT_EQ(p.GetMaxTurnSlowDown(), 0.75f);
  EXPECT_NEAR(p.GetSteersBank(), 0.2617994f, 1e-6f);
  EXPECT_NEAR(p.GetSteersBankBack(), 0.5235988f, 1e-6f);
}

TEST_F(user_plane_fixture_c, MissingWordOfAFlightKeyIsACommandError)
{
  EXPECT_THROW(Make("steers_type\n"), command_error_c);
}

TEST_F(user_plane_fixture_c, ActionsAreFoundWithoutRegardToCase)
{
  game_object_plane_user_c& p = Make("");
  EXPECT_EQ(p.GetActionUp(), 0);
  EXPECT_EQ(p.GetActionLeft(), 1);
  EXPECT_EQ(p.GetActionFire(), 2);
  EXPECT_EQ(p.GetActionFireSecondary(), 3);
  EXPECT_EQ(p.GetActionThrustUp(), 4);
}

TEST_F(user_plane_fixture_c, LaterActionOfAPairedNameWins)
{
  // Bindings may list a name twice; the plane flies on the later action.
  level->actions.push_back({"Up", 0.0f});
  level->actions.push_back({"fire", 0.0f});
  level->actions.push_back({"up", 0.0f});
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  EXPECT_EQ(p.GetActionUp(), 7);
  EXPECT_EQ(p.GetActionFire(), 6);
  EXPECT_EQ(p.GetActionLeft(), 1);
  EXPECT_EQ(p.GetActionChangeSecondary(), -1);
  level->actions[7].second = 1.0f;
  Frame(0.1f);
  EXPECT_EQ(p.pitch_input, 1.0f);
}

TEST_F(user_plane_fixture_c, TargetSpeedFollowsThrottleAndTurnSlowDown)
{
  struct case_t {
    bool thrust_bound;
    float thrust, up, left;
    float expected;
  };
  // min_speed 25, max_speed 70: the throttle runs from 70 at −1 to 25 at +1.
  for (const case_t& c : {
           case_t{false, 0.0f, 0.0f, 0.0f, 70.0f},
           case_t{true, -1.0f, 0.0f, 0.0f, 70.0f},
           case_t{true, 1.0f, 0.0f, 0.0f, 25.0f},
           case_t{true, 0.0f, 0.0f, 0.0f, 47.5f},
           case_t{false, 0.0f, 1.0f, 0.0f, 52.5f},
           case_t{false, 0.0f, 0.0f, -1.0f, 52.5f},
           case_t{true, 1.0f, 0.5f, -0.2f, 25.0f * 0.875f},
       }) {
    level->actions = {{"up", c.up}, {"left", c.left}};
    if (c.thrust_bound)
      level->actions.push_back({"thrust up", c.thrust});
    level->level_time = 0.0f;
    game_object_plane_user_c& p = Make("", {0, 500, 0});
    Fly(12.0f, 0.2f);
    EXPECT_NEAR(p.GetFlightSpeed(), c.expected, 1e-3f) << c.thrust << " " << c.up << " " << c.left;
    EXPECT_NEAR(p.GetSpeed(), c.expected, 1e-3f);
    EXPECT_FLOAT_EQ(p.pitch_input, c.up);
    EXPECT_FLOAT_EQ(p.roll_input, c.left);
  }
}

TEST_F(user_plane_fixture_c, SpeedRisesGraduallyAndDropsAtOnce)
{
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  SetAction("thrust up", -1.0f); // full throttle: 70
  Frame(0.1f);
  // Rate 2 per second of the difference: 0.2 of 70 in 0.1 s.
  EXPECT_NEAR(p.GetFlightSpeed(), 14.0f, tolerance);
  Frame(0.2f);
  EXPECT_NEAR(p.GetFlightSpeed(), 14.0f + 0.2f * 56.0f, tolerance);
  SetAction("thrust up", 1.0f); // 25, below the current speed
  Frame(0.3f);
  EXPECT_NEAR(p.GetFlightSpeed(), 25.0f, tolerance);
}

TEST_F(user_plane_fixture_c, NothingHappensBeforeTheFirstTenthOrWhileTheMenuIsOpen)
{
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  Frame(0.05f);
  EXPECT_EQ(p.GetFlightSpeed(), 0.0f);
  level->in_game_menu = true;
  Frame(0.5f);
  EXPECT_EQ(p.GetFlightSpeed(), 0.0f);
  EXPECT_EQ(p.GetPosition(), vector3_c(0, 500, 0));
}

TEST_F(user_plane_fixture_c, LongFrameIsFlownAsAFifthOfASecond)
{
  Unbind("thrust up"); // full speed, 70
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  Frame(0.1f);
  const float speed = p.GetFlightSpeed();
  const vector3_c before = p.GetPosition();
  Frame(5.0f);
  // The speed rose by 0.4 of the gap (2 × 0.2) and the plane flew 0.2 s.
  const float expected_speed = speed + 0.4f * (70.0f - speed);
  EXPECT_NEAR(p.GetFlightSpeed(), expected_speed, tolerance);
  EXPECT_NEAR((p.GetPosition() - before).Length(), 0.2f * expected_speed, 1e-3f);
}

TEST_F(user_plane_fixture_c, PlaneTurnsTowardsTheSteeringPoint)
{
  // A follow speed of 10 turns the axes all the way in a tenth of a second.
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  SetAction("left", 1.0f);
  SetAction("up", 0.5f);
  Frame(0.1f);
  const vector3_c k = Unit({1.8f, -0.9f, 1.0f});
  ExpectNear(p.GetForwardAxis(), k);
  ExpectNear(p.GetDirection(), k);
  ExpectNear(p.GetAimPoint(), k * 100.0f);
  // The frame stays orthonormal and the side axis is level with the
  // camera's up (steer type 0).
  EXPECT_NEAR(p.GetSideAxis().Dot(p.GetForwardAxis()), 0.0f, tolerance);
  EXPECT_NEAR(p.GetUpAxis().Dot(p.GetForwardAxis()), 0.0f, tolerance);
  EXPECT_NEAR(p.GetSideAxis().y, 0.0f, tolerance);
  // It flew along the new forward axis.
  ExpectNear(Unit(p.GetPosition() - vector3_c(0, 500, 0)), k);
  ExpectNear(p.GetVelocity(), k * p.GetFlightSpeed());
}

TEST_F(user_plane_fixture_c, AxesFollowAtTheFollowSpeed)
{
  game_object_plane_user_c& p = Make("steers_follow_speed 2\n", {0, 500, 0});
  SetAction("left", 1.0f);
  Frame(0.1f);
  // s = 0.2 of the way from +z to the steering direction.
  const vector3_c n = Unit({1.8f, 0.0f, 1.0f});
  ExpectNear(p.GetForwardAxis(), Unit(vector3_c(0, 0, 1) + (n - vector3_c(0, 0, 1)) * 0.2f));
}

TEST_F(user_plane_fixture_c, SteeringDisabledStopsAndLevelsThePlane)
{
  game_object_plane_user_c& p = Make("weapon_slot 0 gun\nadd_weapon lsrg lone\n", {0, 500, 0}, {1.0f, 0.3f, 0.2f});
  p.SetSteeringDisabled(true);
  SetAction("left", 1.0f);
  SetAction("fire", 1.0f);
  Frame(0.1f);
  EXPECT_EQ(p.GetFlightSpeed(), 0.0f);
  EXPECT_EQ(p.GetPosition(), vector3_c(0, 500, 0));
  EXPECT_NEAR(p.GetOrientation().heading, 1.0f, tolerance);
  EXPECT_NEAR(p.GetOrientation().pitch, 0.0f, tolerance);
  EXPECT_FLOAT_EQ(p.pitch_input, 0.0f);
  EXPECT_FALSE(p.IsSightShown());
  EXPECT_EQ(p.GetPrimaryWeapon()->GetState(), weapon_ready);
}

TEST_F(user_plane_fixture_c, GameAreaPushesTheSteeringBackInside)
{
  level->inner_area_low = {-100, -100, -100};
  level->inner_area_high = {100, 600, 100};
  // 50 units beyond the high x side: pushed by −0.5 along x.
  game_object_plane_user_c& p = Make("", {150, 500, 0});
  Frame(0.1f);
  ExpectNear(p.GetForwardAxis(), Unit({-0.5f, 0.0f, 1.0f}));
}

TEST_F(user_plane_fixture_c, SteerTypeOneBanksUnlessTheNoseIsSteep)
{
  // The new up axis is the part of the up hint across the steering
  // direction: the camera's up leaves it upright, the banked hint of steer
  // type 1 tilts it sideways.
  struct case_t {
    int type;
    float pitch;
    bool banked;
  };
  for (const case_t& c : {case_t{0, 0.0f, false}, case_t{1, 0.0f, true}, case_t{1, -0.5f, true},
                          case_t{1, -1.2f, false}, case_t{1, 1.2f, false}}) {
    level->level_time = 0.0f;
    game_object_plane_user_c& p =
        Make("steers_type " + std::to_string(c.type) + "\n", {0, 500, 0}, {0.0f, c.pitch, 0.0f});
    SetAction("left", 1.0f);
    Frame(0.1f);
    const vector3_c n = Unit({1.8f, 0.0f, 1.0f});
    ExpectNear(p.GetForwardAxis(), n);
    vector3_c hint(0, 1, 0);
    if (c.banked) {
      const matrix33_c frame = Rotation({0.0f, 0.0f, -p.GetSteersBank()}) * Rotation({0.0f, c.pitch, 0.0f});
      hint = vector3_c(frame.m[1][0], frame.m[1][1], frame.m[1][2]);
    }
    ExpectNear(p.GetUpAxis(), UpAcross(hint, n));
    EXPECT_EQ(std::fabs(p.GetUpAxis().x) > 0.01f, c.banked) << c.type << " " << c.pitch;
  }
}

TEST_F(user_plane_fixture_c, SteerTypeTwoBanksWithTheRollInput)
{
  game_object_plane_user_c& p = Make("steers_type 2\n", {0, 500, 0});
  SetAction("left", 0.05f); // below the threshold 0.1: the camera's bank, 0
  Frame(0.1f);
  EXPECT_NEAR(p.GetUpAxis().x, 0.0f, 1e-3f);
  SetAction("left", 1.0f);
  Frame(0.2f);
  // Banked by −left × steers_bank about the camera's forward axis.
  const matrix33_c frame = Rotation({0.0f, 0.0f, -p.GetSteersBank()});
  const vector3_c hint(frame.m[1][0], frame.m[1][1], frame.m[1][2]);
  ExpectNear(p.GetUpAxis(), UpAcross(hint, Unit({1.8f, 0.0f, 1.0f})));
  EXPECT_GT(std::fabs(p.GetUpAxis().x), 0.01f);
}

TEST_F(user_plane_fixture_c, GroundProximityLiftsAndRaisesTheNose)
{
  // 10 above something, diving at 30°: lifted by dt × 100 and the pitch
  // eased by dt × 1.25, the follow speed 0 keeping the attitude otherwise.
  null_object_c ground("ground");
  level->sight_object = &ground;
  level->sight_distance = 10.0f;
  game_object_plane_user_c& p = Make("steers_follow_speed 0\n", {0, 500, 0}, {0.0f, 0.5235988f, 0.0f});
  p.SetSteeringDisabled(true);
  Frame(0.1f);
  EXPECT_NEAR(p.GetPosition().y, 510.0f, 1e-3f);
  EXPECT_NEAR(p.GetOrientation().pitch, 0.5235988f - 0.125f, 1e-4f);
  // The nose is not raised above 15°.
  Frame(1.0f);
  EXPECT_NEAR(p.GetOrientation().pitch, 0.2617994f, 1e-4f);
  // Nothing within 40 below: no lift.
  level->sight_distance = 45.0f;
  const float y = p.GetPosition().y;
  Frame(1.1f);
  EXPECT_NEAR(p.GetPosition().y, y, 1e-4f);
}

TEST_F(user_plane_fixture_c, GroundProximityRollsTheWingsLevelUnlessATurnIsHeld)
{
  // 10 above something, the attitude kept otherwise as above: the bank
  // goes towards 0 by dt × 4, from either side, and stops there; upside
  // down, the plane is rolled upright within a second. A turn held keeps
  // its bank.
  struct case_t {
    float bank;
    float left;
    float after_a_tenth;
    float after_a_second;
  };
  null_object_c ground("ground");
  level->sight_object = &ground;
  for (const case_t& test : {case_t{3.0f, 0.0f, 2.6f, 0.0f}, case_t{-2.0f, 0.0f, -1.6f, 0.0f},
                             case_t{0.3f, 0.0f, 0.0f, 0.0f}, case_t{-0.1f, 0.05f, 0.0f, 0.0f},
                             case_t{0.5f, 1.0f, 0.5f, 0.5f}, case_t{-3.0f, -0.5f, -3.0f, -3.0f}}) {
    SCOPED_TRACE(test.bank);
    SetAction("left", test.left);
    level->sight_distance = 10.0f;
    game_object_plane_user_c& p = Make("steers_follow_speed 0\n", {0, 500, 0}, {0.0f, 0.5235988f, test.bank});
    p.SetSteeringDisabled(true);
    Frame(level->level_time + 0.1f);
    EXPECT_NEAR(p.GetOrientation().bank, test.after_a_tenth, 1e-4f);
    Fly(0.9f, 0.1f);
    EXPECT_NEAR(p.GetOrientation().bank, test.after_a_second, 1e-4f);
    // Nothing within 40 below: the bank stays.
    p.SetOrientation({0.0f, 0.5235988f, test.bank});
    level->sight_distance = 45.0f;
    Frame(level->level_time + 0.1f);
    EXPECT_NEAR(p.GetOrientation().bank, test.bank, 1e-4f);
  }
}

TEST_F(user_plane_fixture_c, DriftAfterAWallHitTurnsTheNoseAwayFromTheContact)
{
  // A plane flying along +z touches a wall ahead of it to the right of its
  // nose and above it: the scene response restores it, takes control away
  // and hands the spin over; the drift turns the heading left (away from
  // the contact) and the nose down (away from it too).
  // Slow enough that the spin stays below its limit.
  game_object_plane_user_c& p =
      Make("collision_model models\\user_col.k7s\nmin_speed 0.5\nmax_speed 1\n", {0, 500, 0});
  SetAction("thrust up", -1.0f);
  Fly(3.0f);
  ASSERT_GT(p.GetSpeed(), 0.9f);
  const float heading = p.GetOrientation().heading;
  const float pitch = p.GetOrientation().pitch;
  // Sturdy enough to survive the scene's full damage, which comes as a hit
  // without a source.
  p.start_energy = p.energy = 1000.0f;

  collision_hit_t contact;
  contact.body = p.GetCollisionBody();
  contact.point = p.GetPosition() + vector3_c(1.5f, 0.8f, 2.0f);
  contact.other_normal = vector3_c(0.0f, 0.0f, -1.0f);
  level->collisions->GetContext()->AddSceneContact(contact, p.GetTargetNumber());
  level->collisions->Tick(level->level_time);

  EXPECT_TRUE(p.IsOutOfControl());
  EXPECT_GT(p.destruction, 0.0f);
  EXPECT_FALSE(p.IsRemoved());
  EXPECT_LT(p.GetSpinHeadingRate(), 0.0f);
  EXPECT_GT(p.GetSpinPitchRate(), 0.0f);
  EXPECT_LT(std::fabs(p.GetSpinPitchRate()), std::fabs(p.GetSpinHeadingRate()));
  EXPECT_LT(p.GetVelocity().z, 0.0f); // bounced back

  Fly(0.2f);
  EXPECT_LT(p.GetOrientation().heading, heading);
  EXPECT_GT(p.GetOrientation().pitch, pitch);
  EXPECT_LT(p.GetDirection().x, 0.0f);
}

TEST_F(user_plane_fixture_c, ContactStraightAheadGivesNoSpin)
{
  game_object_plane_user_c& p = Make("collision_model models\\user_col.k7s\n", {0, 500, 0});
  Fly(1.0f);
  collision_hit_t contact;
  contact.body = p.GetCollisionBody();
  contact.point = p.GetPosition() + vector3_c(0.05f, -0.05f, 2.0f);
  contact.other_normal = vector3_c(0.0f, 0.0f, -1.0f);
  level->collisions->GetContext()->AddSceneContact(contact, p.GetTargetNumber());
  level->collisions->Tick(level->level_time);
  EXPECT_TRUE(p.IsOutOfControl());
  EXPECT_EQ(p.GetSpinHeadingRate(), 0.0f);
  EXPECT_EQ(p.GetSpinPitchRate(), 0.0f);
}

TEST_F(user_plane_fixture_c, RegainedControlFliesOnAtTheSpeedTheCollisionLeft)
{
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  SetAction("thrust up", -1.0f);
  Fly(1.0f);
  p.SetVelocity({0.0f, 0.0f, -12.0f});
  p.LoseControl(0.3f);
  Frame(level->level_time + 0.05f);
  EXPECT_TRUE(p.IsOutOfControl());
  Fly(0.5f);
  EXPECT_FALSE(p.IsOutOfControl());
  // Regained at the speed of the bounce, then rising again.
  EXPECT_GT(p.GetFlightSpeed(), 12.0f);
  EXPECT_LT(p.GetFlightSpeed(), 70.0f);
}

TEST_F(user_plane_fixture_c, DebugKeysForceTheSpeed)
{
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  level->debug_keys = {'2'};
  Frame(0.1f);
  EXPECT_EQ(p.GetDebugSpeedMode(), 1);
  EXPECT_FLOAT_EQ(p.GetFlightSpeed(), 500.0f);
  level->debug_keys = {'3'};
  Frame(0.2f);
  EXPECT_FLOAT_EQ(p.GetFlightSpeed(), 0.0f);
  level->debug_keys = {'1'};
  Frame(0.3f);
  EXPECT_EQ(p.GetDebugSpeedMode(), 0);
  EXPECT_GT(p.GetFlightSpeed(), 0.0f);
}

namespace {

// The level's chase camera, made in a scene of the test and given to the
// level, follows the plane as the level has it do every frame.
class chased_plane_fixture_c : public user_plane_fixture_c {
protected:
  ~chased_plane_fixture_c() override
  {
    level->player_plane = nullptr;
    plane.reset();
    level->camera = camera.get();
    level->game_camera = &rig;
  }
  void UseChase()
  {
    chase.Create(&scene);
    chase.offset = vector3_c(0.0f, 5.0f, -32.0f);
    chase.follow_speed = 5.0f;
    level->camera = chase.GetCamera();
    level->game_camera = &chase;
  }
  void ChasedFrame(float _dt)
  {
    Frame(level->level_time + _dt);
    chase.position = plane->GetPosition();
    chase.angles = plane->GetOrientation();
    chase.Update(_dt);
  }

  scene_c scene{"world", nullptr};
  // Goes before its scene.
  game_camera_c chase;
};

// A pilot who touches nothing while hits shake the camera, at several frame
// times: the plane flies on as it started, level and straight.
TEST_F(chased_plane_fixture_c, HitsThatShakeTheCameraLeaveAnIdlePlaneOnItsCourse)
{
  UseChase();
  for (const float dt : {0.1f, 0.05f, 0.2f}) {
    SCOPED_TRACE(dt);
    level->level_time = 0.0f;
    Make("", {0, 500, 0});
    chase.snap = true;
    ChasedFrame(0.0f);
    for (int second = 0; second < 6; ++second) {
      chase.Shake(1.0f, 2.5f);
      const int frames = int(std::lround(1.0f / dt));
      for (int frame = 0; frame < frames; ++frame)
        ChasedFrame(dt);
    }
    const euler_c& course = plane->GetOrientation();
    EXPECT_NEAR(course.heading, 0.0f, 1e-3f);
    EXPECT_NEAR(course.pitch, 0.0f, 1e-3f);
    EXPECT_NEAR(course.bank, 0.0f, 1e-3f);
    EXPECT_NEAR(plane->GetPosition().x, 0.0f, 0.1f);
    EXPECT_NEAR(plane->GetPosition().y, 500.0f, 0.1f);
  }
}

} // namespace
