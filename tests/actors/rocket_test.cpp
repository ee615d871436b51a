/*
 * Checks a homing rocket and the launcher that fires it against a simulated level whose surface,
 * sight hit, effects and clock the tests set or read directly. Three fixtures build on each other:
 * the base one defines rocket types as parameter sets plus command scripts and steps a launched
 * rocket through time, the second measures the direction a rocket leaves in, and the third puts a
 * launcher on a carrier with two muzzles. Control runs from a script text through object creation
 * to Launch or Fire, then through repeated Update calls until the rocket is removed. A removed
 * rocket stays listed until the level's object list is processed, so tests that reuse the level or
 * count rockets call Process in between.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/weapons/rocket.h"
#include "actors/weapons/rocket_launcher.h"
#include "foundation/command.h"
#include "scene/camera.h"
#include "scene/water.h"
#include "world/game_math.h"
#include "world/steering.h"

using actors_test::actor_fixture_c;
using actors_test::carrier_c;
using world_test::collider_c;

namespace {

constexpr float tolerance = 1e-4f;
const class_id_t rocket_class = MakeClassId("rckt");
const class_id_t launcher_class = MakeClassId("rlau");
const class_id_t plane_class = MakeClassId("aipl");
// The same seven numbers, in the same order, that the launcher tests write as
// "projectile_characteristics 100 0 50 0 0.15 5 4", so rockets launched by hand and by a launcher
// fly alike.
const unit_characteristics_t fast{100.0f, 0.0f, 50.0f, 0.0f, 0.15f, 5.0f, 4.0f};

class rocket_fixture_c : public actor_fixture_c {
protected:
  // Defines "rock" with different effects for object hits and terrain hits, so that a test can
  // tell from the recorded call which one was chosen. Both effect names get an empty object as
  // their model.
  rocket_fixture_c()
  {
    DefineRocket("rock", "add_explosion fx\\boom.k7s\nadd_terrain_explosion fx\\dirt.k7s\n");
    level->AddModel("fx\\boom.k7s", new null_object_c("boom"));
    level->AddModel("fx\\dirt.k7s", new null_object_c("dirt"));
  }

  // A rocket type whose model is a cube of half size 0.5.
  void DefineRocket(const char* _type, const std::string& _text, float _power = 10.0f)
  {
    // The parameter set names a script file, and the file's text holds the commands that set the
    // rocket's behaviour. Both must be in place before Make creates a rocket of this type.
    param_set_c& set = Set("rckt", _type);
    const std::string file = std::string("data\\") + _type + ".txt";
    set.AddString(param_id_geom, "models\\rocket.k7s");
    set.AddString(param_id_scr, file.c_str());
    set.AddVector(MakeClassId("scal"), vector3_c(1.0f, 1.0f, 1.0f));
    set.AddFloat(MakeClassId("powr"), _power);
    files->AddFile(file, _text);
    // Tests call this again for further types, and all of them share one model, so the model is
    // added the first time and found from then on.
    if (level->engine->GetResourceCache().FindResource("models\\rocket.k7s") == nullptr)
      level->AddModel("models\\rocket.k7s", world_test::CubeObject(0.5f).release());
  }
  rocket_c* Make(const char* _type, const vector3_c& _position)
  {
    rocket_c* rocket = MakeObject<rocket_c>(rocket_class, _type, _position);
    EXPECT_NE(rocket, nullptr);
    return rocket;
  }
  // Fills a launch record with an expiry time of 100, far beyond the times the tests fly to, so a
  // removal means a hit unless the test sets an earlier expiry. The characteristics are passed by
  // pointer and must outlive the Launch call; null is allowed here to test the refusal.
  rocket_launch_t Record(game_object_c* _shooter, const vector3_c& _direction, game_object_c* _target = nullptr,
                         const unit_characteristics_t* _characteristics = &fast)
  {
    rocket_launch_t launch;
    launch.shooter = _shooter;
    launch.expiry_time = 100.0f;
    launch.max_prediction_time = 3.0f;
    launch.target = _target;
    launch.direction = _direction;
    launch.characteristics = _characteristics;
    return launch;
  }
  // Updates every 1/20 s from _from until the rocket is removed or _to.
  void Fly(rocket_c* _rocket, float _from, float _to)
  {
    // The removal check comes before each Update, so a rocket that has hit something gets no
    // further step. The first step is at _from itself, and the last is the greatest multiple of
    // 0.05 past it that does not exceed _to.
    for (float time = _from; time <= _to && !_rocket->IsRemoved(); time += 0.05f)
      _rocket->Update(time);
  }
  bool Played(const std::string& _call) const
  {
    // Matches the whole recorded string, so callers pass the word "effect", a space and the exact
    // path.
    return std::find(level->calls.begin(), level->calls.end(), _call) != level->calls.end();
  }

  collider_c shooter{plane_class, 1, 1.0f};
};

// Covers a direct hit followed by the explosion at the same spot, which reaches the struck object
// a second time with less force.
TEST_F(rocket_fixture_c, ARocketHitsTheObjectInItsPathAndItsBlastHitsItToo)
{
  collider_c* target = AddTarget(plane_class, 2, {0.0f, 0.0f, 20.0f});
  // A rocket starts with its shooter's speed, here equal to the limit in the characteristics. At
  // 100 units per second the target 20 units away is reached in about 0.2 s, well inside the flown
  // second.
  shooter.SetVelocity(vector3_c(0.0f, 0.0f, 100.0f));
  rocket_c* rocket = Make("rock", vector3_c());
  rocket->Launch(Record(&shooter, {0.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(rocket->IsActive());
  EXPECT_EQ(rocket->GetShooter(), &shooter);
  // The radius is half the diagonal of the model cube: half size 0.5 along three axes gives
  // sqrt(3) * 0.5, about 0.866.
  EXPECT_NEAR(rocket->GetRadius(), std::sqrt(3.0f) * 0.5f, tolerance);
  Fly(rocket, 1.0f, 2.0f);
  ASSERT_TRUE(rocket->IsRemoved());
  // The first entry is the impact with the full power of 10; the second is the blast, weakened by
  // distance and therefore strictly between 0 and 10.
  ASSERT_EQ(target->hits.size(), 2u);
  EXPECT_FLOAT_EQ(target->hits[0], 10.0f);
  EXPECT_GT(target->hits[1], 0.0f);
  EXPECT_LT(target->hits[1], 10.0f);
  EXPECT_EQ(target->hit_source, &shooter);
  EXPECT_TRUE(Played("effect fx\\boom.k7s"));
  // Removal also switches off the state that Launch set up: activity, steering and the model's
  // visible flag. The reuse test further down relies on a new launch bringing them back.
  EXPECT_FALSE(rocket->IsActive());
  EXPECT_EQ(rocket->GetSteering(), nullptr);
  EXPECT_EQ(rocket->GetModel()->GetFlags() & object_visible, 0u);
}

TEST_F(rocket_fixture_c, APursuingRocketTurnsOntoItsTarget)
{
  DefineRocket("hunt", "traditional 1\nadd_explosion fx\\boom.k7s\n");
  // Differs from the shared characteristics in the thrust alone, 120 instead of 50, which gives
  // the rocket more force to turn with.
  const unit_characteristics_t agile{100.0f, 0.0f, 120.0f, 0.0f, 0.15f, 5.0f, 4.0f};
  // Flown straight the rocket would pass it 20 units aside.
  collider_c* target = AddTarget(plane_class, 2, {20.0f, 0.0f, 250.0f});
  shooter.SetVelocity(vector3_c(0.0f, 0.0f, 100.0f));
  rocket_c* rocket = Make("hunt", vector3_c());
  // The type is traditional, so it leaves exactly along +z despite the distant target; whatever
  // turn brings it onto the target comes from its steering in flight.
  rocket->Launch(Record(&shooter, {0.0f, 0.0f, 1.0f}, target, &agile));
  Fly(rocket, 1.0f, 5.0f);
  ASSERT_TRUE(rocket->IsRemoved());
  ASSERT_FALSE(target->hits.empty());
  EXPECT_FLOAT_EQ(target->hits[0], 10.0f);
}

// Checks three things about the blast at the end of a rocket's life: it weakens linearly with
// distance, it stops at 30 units and it spares the shooter even at 5 units.
TEST_F(rocket_fixture_c, ARocketWhoseLifeEndsBlastsAllButItsShooterWithinThirtyUnits)
{
  // No speed limit: the rocket stays where it was launched.
  const unit_characteristics_t still;
  collider_c* near = AddTarget(plane_class, 2, {0.0f, 0.0f, 10.0f});
  collider_c* far = AddTarget(plane_class, 3, {0.0f, 0.0f, 31.0f});
  collider_c* own = AddTarget(plane_class, 4, {0.0f, 0.0f, 5.0f});
  rocket_c* rocket = Make("rock", vector3_c());
  rocket_launch_t launch = Record(own, {0.0f, 0.0f, 1.0f}, nullptr, &still);
  launch.expiry_time = 3.0f;
  rocket->Launch(launch);
  // The last step falls at 2.95, because the next one at 3.0 exceeds 2.99. The rocket must
  // therefore still be there, and the single Update at 3.0 shows that reaching the expiry time
  // exactly is enough to end it.
  Fly(rocket, 1.0f, 2.99f);
  EXPECT_FALSE(rocket->IsRemoved());
  EXPECT_EQ(rocket->GetPosition(), vector3_c());
  rocket->Update(3.0f);
  ASSERT_TRUE(rocket->IsRemoved());
  ASSERT_EQ(near->hits.size(), 1u);
  // At 10 of 30 units two thirds of the power are left: (1 - 10 / 30) * 10 is about 6.67.
  EXPECT_NEAR(near->hits[0], (1.0f - 10.0f / 30.0f) * 10.0f, tolerance);
  EXPECT_EQ(near->hit_source, own);
  EXPECT_TRUE(far->hits.empty());
  EXPECT_TRUE(own->hits.empty());
  ASSERT_FALSE(level->effect_positions.empty());
  EXPECT_EQ(level->effect_positions.back(), vector3_c());
}

TEST_F(rocket_fixture_c, GroundAndWaterBothGiveTheTerrainExplosion)
{
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    // Each pass starts with an empty call record; otherwise the effect played in the first pass
    // would satisfy the check in the second.
    level->calls.clear();
    level->surface_kind = kind;
    level->surface_height = -10.0f;
    shooter.SetVelocity(vector3_c(0.0f, 0.0f, 100.0f));
    rocket_c* rocket = Make("rock", vector3_c());
    rocket->Launch(Record(&shooter, {0.0f, -1.0f, 0.0f}));
    Fly(rocket, 1.0f, 2.0f);
    ASSERT_TRUE(rocket->IsRemoved());
    EXPECT_TRUE(Played("effect fx\\dirt.k7s"));
    EXPECT_FALSE(Played("effect fx\\boom.k7s"));
    // The effect belongs at the surface point that was hit, at height -10, and not at the rocket's
    // position at the start or end of the step.
    EXPECT_NEAR(level->effect_positions.back().y, -10.0f, tolerance);
    // Drops the removed rocket from the object list before the next pass launches a new one.
    level->objects.Process(3.0f);
  }
}

// Covers the choice of effect on a terrain hit: the terrain explosion if the script names one,
// else the ordinary explosion, and nothing at all once no_terrain_explosion_anim is given.
TEST_F(rocket_fixture_c, TerrainExplosionFallsBackToTheExplosionOrNothing)
{
  struct case_t {
    const char* text;
    const char* played; // null: no effect at all
  };
  // The first script lacks a terrain explosion and must fall back to the ordinary one. The second
  // names both, so the silence can only come from its last command.
  const case_t cases[] = {
      {"add_explosion fx\\boom.k7s\n", "effect fx\\boom.k7s"},
      {"add_explosion fx\\boom.k7s\nadd_terrain_explosion fx\\dirt.k7s\nno_terrain_explosion_anim\n", nullptr},
  };
  const char* types[] = {"fall", "none"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    level->calls.clear();
    DefineRocket(types[i], cases[i].text);
    level->surface_kind = 1;
    level->surface_height = -10.0f;
    shooter.SetVelocity(vector3_c(0.0f, 0.0f, 100.0f));
    rocket_c* rocket = Make(types[i], vector3_c());
    rocket->Launch(Record(&shooter, {0.0f, -1.0f, 0.0f}));
    Fly(rocket, 1.0f, 2.0f);
    ASSERT_TRUE(rocket->IsRemoved());
    // When no effect is expected, the list of positions is checked instead of a name, so an effect
    // under any name fails the test.
    if (cases[i].played != nullptr)
      EXPECT_TRUE(Played(cases[i].played));
    else
      EXPECT_TRUE(level->effect_positions.empty());
    // Without this the position left by the first case's explosion would make the second case's
    // check for an empty list fail.
    level->effect_positions.clear();
  }
}

TEST_F(rocket_fixture_c, ARocketUnderASurfaceIsCaughtByTheVerticalRay)
{
  // The stretch runs level under a surface that the straight-down ray from
  // 10000 finds.
  level->surface_kind = 1;
  level->surface_height = 8000.0f;
  shooter.SetVelocity(vector3_c(0.0f, 0.0f, 100.0f));
  // The rocket starts 10 units below the surface and flies level, so its own path does not cross
  // the surface at 8000. The ray down from 10000 meets that surface before it gets to the rocket
  // at 7990.
  rocket_c* rocket = Make("rock", vector3_c(0.0f, 7990.0f, 0.0f));
  rocket->Launch(Record(&shooter, {0.0f, 0.0f, 1.0f}));
  Fly(rocket, 1.0f, 2.0f);
  ASSERT_TRUE(rocket->IsRemoved());
  // The hit is placed straight above the rocket: the height comes from the surface, while z is the
  // rocket's own.
  EXPECT_NEAR(level->effect_positions.back().y, 8000.0f, tolerance);
  EXPECT_NEAR(level->effect_positions.back().z, rocket->GetPosition().z, tolerance);

  // Above the surface the vertical ray finds no hit.
  level->surface_height = 7000.0f;
  // Here the surface at 7000 lies 500 units below the rocket, so the ray reaches the rocket's
  // height first. The same level flight goes on undisturbed.
  rocket_c* above = Make("rock", vector3_c(0.0f, 7500.0f, 0.0f));
  above->Launch(Record(&shooter, {0.0f, 0.0f, 1.0f}));
  Fly(above, 3.0f, 3.5f);
  EXPECT_FALSE(above->IsRemoved());
}

// Launch needs both a shooter and characteristics. A refusal leaves the rocket idle but still
// usable, as the third call on the same object shows.
TEST_F(rocket_fixture_c, LaunchIsRefusedWithoutShooterAndWhenLaunched)
{
  rocket_c* rocket = Make("rock", vector3_c());
  EXPECT_EQ(rocket->Launch(Record(nullptr, {0.0f, 0.0f, 1.0f})), nullptr);
  EXPECT_FALSE(rocket->IsActive());
  EXPECT_EQ(rocket->GetSteering(), nullptr);
  rocket->Launch(Record(&shooter, {0.0f, 0.0f, 1.0f}, nullptr, nullptr));
  EXPECT_FALSE(rocket->IsActive());

  rocket->Launch(Record(&shooter, {0.0f, 0.0f, 1.0f}));
  arbitrator_c* steering = rocket->GetSteering();
  ASSERT_NE(steering, nullptr);
  // A launched rocket is steered by a single pursuit behaviour with full weight, even when it has
  // no target.
  ASSERT_EQ(steering->GetEntries().size(), 1u);
  EXPECT_FLOAT_EQ(steering->GetEntries()[0].weight, 1.0f);
  EXPECT_NE(dynamic_cast<pursuit_behavior_c*>(steering->GetEntries()[0].behavior), nullptr);
  // A second launch in another direction must change nothing: the steering object is the same one
  // and the nose still points along +z instead of +x.
  rocket->Launch(Record(&shooter, {1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(rocket->GetSteering(), steering);
  EXPECT_NEAR(rocket->GetFrame().forward.z, 1.0f, tolerance);
}

// Removed rockets are kept for reuse, so whatever state a flight leaves behind must be reset
// before the next one.
TEST_F(rocket_fixture_c, APooledRocketLaunchesAgain)
{
  shooter.SetVelocity(vector3_c(0.0f, 0.0f, 100.0f));
  rocket_c* rocket = Make("rock", vector3_c());
  rocket_launch_t launch = Record(&shooter, {0.0f, 0.0f, 1.0f});
  launch.expiry_time = 1.5f;
  rocket->Launch(launch);
  Fly(rocket, 1.0f, 2.0f);
  ASSERT_TRUE(rocket->IsRemoved());
  // Processing the object list is what makes the removed rocket available again; it has to happen
  // before the next Make for that call to return the same object.
  level->objects.Process(2.0f);
  rocket_c* again = Make("rock", vector3_c(5.0f, 0.0f, 0.0f));
  // The equal pointers prove the reuse. The checks after it then show that position, activity,
  // steering and visibility belong to the new launch.
  EXPECT_EQ(again, rocket);
  EXPECT_EQ(again->GetPosition(), vector3_c(5.0f, 0.0f, 0.0f));
  again->Launch(Record(&shooter, {0.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(again->IsActive());
  EXPECT_NE(again->GetSteering(), nullptr);
  EXPECT_NE(again->GetModel()->GetFlags() & object_visible, 0u);
}

// Deviation: the shooter at the origin looking along +z.
class deviation_fixture_c : public rocket_fixture_c {
protected:
  // The deviation d behind a launch direction blended with the record's
  // direction r: the result bisects d and r when the factor is 0.
  static void ExpectDeviation(const vector3_c& _d, float _side_sign, float _side_min, float _side_max)
  {
    // Dividing by the forward part turns the direction into slopes, sideways and upwards per unit
    // forward, which do not depend on its length. The sign maps both sides onto one positive
    // range. A failed assertion leaves this helper only, and the calling test goes on.
    ASSERT_GT(_d.z, 0.0f);
    const float side = _d.x / _d.z * _side_sign;
    const float up = _d.y / _d.z;
    EXPECT_GE(side, _side_min - tolerance);
    EXPECT_LE(side, _side_max + tolerance);
    EXPECT_GE(up, 0.2f - tolerance);
    EXPECT_LE(up, 0.75f + tolerance);
  }
  // Launches a fresh rocket at the given target and returns its nose direction before any Update,
  // so steering has had no chance to alter it.
  vector3_c LaunchAt(const char* _type, const vector3_c& _at, const vector3_c& _target_at)
  {
    target.SetPosition(_target_at);
    rocket_c* rocket = Make(_type, _at);
    rocket->Launch(Record(&shooter, along, &target));
    return rocket->GetFrame().forward;
  }

  collider_c target{plane_class, 9, 1.0f};
  const vector3_c along{0.0f, 0.0f, 1.0f};
};

TEST_F(deviation_fixture_c, ADistantTargetThrowsTheRocketAwayFromItsShooter)
{
  // With a factor of 1 the launcher's direction has no share in the result, so the rocket's nose
  // is the deviation itself and can be checked without further conversion.
  DefineRocket("dev1", "deviation_factor 1\n");
  struct case_t {
    float x;         // the rocket's offset from the shooter
    float side_sign; // the side it leaves to
    float side_min, side_max;
  };
  // A rocket at x = -2 must leave towards +x and one at x = 2 towards -x, with the same limits on
  // either side.
  for (const case_t& c : {case_t{-2.0f, 1.0f, 0.35f, 1.0f}, case_t{2.0f, -1.0f, 0.35f, 1.0f}}) {
    SCOPED_TRACE(c.x);
    ExpectDeviation(LaunchAt("dev1", {c.x, 0.0f, 0.0f}, {0.0f, 0.0f, 200.0f}), c.side_sign, c.side_min, c.side_max);
  }
  // On the centre line a random side, a quarter as far.
  const vector3_c centre = LaunchAt("dev1", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 200.0f});
  // The side is random, so its sign is read from the result. A quarter of the usual range 0.35 to
  // 1 is 0.0875 to 0.25.
  ExpectDeviation(centre, centre.x > 0.0f ? 1.0f : -1.0f, 0.0875f, 0.25f);
}

TEST_F(deviation_fixture_c, ANearTargetOrATraditionalRocketLeavesAlongTheLauncher)
{
  DefineRocket("trad", "traditional 1\n");
  // The target is 80 units away here and 200 in the tests that expect a deviation. The traditional
  // type is tried at 500 units, so distance cannot be what keeps it straight.
  EXPECT_EQ(LaunchAt("rock", {-2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 80.0f}), along);
  EXPECT_EQ(LaunchAt("trad", {-2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 500.0f}), along);
  // No target: no deviation either.
  rocket_c* rocket = Make("rock", {-2.0f, 0.0f, 0.0f});
  rocket->Launch(Record(&shooter, along));
  EXPECT_EQ(rocket->GetFrame().forward, along);
}

TEST_F(deviation_fixture_c, FactorZeroBisectsTheDeviationAndTheLauncherDirection)
{
  DefineRocket("dev0", "deviation_factor -3\n"); // clamped to 0
  const vector3_c result = LaunchAt("dev0", {-2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 200.0f});
  // Mirrors the launcher's direction about the result to recover the deviation. If the deviation
  // stood 40 degrees off the launcher's direction, the result would stand at 20, and mirroring
  // leads back to 40.
  const vector3_c deviation = result * (2.0f * result.Dot(along)) - along;
  // Mirroring keeps the length only if the result is a unit vector, so this also checks that the
  // blended direction was normalized.
  EXPECT_NEAR(deviation.Length(), 1.0f, tolerance);
  ExpectDeviation(deviation, 1.0f, 0.35f, 1.0f);
}

TEST_F(deviation_fixture_c, TheDeviationTurnsWithTheShooter)
{
  DefineRocket("dev1", "deviation_factor 1\n");
  // Nose along +x: the rocket on the shooter's left at z > 0? Whichever
  // side, it leaves mostly along the shooter's nose and upwards.
  shooter.SetOrientation(euler_c(1.5707964f, 0.0f, 0.0f));
  // The offset is given in the shooter's frame and rotated with it, which puts the rocket in the
  // same relative place as x = -2 in the unrotated test. The target lies 200 units along the
  // turned nose.
  vector3_c left(-2.0f, 0.0f, 0.0f);
  left.Rotate(shooter.GetOrientation());
  const vector3_c d = LaunchAt("dev1", left, {200.0f, 0.0f, 0.0f});
  // In the shooter's frame the rocket on its left leaves to its right.
  vector3_c right(1.0f, 0.0f, 0.0f);
  right.Rotate(shooter.GetOrientation());
  const vector3_c nose = shooter.GetDirection();
  // Dividing by the part along the nose gives the same slopes as ExpectDeviation, which cannot be
  // used here because it takes +z as forward.
  EXPECT_GE(d.Dot(right) / d.Dot(nose), 0.35f - tolerance);
  EXPECT_GE(d.y / d.Dot(nose), 0.2f - tolerance);
}

// The launcher on a carrier with two guns.
class launcher_fixture_c : public rocket_fixture_c {
protected:
  // Registers the script and its parameter set, creates the launcher through the object list and
  // installs it on the carrier. The script is read during this call, so a malformed one throws out
  // of here.
  rocket_launcher_c* MakeLauncher(const std::string& _text, const char* _type = "gun")
  {
    const std::string file = std::string("data\\") + _type + ".txt";
    files->AddFile(file, _text);
    Set("rlau", _type).AddString(param_id_scr, file.c_str());
    object_desc_t desc;
    desc.class_id = launcher_class;
    desc.param_id = MakeClassId(_type);
    auto* launcher =
        dynamic_cast<rocket_launcher_c*>(level->objects.GetGameObject(level->objects.AddGameObject(desc, 0)));
    EXPECT_NE(launcher, nullptr);
    // The function returns a value, which rules out a fatal assertion, so a failed cast is
    // recorded above and then guarded against here.
    if (launcher != nullptr)
      launcher->Install(&carrier, carrier.Slots(0));
    return launcher;
  }
  // Collects the rockets in the order of the object list. Tests rely on the newest being last, and
  // they also get rockets that are removed but not yet processed.
  std::vector<rocket_c*> Rockets()
  {
    std::vector<int> ids;
    level->objects.GetGameObjectIds(rocket_class, ids);
    std::vector<rocket_c*> rockets;
    for (int id : ids)
      rockets.push_back(dynamic_cast<rocket_c*>(level->objects.GetGameObject(id)));
    return rockets;
  }

  carrier_c carrier;
};

TEST_F(launcher_fixture_c, TheLauncherReadsItsRocketCharacteristics)
{
  rocket_launcher_c* launcher = MakeLauncher(
      "charging_stage 0.5 rock\nprojectile_characteristics 120 1 60 2 0.25 3 7\nprojectile_lifetime 9\n"
      "max_prediction_time 2\npending_shoot_delay 0.3\nnum_rockets_per_charging_stage 4\n");
  const unit_characteristics_t& c = launcher->GetCharacteristics();
  const float read[] = {c.max_linear_speed, c.max_angular_speed, c.max_thrust_force, c.max_brake_force,
                        c.maneuverability, c.maneuverability_exponent, c.reserved};
  // Seven distinct values in script order, so two fields read in the wrong order would show up.
  const float expected[] = {120.0f, 1.0f, 60.0f, 2.0f, 0.25f, 3.0f, 7.0f};
  for (size_t i = 0; i < std::size(read); ++i)
    EXPECT_FLOAT_EQ(read[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(launcher->GetProjectileSpeed(), 120.0f);
  EXPECT_FLOAT_EQ(launcher->GetProjectileLifetime(), 9.0f);
  EXPECT_FLOAT_EQ(launcher->GetMaxPredictionTime(), 2.0f);
  EXPECT_FLOAT_EQ(launcher->GetPendingShootDelay(), 0.3f);
  EXPECT_EQ(launcher->GetRocketsPerStage(), 4);
  EXPECT_TRUE(launcher->IsTargetBound());

  // A second type name gives this launcher its own script. With nothing but a charging stage it
  // shows the defaults, among them a speed limit of 0 and a lifetime of 15.
  rocket_launcher_c* plain = MakeLauncher("charging_stage 0.5 rock\n", "plai");
  EXPECT_FLOAT_EQ(plain->GetCharacteristics().max_linear_speed, 0.0f);
  EXPECT_FLOAT_EQ(plain->GetCharacteristics().maneuverability, 0.15f);
  EXPECT_FLOAT_EQ(plain->GetProjectileLifetime(), 15.0f);
  EXPECT_FLOAT_EQ(plain->GetMaxPredictionTime(), 3.0f);
}

// Six numbers instead of the seven required must raise an error and not leave the last field at
// some default.
TEST_F(launcher_fixture_c, AShortCharacteristicsLineIsTheCommandReadersError)
{
  EXPECT_THROW(MakeLauncher("charging_stage 0.5 rock\nprojectile_characteristics 120 1 60 2 0.25 3\n"),
               command_error_c);
}

TEST_F(launcher_fixture_c, EachShotMakesARocketAtTheMuzzleAndReloads)
{
  carrier.SetVelocity(vector3_c(0.0f, 0.0f, 40.0f));
  rocket_launcher_c* launcher = MakeLauncher(
      "charging_stage 0.5 rock rok2\nprojectile_characteristics 100 0 50 0 0.15 5 4\nprojectile_lifetime 7\n"
      "max_ammo 2\n");
  // Defined after the launcher but before the second shot, which is the one that creates a rocket
  // of this type.
  DefineRocket("rok2", "");
  ASSERT_TRUE(launcher->Fire(1.0f));
  EXPECT_EQ(launcher->GetState(), weapon_reloading);
  // The stage takes 0.5 s to reload: 0.2 s after the first shot is too early, while the Update at
  // 1.6 finds the time elapsed.
  EXPECT_FALSE(launcher->Fire(1.2f));
  launcher->Update(1.6f);
  ASSERT_TRUE(launcher->Fire(1.6f));
  EXPECT_EQ(launcher->GetAmmo(), 0);
  // By 2.2 the reload time has passed again, so the refusal that follows is due to the spent
  // ammunition.
  launcher->Update(2.2f);
  EXPECT_FALSE(launcher->Fire(2.2f));

  const std::vector<rocket_c*> rockets = Rockets();
  ASSERT_EQ(rockets.size(), 2u);
  // The stage's types in turn, the slots in turn.
  EXPECT_EQ(rockets[0]->GetParamId(), MakeClassId("rock"));
  EXPECT_EQ(rockets[1]->GetParamId(), MakeClassId("rok2"));
  EXPECT_EQ(rockets[0]->GetPosition(), vector3_c(-1.0f, 0.0f, 0.0f));
  EXPECT_EQ(rockets[1]->GetPosition(), vector3_c(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(rockets[0]->GetShooter(), &carrier);
  // Fired at 1.0 with a lifetime of 7, it expires at 8. Its starting speed of 40 is the carrier's.
  EXPECT_FLOAT_EQ(rockets[0]->GetExpiryTime(), 8.0f);
  EXPECT_FLOAT_EQ(rockets[0]->GetSpeed(), 40.0f);
  EXPECT_EQ(rockets[0]->GetTarget(), nullptr);
}

TEST_F(launcher_fixture_c, WithoutCharacteristicsARocketHangsWhereItWasLaunched)
{
  rocket_launcher_c* launcher = MakeLauncher("charging_stage 0.5 rock\n");
  ASSERT_TRUE(launcher->Fire(1.0f));
  rocket_c* rocket = Rockets().front();
  Fly(rocket, 1.0f, 10.0f);
  EXPECT_FALSE(rocket->IsRemoved());
  EXPECT_EQ(rocket->GetPosition(), vector3_c(-1.0f, 0.0f, 0.0f));
  EXPECT_EQ(rocket->GetVelocity(), vector3_c());
  // The default lifetime of 15 counts from the shot at 1.0, so this update at 16 is the one that
  // ends the rocket.
  rocket->Update(16.0f);
  EXPECT_TRUE(rocket->IsRemoved());
}

TEST_F(launcher_fixture_c, ATargetedShotAimsAtWhereTheTargetWillBe)
{
  DefineRocket("trad", "traditional 1\n");
  // A traditional rocket is used because the target is 200 units away, where another type would
  // deviate and hide the aim.
  rocket_launcher_c* launcher = MakeLauncher("charging_stage 0.5 trad\nprojectile_characteristics 100 0 50 0 0.15 5 4\n");
  collider_c target(plane_class, 7, 1.0f);
  target.SetPosition(vector3_c(-1.0f, 0.0f, 200.0f));
  target.SetVelocity(vector3_c(10.0f, 0.0f, 0.0f));
  launcher->FireRocket(1.0f, &target, 0);
  rocket_c* rocket = Rockets().front();
  EXPECT_EQ(rocket->GetTarget(), &target);
  // Two seconds at 100 units per second: the target will be 20 units on.
  const vector3_c expected = GetNormalized(vector3_c(20.0f, 0.0f, 200.0f));
  EXPECT_NEAR(rocket->GetFrame().forward.x, expected.x, tolerance);
  EXPECT_NEAR(rocket->GetFrame().forward.z, expected.z, tolerance);

  // Without a speed limit the target's place cannot be led: along the muzzle.
  rocket_launcher_c* slow = MakeLauncher("charging_stage 0.5 trad\n", "slow");
  slow->FireRocket(1.0f, &target, 5); // a stage the file lacks: the last one
  EXPECT_EQ(Rockets().back()->GetFrame().forward, vector3_c(0.0f, 0.0f, 1.0f));
}

TEST_F(launcher_fixture_c, PendingShotsLeaveOnePerSlotPerBatch)
{
  rocket_launcher_c* launcher = MakeLauncher("charging_stage 0.5 rock\npending_shoot_delay 0.1\n");
  collider_c a(plane_class, 7, 1.0f), b(plane_class, 8, 1.0f), c(plane_class, 9, 1.0f);
  // Queued shots leave although charging is switched off. The launcher becomes chargeable again by
  // itself when the queue runs empty, as the last check shows without another call to
  // SetChargeable.
  launcher->SetChargeable(false);
  launcher->QueueShot(&a, 0);
  launcher->QueueShot(&b, 0);
  launcher->QueueShot(&c, 0);
  launcher->Update(1.0f);
  // The carrier has two slots, so the first batch takes two of the three shots. The third waits
  // for the 0.1 s delay and leaves at 1.15, in the order of queueing.
  EXPECT_EQ(Rockets().size(), 2u);
  EXPECT_EQ(launcher->GetPendingShots().size(), 1u);
  launcher->Update(1.05f); // not yet past the delay
  launcher->Update(1.08f);
  EXPECT_EQ(Rockets().size(), 2u);
  EXPECT_FALSE(launcher->Charge(1.1f)); // still not chargeable
  launcher->Update(1.15f);
  const std::vector<rocket_c*> rockets = Rockets();
  ASSERT_EQ(rockets.size(), 3u);
  EXPECT_TRUE(launcher->GetPendingShots().empty());
  EXPECT_EQ(rockets[0]->GetTarget(), &a);
  EXPECT_EQ(rockets[1]->GetTarget(), &b);
  EXPECT_EQ(rockets[2]->GetTarget(), &c);
  EXPECT_TRUE(launcher->Charge(1.2f));
}

// The carrier's muzzles sit at x = -1 and x = 1 and look along +z; the
// launcher reaches 400 units in a cone of 60° (30° either side). It holds
// what is alive and in range; a shot goes only for what is in the cone too.
TEST_F(launcher_fixture_c, TheLauncherHoldsWhatIsInRangeAndShootsAtWhatIsInItsFieldOfFire)
{
  rocket_launcher_c* launcher = MakeLauncher("charging_stage 0.1 rock\nrange 400\nfield_of_fire_angle 60\n"
                                             "projectile_characteristics 100 0 50 0 0.15 5 4\n");
  struct case_t {
    const char* what;
    vector3_c position;
    float destruction;
    bool held;
    bool shot_at;
  };
  // The two slanted positions are about 331 and 366 units away, both within 400, so the cone alone
  // decides between them.
  const case_t cases[] = {
      {"ahead", {0, 0, 300}, 0.0f, true, true},
      {"25 degrees off the axis", {300 * std::tan(0.436f), 0, 300}, 0.0f, true, true},
      {"35 degrees off the axis", {300 * std::tan(0.611f), 0, 300}, 0.0f, true, false},
      {"behind", {0, 0, -50}, 0.0f, true, false},
      {"beyond the range", {0, 0, 420}, 0.0f, false, false},
      {"destroyed", {0, 0, 200}, 1.0f, false, false},
  };
  float time = 1.0f;
  for (const case_t& c : cases) {
    collider_c target(plane_class, 10, 1.0f);
    target.SetPosition(c.position);
    target.destruction = c.destruction;
    // The null entry must be skipped, which is why the expected count is at most 1.
    launcher->SetTargets({nullptr, &target}, time);
    EXPECT_EQ(launcher->GetTargets().size(), c.held ? 1u : 0u) << c.what;
    launcher->Update(time);
    // The shot succeeds in every case; without a target in the cone the rocket merely leaves with
    // none. The 0.2 s between cases is enough for the 0.1 s reload.
    ASSERT_TRUE(launcher->Fire(time)) << c.what;
    EXPECT_EQ(Rockets().back()->GetTarget(), c.shot_at ? &target : nullptr) << c.what;
    // The target lives for one pass of the loop and the rocket holds a pointer to it, so the
    // rocket is removed and processed first. This also keeps it from counting as a rocket in
    // flight in the next case.
    Rockets().back()->Remove();
    level->objects.Process(time);
    time += 0.2f;
  }

  // A muzzle turned to the side reaches what the forward one does not.
  carrier.right->rotation = euler_c(1.5707964f, 0.0f, 0.0f);
  // The rotation was written straight into the muzzle's node, so its world transformation has to
  // be recalculated before the launcher sees the new direction.
  carrier.right->CalculateWorldTransformation(&carrier.model);
  collider_c beside(plane_class, 30, 1.0f);
  beside.SetPosition(vector3_c(200.0f, 0.0f, 0.0f));
  launcher->SetTargets({&beside}, time);
  launcher->Update(time);
  ASSERT_TRUE(launcher->Fire(time));
  EXPECT_EQ(Rockets().back()->GetTarget(), &beside);
}

TEST_F(launcher_fixture_c, AShotGoesForTheHeldTargetNearestItsLine)
{
  rocket_launcher_c* launcher =
      MakeLauncher("charging_stage 0.1 rock\nprojectile_characteristics 100 0 50 0 0.15 5 4\nrange 900\n");
  collider_c near_line(plane_class, 11, 1.0f), nearer_but_aside(plane_class, 12, 1.0f);
  near_line.SetPosition(vector3_c(-20.0f, 0.0f, 600.0f));
  nearer_but_aside.SetPosition(vector3_c(-120.0f, 0.0f, 150.0f));
  // The target that should lose comes first in the list and is far closer, about 190 units against
  // 600, but lies some 38 degrees off the muzzle's line against 2. Neither list order nor distance
  // may decide.
  launcher->SetTargets({&nearer_but_aside, &near_line}, 0.9f);
  ASSERT_EQ(launcher->GetTargets().size(), 2u);
  // The sight looks along the left muzzle's axis.
  launcher->SetAimPoint(vector3_c(-1.0f, 0.0f, 100.0f));
  ASSERT_TRUE(launcher->Fire(1.0f));
  ASSERT_EQ(Rockets().size(), 1u);
  EXPECT_EQ(Rockets()[0]->GetTarget(), &near_line);

  // Destroyed since the hand-over: the next shot takes the other.
  near_line.destruction = 1.0f;
  launcher->Update(1.2f);
  // Moves the sight onto the right muzzle's axis, since the slots take turns and the second shot
  // leaves from x = 1.
  launcher->SetAimPoint(vector3_c(1.0f, 0.0f, 100.0f));
  ASSERT_TRUE(launcher->Fire(1.2f));
  ASSERT_EQ(Rockets().size(), 2u);
  EXPECT_EQ(Rockets()[1]->GetTarget(), &nearer_but_aside);

  // Nothing held: along the sight, at no target.
  nearer_but_aside.destruction = 1.0f;
  launcher->Update(1.4f);
  ASSERT_TRUE(launcher->Fire(1.4f));
  ASSERT_EQ(Rockets().size(), 3u);
  EXPECT_EQ(Rockets()[2]->GetTarget(), nullptr);
}

// Rockets take seconds to arrive: the shots fired meanwhile go for the held
// targets that fewer rockets are after, not all for the one nearest the line.
TEST_F(launcher_fixture_c, ShotsSpreadOverTheHeldTargetsWhileTheirRocketsFly)
{
  rocket_launcher_c* launcher =
      MakeLauncher("charging_stage 0.1 rock\nprojectile_characteristics 100 0 50 0 0.15 5 4\nrange 900\n");
  collider_c first(plane_class, 11, 1.0f), second(plane_class, 12, 1.0f);
  first.SetPosition(vector3_c(0.0f, 0.0f, 800.0f));
  second.SetPosition(vector3_c(200.0f, 0.0f, 700.0f));
  launcher->SetTargets({&second, &first}, 0.9f);
  launcher->SetAimPoint(vector3_c(0.0f, 0.0f, 100.0f));
  std::vector<game_object_c*> chased;
  for (float time : {1.0f, 1.2f, 1.4f}) {
    launcher->Update(time);
    ASSERT_TRUE(launcher->Fire(time)) << time;
    chased.push_back(Rockets().back()->GetTarget());
  }
  // The first shot takes the target on the line. The second finds one rocket after it and none
  // after the other, so it switches; then both have one, and the one nearer the line wins again.
  EXPECT_EQ(chased, (std::vector<game_object_c*>{&first, &second, &first}));

  // Once the rockets after the first target are gone, it is free again.
  for (rocket_c* rocket : Rockets()) {
    if (rocket->GetTarget() == &first)
      rocket->Remove();
  }
  level->objects.Process(1.5f);
  launcher->Update(1.6f);
  ASSERT_TRUE(launcher->Fire(1.6f));
  EXPECT_EQ(Rockets().back()->GetTarget(), &first);
}

TEST_F(launcher_fixture_c, ALauncherWithoutCarrierLeavesNoRocketBehind)
{
  rocket_launcher_c* launcher = MakeLauncher("charging_stage 0.5 rock\nmax_ammo 5\n");
  launcher->Install(nullptr, carrier.Slots(0));
  // The shot itself succeeds and creates a rocket, but Launch refuses a null shooter. The launcher
  // must then remove the idle rocket, which disappears from the list with the next Process.
  ASSERT_TRUE(launcher->Fire(1.0f));
  ASSERT_EQ(Rockets().size(), 1u);
  EXPECT_TRUE(Rockets().front()->IsRemoved());
  level->objects.Process(1.0f);
  EXPECT_TRUE(Rockets().empty());
}

TEST_F(launcher_fixture_c, TheSightOverWaterOrTerrainSendsTheRocketThere)
{
  camera_c camera{"game_camera"};
  camera.CalculateProjection(640, 480, 1.0f, 1.0f, 1000.0f);
  camera.CalculateWorldTransformation(nullptr);
  level->camera = &camera;
  water_c water("water", nullptr);
  // The level reports this water as what the sight ray meets, 100 units along the ray, so no real
  // geometry is needed.
  level->sight_object = &water;
  level->sight_distance = 100.0f;
  rocket_launcher_c* launcher = MakeLauncher("charging_stage 0.5 rock\n");
  ASSERT_TRUE(launcher->Fire(1.0f));
  // One shot casts exactly one sight ray, and its recorded origin and direction give the aim point
  // used below.
  ASSERT_EQ(level->sight_rays.size(), 1u);
  const ray_t& ray = level->sight_rays[0];
  // The rocket flies from the left muzzle to the point under the sight, not parallel to the ray.
  // For a ray straight ahead the one unit between them gives a sideways part of about 0.01, far
  // above the tolerance.
  const vector3_c expected = GetNormalized(ray.origin + ray.direction * 100.0f - vector3_c(-1.0f, 0.0f, 0.0f));
  const vector3_c forward = Rockets().front()->GetFrame().forward;
  EXPECT_NEAR(forward.x, expected.x, tolerance);
  EXPECT_NEAR(forward.y, expected.y, tolerance);
  EXPECT_NEAR(forward.z, expected.z, tolerance);
}

} // namespace
