/*
 * Checks a robot actor from creation to reuse: how it stands, takes hits, scans and shoots, walks,
 * steers, dies and comes back from the pool. The fixture fills a level with models, weapon data
 * and cameras; a test then writes a robot script, creates the robot from it and drives it by hand
 * with hits, events and updates at chosen times. The script must be defined before the robot is
 * made, and node places must be calculated before they are compared. The parameterized tests at
 * the end run death against three kinds of wreck, following the muzzle flash and the weapon as the
 * model they hang from is replaced.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/actor_support.h"
#include "actors/robot.h"
#include "actors/weapons/bullet.h"
#include "scene/camera.h"
#include "scenefiles/walk_path.h"
#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/effect.h"
#include "world/game_camera.h"
#include "world/game_math.h"
#include "world/pathway.h"

using actors_test::actor_fixture_c;
using actors_test::BoxObject;
using actors_test::listener_c;

namespace {

constexpr float tolerance = 1e-4f;
// Radians in one degree: scripts give the pitch limit in degrees, while orientations are in
// radians.
constexpr float degree = 0.017453292519943295f;
const class_id_t robot_class = MakeClassId("robo");

// Sets up the level that the robot tests share. Tests add their own robot types, so one level can
// hold several scripts side by side.
class robot_fixture_c : public actor_fixture_c {
protected:
  robot_fixture_c()
  {
    // A walker whose box (2 × 4 × 2) is centred 2 up, with a gun looking
    // ahead.
    auto* model = new aggregate_c("mech", nullptr);
    // The box runs from 0 to 4 in height, so its centre is at (0 + 4) / 2 = 2. The robot's
    // position is that centre, while the model's origin stays at the feet.
    model->AddObject(BoxObject("body", vector3_c(-1.0f, 0.0f, -1.0f), vector3_c(1.0f, 4.0f, 1.0f)));
    null_object_c* gun = model->AddObject(new null_object_c("gun"));
    gun->position = vector3_c(0.0f, 2.0f, 1.0f);
    level->AddModel("models\\mech.k7s", model);
    // This wreck is 1 high, a quarter of the walker, so a change of model shows up as a change of
    // height offset from 2 to 0.5. It has no gun node.
    level->AddModel("models\\mech_d.k7s", BoxObject("wreck", vector3_c(-1.0f, 0.0f, -1.0f), vector3_c(1.0f, 1.0f, 1.0f)));
    level->AddModel("fx\\blast.lws", new null_object_c("blast"));

    DefineBullet("bull", "rbul", "", 250.0f, 5.0f, 1.0f);
    // The names form a chain: a robot script asks for weapon lsrg rgun, whose parameter set points
    // to this script, which in turn names the bullet rbul.
    files->AddFile("data\\rgun.txt", "charging_stage 0.1 rbul\n");
    Set("lsrg", "rgun").AddString(param_id_scr, "data\\rgun.txt");
    // The camera has no parent, so its world transformation comes from its own pose alone. It is
    // calculated before the level gets the camera.
    camera.CalculateWorldTransformation(nullptr);
    level->camera = &camera;
    level->game_camera = &game_camera;
  }

  // Registers a robot type: the text becomes the file data\<type>.txt and the type's parameter set
  // points to it. Call it before Make with the same type.
  void DefineRobot(const char* _type, const std::string& _text)
  {
    const std::string file = std::string("data\\") + _type + ".txt";
    param_set_c& set = Set("robo", _type);
    set.AddString(param_id_geom, "models\\mech.k7s");
    set.AddString(param_id_scr, file.c_str());
    files->AddFile(file, _text);
  }
  robot_c* Make(const char* _type, const vector3_c& _position, const euler_c& _orientation = euler_c(),
                float _scale = 1.0f)
  {
    // The check below is an EXPECT because ASSERT macros work only in functions returning void.
    // After a failed creation the null pointer still goes back to the caller.
    robot_c* robot = MakeObject<robot_c>(robot_class, _type, _position, _orientation, _scale);
    EXPECT_NE(robot, nullptr);
    return robot;
  }
  int CountBullets()
  {
    // The ids are needed just to make the call; the returned count is the result.
    std::vector<int> ids;
    return level->objects.GetGameObjectIds(MakeClassId("bull"), ids);
  }
  // The model's nodes where the robot stands now.
  static void PlaceNodes(robot_c* _robot)
  {
    // The model goes first, because the children's world places are built on their parent's. The
    // robot must have a model here: without a wreck it has none after death, so callers check for
    // that.
    _robot->GetModel()->CalculateWorldTransformation(nullptr);
    // A model may also be a single object without children, such as the box wreck, and then the
    // first step is enough.
    if (auto* aggregate = dynamic_cast<aggregate_c*>(_robot->GetModel()))
      aggregate->CalculateChildrenWorldTransformation(aggregate);
  }
  static void Send(robot_c* _robot, int _code, float _value = 0.0f)
  {
    // The event goes straight to the robot and bypasses the level's schedule, so a test decides
    // when a scan happens.
    game_event_t event;
    event.code = _code;
    event.value = _value;
    _robot->OnEvent(&event);
  }

  // With an energy of 2, one hit of 5 kills. Text may be appended to change a value: a second
  // start_energy line replaces the first. Of the two destroyed models, the first one listed is
  // used.
  static constexpr const char* mech_text = "weapon_slot 0 gun\n"
                                           "add_weapon lsrg rgun\n"
                                           "destroyed_model models\\mech_d.k7s\n"
                                           "destroyed_model models\\other.k7s\n"
                                           "explosion_anim fx\\blast.lws\n"
                                           "scanning_radius 300\n"
                                           "max_heading_delta 30\n"
                                           "start_energy 2\n";

  camera_c camera{"game_camera"};
  game_camera_c game_camera;
};

// Created at height 0, the robot reports a position 2 higher, at its box centre, and the model
// stays at 0. The bounding box is relative to that centre, so its lowest point is 0 − 2 = −2.
TEST_F(robot_fixture_c, LoadsAndStandsOnItsBoxCentre)
{
  DefineRobot("mech", mech_text);
  robot_c* robot = Make("mech", vector3_c(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(robot->GetTargetKind(), 2);
  EXPECT_FLOAT_EQ(robot->GetMass(), 10000.0f);
  EXPECT_FLOAT_EQ(robot->GetHeightOffset(), 2.0f);
  EXPECT_EQ(robot->GetPosition(), vector3_c(5.0f, 2.0f, 0.0f));
  EXPECT_EQ(robot->GetFrame().position, robot->GetPosition());
  EXPECT_EQ(robot->GetModel()->position, vector3_c(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(robot->GetBoundingBox().min, vector3_c(-1.0f, -2.0f, -1.0f));
  EXPECT_EQ(robot->GetVelocity(), vector3_c(0.0f, 0.0f, 15.0f));
  ASSERT_EQ(robot->GetWeapons().size(), 1u);
  EXPECT_EQ(robot->GetWeaponTargets().size(), 1u);
  EXPECT_NE(robot->GetOctreeNode(), nullptr);
  ASSERT_NE(robot->GetCollisionBody(), nullptr);
  EXPECT_TRUE(level->collisions->GetContext()->HasBody(robot->GetCollisionBody()));
  // Creation schedules one event with a delay of at most 0.2 s, so a robot starts without a call
  // from outside.
  ASSERT_EQ(level->scheduled.size(), 1u);
  EXPECT_EQ(level->scheduled[0].value, 0.0f);
  EXPECT_LE(level->scheduled[0].delay, 0.2f);
  EXPECT_EQ(robot->GetState(), robot_patrol);

  // The box body stands on the ground under the robot: its top at 4.
  float top = 0.0f;
  // Asked at x = 5, where the robot stands, so a body left at the world's origin would be missed.
  ASSERT_TRUE(actors_test::HeightFromAbove(*robot->GetCollisionBody(), 5.0f, 0.0f, top));
  EXPECT_NEAR(top, 4.0f, 1e-3f);

  // Robots of one model share the body's model.
  robot_c* other = Make("mech", vector3_c(-5.0f, 0.0f, 0.0f));
  EXPECT_EQ(other->GetCollisionBody()->GetModel(), robot->GetCollisionBody()->GetModel());
}

TEST_F(robot_fixture_c, ARotatingLayerMustExist)
{
  // The layer must name a node of the model, otherwise creation fails with this message. The
  // lambda defines a robot type for the faulty script.
  ExpectCreationErrors("robo", {{"rotating_layer turret\n", "Cannot find rotating layer!"}},
                       [this](const char* _type, const std::string& _text) { DefineRobot(_type, _text); });
  // The model's node is called gun, so the lookup ignores case.
  DefineRobot("good", "rotating_layer GUN\n");
  EXPECT_NO_THROW(Make("good", vector3_c()));
}

// A robot of scale 0 is still created, but it is in neither the octree nor the collision context,
// and it schedules no event.
TEST_F(robot_fixture_c, AScaleOfZeroStaysOutOfTheWorld)
{
  DefineRobot("mech", mech_text);
  robot_c* robot = Make("mech", vector3_c(), euler_c(), 0.0f);
  EXPECT_EQ(robot->GetOctreeNode(), nullptr);
  EXPECT_FALSE(level->collisions->GetContext()->HasBody(robot->GetCollisionBody()));
  EXPECT_TRUE(level->scheduled.empty());
}

TEST_F(robot_fixture_c, Hits)
{
  // An energy of 10 lets the robot survive the hits, so the remaining energy can be read.
  DefineRobot("mech", std::string(mech_text) + "start_energy 10\n");
  struct case_t {
    const char* name;
    bool mate;
    float damage;
    float energy_after;
    bool loses_control;
  };
  // A team mate's damage counts at a twentieth: 5 × 0.05 = 0.25, leaving 10 − 0.25 = 9.75. An
  // enemy's counts in full: 10 − 0.8 = 9.2. A robot is hit once, so the cases do not add up.
  const case_t cases[] = {
      {"a team mate's 5 counts as 0.25", true, 5.0f, 9.75f, false},
      {"an enemy's 0.8 shakes it", false, 0.8f, 9.2f, true},
      {"below 0.5 never shakes", false, 0.45f, 9.55f, false},
  };
  for (const case_t& c : cases) {
    robot_c* robot = Make("mech", vector3_c());
    listener_c source(MakeClassId("aipl"), 500, 1.0f);
    source.SetTeam(c.mate ? robot->GetTeam() : -5);
    robot->Hit(vector3_c(), c.damage, &source);
    EXPECT_NEAR(robot->energy, c.energy_after, tolerance) << c.name;
    EXPECT_EQ(robot->IsOutOfControl(), c.loses_control) << c.name;
    // A team mate who hits the robot is told to stop shooting; an enemy gets no event.
    EXPECT_EQ(source.codes, c.mate ? std::vector<int>{STOP_SHOOTING} : std::vector<int>{}) << c.name;
    if (c.loses_control) {
      // 0.8 × 2.25 = 1.8 s.
      robot->UpdateControlLoss(1.0f);
      // The loss began with the update at 1.0, so at 1.9 the progress is 0.9 / 1.8 = 0.5.
      EXPECT_NEAR(robot->GetControlLossProgress(1.9f), 0.5f, tolerance);
    }
  }
}

TEST_F(robot_fixture_c, ScansAttacksAndHoldsFire)
{
  DefineRobot("mech", mech_text);
  robot_c* robot = Make("mech", vector3_c());
  // The gun's world place has to be known before the robot aims and shoots from it.
  PlaceNodes(robot);
  world_test::collider_c* enemy = AddTarget(MakeClassId("aipl"), 100, vector3_c(0.0f, 2.0f, 100.0f));
  // Both targets are straight ahead and within the scanning radius of 300, so distance decides:
  // 100 wins over 150.
  world_test::collider_c* other = AddTarget(MakeClassId("aipl"), 101, vector3_c(0.0f, 2.0f, 150.0f));
  Send(robot, TIME, 0.0f);
  EXPECT_EQ(robot->GetAttackTarget(), enemy);
  EXPECT_EQ(robot->GetWeaponTargets()[0], enemy);
  ASSERT_EQ(level->scheduled.size(), 2u);
  // Handling a scan schedules the next event, 0.1 to 0.2 s later, which keeps the scans going.
  EXPECT_GE(level->scheduled[1].delay, 0.1f);
  EXPECT_LE(level->scheduled[1].delay, 0.2f);

  // The weapon gets the same time just before the robot's update. One such pair changes the state
  // to attack and gives one bullet.
  robot->GetWeapons()[0]->Update(0.1f);
  robot->Update(0.1f);
  EXPECT_EQ(robot->GetState(), robot_attack);
  EXPECT_EQ(CountBullets(), 1);

  // Scans in the attack state keep the target.
  other->SetPosition(vector3_c(0.0f, 2.0f, 20.0f));
  Send(robot, TIME, 0.0f);
  EXPECT_EQ(robot->GetAttackTarget(), enemy);

  // A team mate's shot: the robot holds fire for 1 s.
  Send(robot, STOP_SHOOTING);
  EXPECT_TRUE(robot->IsHoldingFire());
  // 0.6 still falls within the second of holding fire, so the count stays at 1; 1.2 is past it and
  // the second bullet follows.
  robot->GetWeapons()[0]->Update(0.6f);
  robot->Update(0.6f);
  EXPECT_EQ(CountBullets(), 1);
  robot->GetWeapons()[0]->Update(1.2f);
  robot->Update(1.2f);
  EXPECT_FALSE(robot->IsHoldingFire());
  EXPECT_EQ(CountBullets(), 2);

  // The target destroyed: back to patrol.
  enemy->destruction = 1.0f;
  // Two updates are allowed for the change: the state is checked after the second, not in between.
  robot->Update(1.3f);
  robot->Update(1.4f);
  EXPECT_EQ(robot->GetState(), robot_patrol);
  EXPECT_EQ(robot->GetAttackTarget(), nullptr);
}

TEST_F(robot_fixture_c, DyingTipsOverToItsPitchLimit)
{
  DefineRobot("mech", std::string(mech_text) + "fall_down_pitch_limit 30\n");
  robot_c* robot = Make("mech", vector3_c());
  // The hit marks the robot as destroyed at once, but the new state, the wreck and the explosion
  // come with the next update. A killing hit does not shake the robot, although 5 is well above
  // 0.5.
  robot->Hit(vector3_c(), 5.0f, nullptr);
  EXPECT_TRUE(robot->IsDestroyed());
  EXPECT_FALSE(robot->IsOutOfControl());
  robot->Update(0.1f);
  EXPECT_EQ(robot->GetState(), robot_dying);
  EXPECT_EQ(robot->GetModelKind(), 1);
  EXPECT_EQ(robot->GetModel()->name.GetStdString(), "wreck");
  EXPECT_FLOAT_EQ(robot->GetHeightOffset(), 0.5f);
  EXPECT_EQ(robot->GetVelocity(), vector3_c());
  // From here on the robot is out of the octree and the collision context, so searches and
  // collisions no longer find it there.
  EXPECT_EQ(robot->GetOctreeNode(), nullptr);
  EXPECT_FALSE(level->collisions->GetContext()->HasBody(robot->GetCollisionBody()));
  EXPECT_EQ(level->effect_positions.size(), 1u);
  EXPECT_FALSE(robot->IsFallFinished());

  robot->SetFallSpin(vector3_c(0.0f, 0.5f, 0.0f));
  float time = 0.1f;
  // At most 400 steps of 0.1 s, or 40 s: a fall that does not end fails the check below instead of
  // hanging the run.
  for (int i = 0; i < 400 && !robot->IsFallFinished(); ++i)
    robot->Update(time += 0.1f);
  EXPECT_TRUE(robot->IsFallFinished());
  // The limit is measured from lying flat: 90 − 30 = 60 degrees of pitch. The 0.01 rad leaves room
  // for rounding.
  EXPECT_GE(robot->GetOrientation().pitch, 60.0f * degree - 0.01f);
  EXPECT_TRUE(game_camera.IsShaking(level->level_time));
  const float pitch = robot->GetOrientation().pitch;
  // Once the fall is finished, further updates leave the pitch alone.
  robot->Update(time += 0.1f);
  EXPECT_FLOAT_EQ(robot->GetOrientation().pitch, pitch);
  // Dead robots take no more hits.
  robot->Hit(vector3_c(), 5.0f, nullptr);
  // Still one effect, so the second hit set off no second explosion.
  EXPECT_EQ(level->effect_positions.size(), 1u);
}

// Without a destroyed model the robot has no model at all after death, so code that reads it must
// expect null. With falling switched off, the fall counts as finished at once and the pitch stays
// 0.
TEST_F(robot_fixture_c, WithoutFallingOrADestroyedModel)
{
  DefineRobot("stiff", "explosion_anim fx\\blast.lws\nfall_down_when_die 0\n");
  robot_c* robot = Make("stiff", vector3_c());
  robot->Hit(vector3_c(), 5.0f, nullptr);
  robot->Update(0.1f);
  EXPECT_EQ(robot->GetState(), robot_dying);
  EXPECT_TRUE(robot->IsFallFinished());
  EXPECT_EQ(robot->GetModel(), nullptr);
  EXPECT_EQ(level->effect_positions.size(), 1u);
  robot->Update(0.2f);
  EXPECT_EQ(robot->GetOrientation().pitch, 0.0f);
}

TEST_F(robot_fixture_c, WalkPathsNeedTwoDistinctPoints)
{
  DefineRobot("mech", mech_text);
  robot_c* robot = Make("mech", vector3_c());
  auto path_of = [](const std::vector<vector3_c>& _points) {
    auto path = std::make_unique<walk_path_c>();
    // A walk path keeps x, y and z in separate channels. A point becomes one key in each of the
    // three, all at the same time, and the times count up from 1.
    for (int axis = 0; axis < 3; ++axis) {
      for (size_t i = 0; i < _points.size(); ++i) {
        envelope_key_t key;
        key.time = static_cast<float>(i + 1);
        key.value = axis == 0 ? _points[i].x : axis == 1 ? _points[i].y : _points[i].z;
        path->path[axis]->keys.push_back(key);
      }
    }
    return path;
  };
  struct case_t {
    const char* name;
    std::vector<vector3_c> points;
    size_t route_points; // 0: no route
  };
  // In the square, the repeated corner is dropped and the last point equals the first, so 5 points
  // leave 3 distinct ones. Closing the route adds the first again, which makes 4.
  const case_t cases[] = {
      {"one point", {{1.0f, 0.0f, 1.0f}}, 0},
      {"one point twice", {{1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}}, 0},
      {"a square with a repeated corner",
       {{0.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 50.0f}, {0.0f, 0.0f, 0.0f}},
       3},
  };
  for (const case_t& c : cases) {
    // The path is destroyed at the end of this statement, while the route is read afterwards and
    // followed later. The robot must therefore build a route of its own and keep no pointer to the
    // path.
    robot->SetWalkPath(path_of(c.points).get());
    const auto* route = dynamic_cast<const polyline_pathway_c*>(robot->GetWalkPath());
    if (c.route_points == 0) {
      EXPECT_EQ(route, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(route, nullptr) << c.name;
    EXPECT_TRUE(route->IsCyclic());
    EXPECT_FLOAT_EQ(route->GetRadius(), robot_c::path_radius);
    EXPECT_EQ(route->GetPoints().size(), c.route_points + 1) << c.name; // closed: the first again
    // A repeated point would make a segment of length 0, which has no direction to normalise.
    EXPECT_TRUE(std::isfinite(route->GetTotalLength()));
  }
  // A null path leaves the present route in place. This relies on the last case above having given
  // the robot one.
  robot->SetWalkPath(nullptr);
  EXPECT_NE(robot->GetWalkPath(), nullptr);

  // Patrolling follows the route and keeps to the ground.
  float time = 0.0f;
  for (int i = 0; i < 100; ++i)
    robot->Update(time += 0.1f);
  EXPECT_TRUE(std::isfinite(robot->GetPosition().x));
  EXPECT_FLOAT_EQ(robot->GetPosition().y, robot->GetHeightOffset());
  EXPECT_LT(robot->GetSpeed(), robot->GetMaxSpeed() + tolerance);
}

TEST_F(robot_fixture_c, OnATrackItAdvancesWhileAlive)
{
  DefineRobot("mech", mech_text);
  robot_c* robot = Make("mech", vector3_c());
  robot->SetTrackSpeed(10.0f);
  robot->Update(0.1f);
  // 10 units per second for 0.1 s gives 1.0. After death the next update adds nothing, so the
  // value stays.
  EXPECT_NEAR(robot->GetPosition().z, 1.0f, tolerance);
  robot->Hit(vector3_c(), 5.0f, nullptr);
  robot->Update(0.2f);
  EXPECT_NEAR(robot->GetPosition().z, 1.0f, tolerance);
}

TEST_F(robot_fixture_c, TheGroundProbeReaches50Below)
{
  DefineRobot("mech", mech_text);
  robot_c* robot = Make("mech", vector3_c(0.0f, 0.0f, 0.0f));
  level->surface_kind = 1;
  // The robot's position is at 2, its box centre, so the probe ends at 2 − 50 = −48. A surface at
  // −30 is found; one at −49 is not, and the last height found is kept.
  level->surface_height = -30.0f;
  robot->ProbeGround();
  EXPECT_FLOAT_EQ(robot->GetGroundHeight(), -30.0f);
  level->surface_height = -49.0f; // 51 below the robot's position
  robot->ProbeGround();
  EXPECT_FLOAT_EQ(robot->GetGroundHeight(), -30.0f);
}

TEST_F(robot_fixture_c, SteeringForcesAtLowSpeed)
{
  DefineRobot("mech", mech_text);
  robot_c* robot = Make("mech", vector3_c());
  // A tenth of the top speed is slow enough for the steering direction to be limited.
  robot->SetVelocity(vector3_c(0.0f, 0.0f, 0.1f * robot->GetMaxSpeed()));
  // Along the forward axis a force passes as it is.
  EXPECT_EQ(robot->AdjustRawSteeringForce(vector3_c(0.0f, 0.0f, 3.0f)), vector3_c(0.0f, 0.0f, 3.0f));
  // Nearly backwards it is turned into the cone of cosine 1 − 2 × 0.5⁹.
  const vector3_c turned = robot->AdjustRawSteeringForce(vector3_c(0.1f, 0.0f, -3.0f));
  EXPECT_NEAR(GetNormalized(turned).Dot(vector3_c(0.0f, 0.0f, 1.0f)), 1.0f - 2.0f * std::pow(0.5f, 9.0f), 1e-4f);

  // The smoothing rate: 9 × dt within [0.15, 0.4].
  struct case_t {
    float dt;
    float rate;
  };
  // 9 × 0.01 = 0.09 is raised to 0.15, 9 × 0.03 = 0.27 passes, and 9 × 0.1 = 0.9 is cut to 0.4.
  const case_t cases[] = {{0.01f, 0.15f}, {0.03f, 0.27f}, {0.1f, 0.4f}};
  for (const case_t& c : cases) {
    // A new robot for each case, because the smoothed acceleration carries over between calls.
    // Starting from 0 with a force of 1, the result is the rate itself.
    robot_c* fresh = Make("mech", vector3_c(100.0f, 0.0f, 0.0f));
    fresh->SetVelocity(vector3_c());
    fresh->ApplySteeringForce(vector3_c(0.0f, 0.0f, 1.0f), c.dt);
    EXPECT_NEAR(fresh->GetSmoothedAcceleration().z, c.rate, 1e-5f) << c.dt;
  }
}

TEST_F(robot_fixture_c, StandingStillKeepsTheHeadingWhileUpFollowsTheGround)
{
  DefineRobot("mech", mech_text);
  robot_c* robot = Make("mech", vector3_c(), euler_c(0.5f, 0.0f, 0.0f));
  robot->SetVelocity(vector3_c());
  const euler_c before = robot->GetOrientation();
  level->surface_kind = 1;
  level->surface_normal = GetNormalized(vector3_c(1.0f, 1.0f, 0.0f));
  // The probe reads the surface's normal and has to come before the local space is updated from
  // it.
  robot->ProbeGround();
  // A velocity of zero has no direction to turn to, so heading and pitch stay, while the up axis
  // leans towards the normal's positive x.
  robot->UpdateLocalSpace(vector3_c(), 0.1f);
  EXPECT_EQ(robot->GetOrientation().heading, before.heading);
  EXPECT_EQ(robot->GetOrientation().pitch, before.pitch);
  EXPECT_GT(robot->GetFrame().up.x, 0.0f);
}

TEST_F(robot_fixture_c, RobotsStepAsideForEachOther)
{
  DefineRobot("mech", mech_text);
  // Head-on: each steps to its own side, which are opposite.
  robot_c* north = Make("mech", vector3_c(0.0f, 0.0f, 0.0f));
  robot_c* south = Make("mech", vector3_c(0.0f, 0.0f, 40.0f), euler_c(3.1415927f, 0.0f, 0.0f));
  // The lists contain the robot that is steering too, so it must skip itself among its neighbours.
  const std::vector<game_object_c*> both{north, south};
  const vector3_c north_force = north->SteerToAvoidNeighbors(2.5f, both);
  const vector3_c south_force = south->SteerToAvoidNeighbors(2.5f, both);
  ASSERT_GT(north_force.Length(), 0.0f);
  // The force is the robot's full acceleration along its own side axis. The two face each other,
  // so their side axes point opposite ways and they pass on different sides.
  EXPECT_NEAR(north_force.Dot(north->GetFrame().side), north->GetAcceleration(), tolerance);
  EXPECT_NEAR(south_force.Dot(south->GetFrame().side), south->GetAcceleration(), tolerance);
  EXPECT_LT(GetNormalized(north_force).Dot(GetNormalized(south_force)), -0.99f);

  // Crossing: the slower one keeps its way.
  robot_c* slow = Make("mech", vector3_c(200.0f, 0.0f, 0.0f));
  robot_c* fast = Make("mech", vector3_c(200.0f, 0.0f, 20.0f), euler_c(1.5707964f, 0.0f, 0.0f));
  const vector3_c across = GetNormalized(fast->GetDirection());
  // Both reach (200, y, 20) at about the same time.
  fast->SetPosition(fast->GetPosition() - across * 20.0f);
  slow->SetVelocity(vector3_c(0.0f, 0.0f, 10.0f));
  fast->SetVelocity(across * 10.5f);
  const std::vector<game_object_c*> crossing{slow, fast};
  EXPECT_EQ(slow->SteerToAvoidNeighbors(2.5f, crossing), vector3_c());
  EXPECT_GT(fast->SteerToAvoidNeighbors(2.5f, crossing).Length(), 0.0f);
}

// A wreck for the destroyed robot, and whether it keeps a node named like
// the gun the muzzle flash hangs from.
struct robot_wreck_case_t {
  const char* label;
  // Appended to the robot's script; an empty text means that no model replaces the walker.
  const char* destroyed_line;
  bool keeps_gun;
};

// Runs its tests once for each wreck case, on top of the robot fixture's level.
class robot_wreck_test : public robot_fixture_c, public testing::WithParamInterface<robot_wreck_case_t> {
protected:
  robot_wreck_test()
  {
    DefineFlashingLaser();
    // A wreck whose gun sits lower and farther ahead than the walker's.
    auto* wreck = new aggregate_c("wreck_gun", nullptr);
    wreck->AddObject(BoxObject("hull", vector3_c(-1.0f, 0.0f, -1.0f), vector3_c(1.0f, 1.0f, 1.0f)));
    // Written in capitals on purpose of the lookup: the slot asks for gun, and the wreck's node
    // must be found regardless of case. Its different place tells the two guns apart.
    wreck->AddObject(new null_object_c("GUN"))->position = vector3_c(0.0f, 1.0f, 3.0f);
    level->AddModel("models\\mech_gun_d.k7s", wreck);
  }
  // Reads the stored transformation, so the node's place must have been calculated since it last
  // moved.
  static vector3_c WorldPlace(const entity_c* _node) { return _node->GetWorldTransformation().GetTranslation(); }
};

// The robot dies while its muzzle flash still burns: the model the flash
// hangs from is released for the wreck.
TEST_P(robot_wreck_test, AFlashOutlivesTheModelItWasShownOn)
{
  DefineRobot("mech", std::string("weapon_slot 0 gun\nadd_weapon lsrg flsh\nstart_energy 2\n") +
                          GetParam().destroyed_line);
  // Placed off the origin and turned, so that a local position taken for a world one gives a
  // visible difference.
  robot_c* robot = Make("mech", vector3_c(5.0f, 0.0f, 0.0f), euler_c(0.5f, 0.0f, 0.0f));
  level->level_time = 1.0f;
  robot->Update(1.0f);
  PlaceNodes(robot);
  ASSERT_TRUE(robot->GetWeapons().at(0)->Fire(1.0f));
  ASSERT_EQ(robot->GetAttachedEffects().size(), 1u);
  effect_c* flash = robot->GetAttachedEffects()[0];
  ASSERT_NE(flash->GetObject(), nullptr);
  ASSERT_NE(flash->GetObject()->parent, nullptr);
  // Copied as a value now, because the gun node goes away with the walker's model.
  const vector3_c gun_place = WorldPlace(flash->GetObject()->parent);

  robot->Hit(vector3_c(), 5.0f, nullptr);
  robot->Update(1.1f);
  ASSERT_EQ(robot->GetModelKind(), 1);
  null_object_c* object = flash->GetObject();
  // Null both when there is no model and when the wreck is a single object; the one with a gun is
  // an aggregate.
  const auto* wreck = dynamic_cast<const aggregate_c*>(robot->GetModel());
  const bool in_scene = std::find(level->scene_objects.begin(), level->scene_objects.end(), object) !=
                        level->scene_objects.end();
  // If the wreck has a gun, the flash moves to it and stays attached to the robot. Otherwise it
  // leaves the robot and becomes an object of the scene, without a parent.
  if (GetParam().keeps_gun) {
    ASSERT_NE(wreck, nullptr);
    EXPECT_EQ(flash->GetParent(), robot);
    EXPECT_EQ(flash->GetParentModel(), wreck);
    ASSERT_NE(object->parent, nullptr);
    EXPECT_EQ(object->parent->name, "GUN");
    EXPECT_EQ(robot->GetAttachedEffects(), (std::vector<effect_c*>{flash}));
    EXPECT_FALSE(in_scene);
    // The flash goes where the wreck's gun goes.
    robot->Update(1.2f);
    PlaceNodes(robot);
    const vector3_c expected = WorldPlace(object->parent);
    EXPECT_NEAR((WorldPlace(object) - expected).Length(), 0.0f, tolerance);
  } else {
    EXPECT_EQ(flash->GetParent(), nullptr);
    EXPECT_TRUE(robot->GetAttachedEffects().empty());
    EXPECT_TRUE(in_scene) << "still shown, in the world";
    EXPECT_EQ(object->parent, nullptr);
    // It burns on where the gun was.
    level->effects->Tick(1.2f);
    // Without a parent the object's own position is its world position, so it can be compared
    // directly with the saved place.
    EXPECT_NEAR((object->position - gun_place).Length(), 0.0f, tolerance);
  }

  // Runs on to nearly 4 s so that the flash burns out. It must then be gone from the level's
  // effects and from the robot's list.
  for (float t = 1.3f; t < 4.0f; t += 0.1f) {
    level->level_time = t;
    level->effects->Tick(t);
    robot->Update(t);
  }
  EXPECT_TRUE(level->effects->GetEffects().empty());
  EXPECT_TRUE(robot->GetAttachedEffects().empty());
  if (wreck != nullptr) {
    // The hull and the gun: the flash has left nothing behind in the wreck and has not taken the
    // gun along.
    EXPECT_EQ(wreck->GetObjects().size(), 2u);
  }
}

// Where the robot's newest bullet started.
vector3_c NewestBulletPlace(actors_test::actor_level_c& _level)
{
  std::vector<int> ids;
  _level.objects.GetGameObjectIds(MakeClassId("bull"), ids);
  // With no bullet to report, the place is so far off that a comparison with a gun's place fails.
  if (ids.empty())
    return vector3_c(1e9f, 1e9f, 1e9f);
  // Takes the last id as the newest bullet, which relies on the ids being listed in order of
  // creation.
  const auto* bullet = dynamic_cast<const bullet_c*>(_level.objects.GetGameObject(ids.back()));
  return bullet != nullptr ? bullet->GetLaunchPosition() : vector3_c(1e9f, 1e9f, 1e9f);
}

// The walker's model is released for the wreck: its gun goes with it, and
// the weapon shoots from the wreck's gun or not at all.
TEST_P(robot_wreck_test, TheWeaponMovesToTheWrecksGun)
{
  DefineRobot("mech", std::string("weapon_slot 0 gun\nadd_weapon lsrg rgun\nstart_energy 2\n") +
                          GetParam().destroyed_line);
  robot_c* robot = Make("mech", vector3_c(5.0f, 0.0f, 0.0f), euler_c(0.5f, 0.0f, 0.0f));
  weapon_c* weapon = robot->GetWeapons().at(0);
  robot->Hit(vector3_c(), 5.0f, nullptr);
  robot->Update(1.0f);
  ASSERT_EQ(robot->GetModelKind(), 1);

  // Without a wreck the model is null, and the search is expected to give null as well.
  const null_object_c* gun = FindModelChild(robot->GetModel(), "gun");
  ASSERT_EQ(gun != nullptr, GetParam().keeps_gun);
  // The slot itself remains even when its node is null, so the weapon has to check the node before
  // it shoots.
  ASSERT_EQ(weapon->GetSlots().size(), 1u);
  EXPECT_EQ(weapon->GetCurrentSlot().node, gun);

  // Bullets are counted from here, so the comparison covers just the shot below.
  const int bullets = CountBullets();
  if (robot->GetModel() != nullptr)
    PlaceNodes(robot);
  const bool fired = weapon->Fire(2.0f);
  EXPECT_EQ(fired, GetParam().keeps_gun);
  EXPECT_EQ(CountBullets(), bullets + (GetParam().keeps_gun ? 1 : 0));
  if (gun != nullptr) {
    EXPECT_NEAR((NewestBulletPlace(*level) - WorldPlace(gun)).Length(), 0.0f, tolerance);
  }
}

// A destroyed robot goes back to the pool and comes out whole: it scans and
// shoots from the gun of its new model.
TEST_P(robot_wreck_test, AReusedRobotShootsFromItsNewGun)
{
  DefineRobot("mech", std::string("weapon_slot 0 gun\nadd_weapon lsrg rgun\nstart_energy 2\n") +
                          GetParam().destroyed_line);
  robot_c* robot = Make("mech", vector3_c());
  robot->Hit(vector3_c(), 5.0f, nullptr);
  robot->Update(1.0f);
  ASSERT_EQ(robot->GetModelKind(), 1);
  // Removal is completed when the level processes its objects; after that the pool can hand the
  // robot out again.
  robot->Remove();
  level->objects.Process(1.5f);

  level->level_time = 2.0f;
  robot_c* again = Make("mech", vector3_c());
  // The same object must come back, otherwise nothing below would be about reuse. What its death
  // changed, the model and the weapon's node, has to be restored.
  ASSERT_EQ(again, robot);
  ASSERT_EQ(again->GetModelKind(), 0);
  const null_object_c* gun = FindModelChild(again->GetModel(), "gun");
  ASSERT_NE(gun, nullptr);
  weapon_c* weapon = again->GetWeapons().at(0);
  ASSERT_EQ(weapon->GetSlots().size(), 1u);
  // The slot must point into the new model, since the node it held before belonged to the wreck or
  // was null.
  EXPECT_EQ(weapon->GetCurrentSlot().node, gun);

  PlaceNodes(again);
  world_test::collider_c* enemy = AddTarget(MakeClassId("aipl"), 100, vector3_c(0.0f, 2.0f, 100.0f));
  // A scan that finds the enemy shows that the reused robot is alive and sets its weapon targets
  // again.
  Send(again, TIME, 0.0f);
  EXPECT_EQ(again->GetWeaponTargets().at(0), enemy);
  const int bullets = CountBullets();
  weapon->Update(2.1f);
  again->Update(2.1f);
  EXPECT_EQ(again->GetState(), robot_attack);
  EXPECT_EQ(CountBullets(), bullets + 1);
  EXPECT_NEAR((NewestBulletPlace(*level) - WorldPlace(gun)).Length(), 0.0f, tolerance);
}

// The three cases are a wreck with a gun, one without, and no wreck. The labels become part of the
// test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Wrecks, robot_wreck_test,
    testing::Values(robot_wreck_case_t{"GunKept", "destroyed_model models\\mech_gun_d.k7s\n", true},
                    robot_wreck_case_t{"GunLost", "destroyed_model models\\mech_d.k7s\n", false},
                    robot_wreck_case_t{"NoWreck", "", false}),
    [](const testing::TestParamInfo<robot_wreck_case_t>& _info) { return _info.param.label; });

} // namespace
