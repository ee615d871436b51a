/*
 * Flies torpedoes through a simulated level, alone or dropped by a launcher, and checks their
 * motion, hits and effects. A torpedo type is a parameter set plus a text file; the fixture
 * registers both, makes the object, launches it and lets the tests drive it with Update calls at
 * rising absolute times. Results are read from the torpedo's model, from the hits on colliders and
 * from the calls and effect positions the level records. Two level fields set the surface below:
 * kind 1 acts as ground, 2 as water and 0 as no surface. The launcher tests put a launcher and a
 * carrier on the same base.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/weapons/torpedo.h"
#include "actors/weapons/torpedo_launcher.h"
#include "world/game_math.h"

using actors_test::actor_fixture_c;
using actors_test::carrier_c;
using world_test::collider_c;

namespace {

constexpr float tolerance = 1e-3f;
const class_id_t torpedo_class = MakeClassId("trpd");
const class_id_t plane_class = MakeClassId("aipl");

class torpedo_fixture_c : public actor_fixture_c {
protected:
  torpedo_fixture_c()
  {
    // Speed and fall settings are left out, so the tests of this type run on the defaults, and
    // only the roll speed and the three effects are fixed.
    DefineTorpedo("torp", "add_explosion fx\\boom.k7s\nadd_terrain_explosion fx\\dirt.k7s\n"
                          "add_water_explosion fx\\splash.k7s\nroll_speed 2\n");
    for (const char* name : {"fx\\boom.k7s", "fx\\dirt.k7s", "fx\\splash.k7s"})
      level->AddModel(name, new null_object_c("fx"));
  }

  // A torpedo type whose model is a cube of half size 0.5.
  void DefineTorpedo(const char* _type, const std::string& _text, float _power = 10.0f)
  {
    param_set_c& set = Set("trpd", _type);
    // The file name comes from the type name, "slow" giving data\slow.txt, so two types in one
    // test need different names to keep their texts apart.
    const std::string file = std::string("data\\") + _type + ".txt";
    set.AddString(param_id_geom, "models\\torpedo.k7s");
    set.AddString(param_id_scr, file.c_str());
    set.AddVector(MakeClassId("scal"), vector3_c(1.0f, 1.0f, 1.0f));
    set.AddFloat(MakeClassId("powr"), _power);
    files->AddFile(file, _text);
    // The types share one model file. The cache is asked first so that a second type in the same
    // test doesn't add the cube again.
    if (level->engine->GetResourceCache().FindResource("models\\torpedo.k7s") == nullptr)
      level->AddModel("models\\torpedo.k7s", world_test::CubeObject(0.5f).release());
  }
  // Made and launched at the level time _time, along the direction.
  torpedo_c* Launch(const char* _type, const vector3_c& _position, const vector3_c& _direction, float _time,
                    float _life = 50.0f)
  {
    // Set before the object is made, so that the level's clock agrees with the launch time when
    // the torpedo is created and launched.
    level->level_time = _time;
    object_desc_t desc;
    desc.class_id = torpedo_class;
    desc.param_id = MakeClassId(_type);
    desc.position = _position;
    desc.orientation = euler_c(_direction);
    desc.scale = 1.0f;
    auto* torpedo = dynamic_cast<torpedo_c*>(level->objects.GetGameObject(level->objects.AddGameObject(desc, 0)));
    // An ASSERT would not compile here, as it returns without a value and this helper returns a
    // pointer.
    EXPECT_NE(torpedo, nullptr);
    torpedo_launch_t launch;
    launch.shooter = &shooter;
    // The expiry is a point in time, not a duration: a launch at 5 with a life of 2 ends at 7.
    launch.expiry_time = _time + _life;
    launch.direction = _direction;
    torpedo->Launch(launch);
    return torpedo;
  }
  bool Played(const std::string& _call) const
  {
    // The level logs calls as text, so the argument has to match the whole entry, such as "effect
    // fx\boom.k7s".
    return std::count(level->calls.begin(), level->calls.end(), _call) != 0;
  }
  int Count(const std::string& _call) const
  {
    return static_cast<int>(std::count(level->calls.begin(), level->calls.end(), _call));
  }

  collider_c shooter{plane_class, 1, 1.0f};
};

TEST_F(torpedo_fixture_c, ItFallsWithItsNoseComingUpAndRunsLevelInTheWater)
{
  level->surface_kind = 2;
  level->surface_height = -20.0f;
  // Dropped nose down by 0.5 rad from 20 above the water.
  const vector3_c down = vector3_c(euler_c(0.0f, 0.5f, 0.0f));
  torpedo_c* torpedo = Launch("torp", vector3_c(0.0f, 0.0f, 0.0f), down, 1.0f);
  EXPECT_NEAR(torpedo->GetModel()->rotation.pitch, 0.5f, tolerance);
  torpedo->Update(1.1f);
  // The pitch loses a share equal to the time step: 0.1 s takes a tenth of 0.5 and leaves 0.45.
  EXPECT_NEAR(torpedo->GetModel()->rotation.pitch, 0.5f * 0.9f, tolerance);
  float time = 1.1f;
  // The time limit keeps the loop finite if the water is not found; the assertion after it then
  // reports the failure.
  while (!torpedo->IsInWater() && time < 3.0f) {
    time += 0.05f;
    torpedo->Update(time);
  }
  ASSERT_TRUE(torpedo->IsInWater());
  EXPECT_FALSE(torpedo->IsRemoved());
  EXPECT_EQ(Count("effect fx\\splash.k7s"), 1);
  torpedo->Update(time + 0.05f);
  EXPECT_EQ(torpedo->GetModel()->rotation.pitch, 0.0f);
  // In the water: level, no falling, and the surface is no longer tested.
  const float depth = torpedo->GetModel()->position.y;
  // Starts at 2 because the step to time + 0.05 has already been taken, and the times have to keep
  // rising.
  for (int i = 2; i < 20; ++i)
    torpedo->Update(time + 0.05f * static_cast<float>(i));
  EXPECT_NEAR(torpedo->GetModel()->position.y, depth, tolerance);
  EXPECT_EQ(Count("effect fx\\splash.k7s"), 1);
  EXPECT_FALSE(torpedo->IsRemoved());
  // The game object stays where it was launched.
  EXPECT_EQ(torpedo->GetPosition(), vector3_c());
}

TEST_F(torpedo_fixture_c, TheSpeedDecaysTowardsTheMinimum)
{
  struct case_t {
    const char* text;
    float after_two_seconds;
    float after_six_seconds;
  };
  // The second case loses 50 per second: 300 - 2 * 50 = 200 after two seconds. After four it
  // reaches 100 and is held there, where an unlimited decay would give 0 after six. The empty text
  // shows that the defaults keep a constant 100.
  const case_t cases[] = {
      {"", 100.0f, 100.0f},
      {"start_speed 300\nmin_speed 100\nslow_down 50\n", 200.0f, 100.0f},
  };
  const char* types[] = {"dflt", "slow"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    DefineTorpedo(types[i], cases[i].text);
    torpedo_c* torpedo = Launch(types[i], vector3_c(), vector3_c(0.0f, 0.0f, 1.0f), 1.0f);
    // Steps of 0.1 s stay below the fifth of a second that one update may cover. A single jump to
    // 3.0 would be cut short and give the wrong speed.
    for (int step = 1; step <= 20; ++step)
      torpedo->Update(1.0f + 0.1f * static_cast<float>(step));
    EXPECT_NEAR(torpedo->GetTorpedoSpeed(), cases[i].after_two_seconds, 0.01f);
    for (int step = 21; step <= 61; ++step)
      torpedo->Update(1.0f + 0.1f * static_cast<float>(step));
    EXPECT_NEAR(torpedo->GetTorpedoSpeed(), cases[i].after_six_seconds, 0.01f);
  }
}

TEST_F(torpedo_fixture_c, ItRollsAboutItsAxis)
{
  torpedo_c* torpedo = Launch("torp", vector3_c(), vector3_c(0.0f, 0.0f, 1.0f), 1.0f);
  torpedo->Update(1.1f);
  // The model shows the roll reached before this update, so it lags one step behind: the angle is
  // already 2 * 0.1 = 0.2 while the bank is still 0.
  EXPECT_EQ(torpedo->GetModel()->rotation.bank, 0.0f);
  EXPECT_NEAR(torpedo->GetRollAngle(), 0.2f, tolerance);
  torpedo->Update(1.2f);
  EXPECT_NEAR(torpedo->GetModel()->rotation.bank, 0.2f, tolerance);
  // A stall moves it by a fifth of a second at most.
  torpedo->Update(5.0f);
  // Before this call the angle is 0.4. The gap of 3.8 s counts as 0.2 s and adds 2 * 0.2 = 0.4.
  EXPECT_NEAR(torpedo->GetRollAngle(), 0.8f, tolerance);
}

TEST_F(torpedo_fixture_c, AHitDamagesOnlyTheObjectHit)
{
  // Without falling the torpedo runs straight along z into the target 20 units ahead; the other
  // collider stands 5 units to the side of that path.
  DefineTorpedo("run", "add_explosion fx\\boom.k7s\nfall_speed 0\n");
  collider_c* target = AddTarget(plane_class, 2, {0.0f, -200.0f, 20.0f});
  collider_c* beside = AddTarget(plane_class, 3, {5.0f, -200.0f, 20.0f});
  torpedo_c* torpedo = Launch("run", vector3_c(0.0f, -200.0f, 0.0f), vector3_c(0.0f, 0.0f, 1.0f), 1.0f);
  for (float time = 1.05f; time < 3.0f && !torpedo->IsRemoved(); time += 0.05f)
    torpedo->Update(time);
  ASSERT_TRUE(torpedo->IsRemoved());
  ASSERT_EQ(target->hits.size(), 1u);
  // This is the default power DefineTorpedo stores in the parameter set.
  EXPECT_FLOAT_EQ(target->hits[0], 10.0f);
  // The hit is credited to the shooter given at launch, not to the torpedo.
  EXPECT_EQ(target->hit_source, &shooter);
  EXPECT_TRUE(beside->hits.empty());
  EXPECT_TRUE(Played("effect fx\\boom.k7s"));
}

TEST_F(torpedo_fixture_c, TheGroundOrTheEndOfItsLifeExplodesIt)
{
  level->surface_kind = 1;
  level->surface_height = -30.0f;
  torpedo_c* torpedo = Launch("torp", vector3_c(), vector3_c(0.0f, 0.0f, 1.0f), 1.0f);
  for (float time = 1.05f; time < 3.0f && !torpedo->IsRemoved(); time += 0.05f)
    torpedo->Update(time);
  ASSERT_TRUE(torpedo->IsRemoved());
  EXPECT_TRUE(Played("effect fx\\dirt.k7s"));
  // The effect is placed on the surface, not at the torpedo's own position.
  EXPECT_NEAR(level->effect_positions.back().y, -30.0f, tolerance);

  level->surface_kind = 0;
  collider_c* near = AddTarget(plane_class, 2, {0.0f, 0.0f, 3.0f});
  // Forgets the effects of the first torpedo, so that the check below can be met only by the
  // second. The positions are kept, but their last entry belongs to the newest effect.
  level->calls.clear();
  torpedo_c* expiring = Launch("torp", vector3_c(0.0f, 500.0f, 0.0f), vector3_c(0.0f, 0.0f, 1.0f), 5.0f, 2.0f);
  expiring->Update(5.1f);
  const vector3_c at = expiring->GetModel()->position;
  // Exactly the expiry time, 5 + 2, which already counts as expired. This update doesn't move the
  // torpedo first, so the effect appears at the position saved above.
  expiring->Update(7.0f);
  ASSERT_TRUE(expiring->IsRemoved());
  EXPECT_TRUE(Played("effect fx\\boom.k7s"));
  EXPECT_EQ(level->effect_positions.back(), at);
  EXPECT_TRUE(near->hits.empty());
}

TEST_F(torpedo_fixture_c, EachTestLooksThirtyUnitsAheadOfTheLastTestPoint)
{
  // The ground lies 25 units below the launch: the first test finds it
  // although the torpedo has moved half a unit.
  level->surface_kind = 1;
  level->surface_height = -25.0f;
  // Start and minimum speed are equal, so no decay takes part, and 10 * 0.05 gives the half unit
  // moved.
  DefineTorpedo("dive", "add_terrain_explosion fx\\dirt.k7s\nfall_speed 0\nstart_speed 10\nmin_speed 10\n");
  torpedo_c* torpedo = Launch("dive", vector3_c(), vector3_c(0.0f, -1.0f, 0.0f), 1.0f);
  torpedo->Update(1.05f);
  ASSERT_TRUE(torpedo->IsRemoved());
  EXPECT_GT(torpedo->GetModel()->position.y, -1.0f);
  EXPECT_NEAR(level->effect_positions.back().y, -25.0f, tolerance);
}

TEST_F(torpedo_fixture_c, LaunchNeedsAShooter)
{
  level->level_time = 1.0f;
  object_desc_t desc;
  desc.class_id = torpedo_class;
  desc.param_id = MakeClassId("torp");
  desc.scale = 1.0f;
  auto* torpedo = dynamic_cast<torpedo_c*>(level->objects.GetGameObject(level->objects.AddGameObject(desc, 0)));
  ASSERT_NE(torpedo, nullptr);
  // The default launch data has no shooter. The refusal shows as a null result and leaves the
  // torpedo inactive, so the later update doesn't move it.
  EXPECT_EQ(torpedo->Launch(torpedo_launch_t{}), nullptr);
  EXPECT_FALSE(torpedo->IsActive());
  torpedo->Update(2.0f);
  EXPECT_EQ(torpedo->GetModel()->position, vector3_c());
}

class torpedo_launcher_fixture_c : public torpedo_fixture_c {
protected:
  torpedo_launcher_c* MakeLauncher(const std::string& _text)
  {
    // File and type name are fixed, so a test makes one launcher with one text.
    files->AddFile("data\\tlau.txt", _text);
    Set("tlau", "gun").AddString(param_id_scr, "data\\tlau.txt");
    object_desc_t desc;
    desc.class_id = MakeClassId("tlau");
    desc.param_id = MakeClassId("gun");
    auto* launcher =
        dynamic_cast<torpedo_launcher_c*>(level->objects.GetGameObject(level->objects.AddGameObject(desc, 0)));
    EXPECT_NE(launcher, nullptr);
    return launcher;
  }
  std::vector<torpedo_c*> Torpedoes()
  {
    // The tests read entry i as shot i, which relies on the ids coming back in the order of
    // creation.
    std::vector<int> ids;
    level->objects.GetGameObjectIds(torpedo_class, ids);
    std::vector<torpedo_c*> torpedoes;
    for (int id : ids)
      torpedoes.push_back(dynamic_cast<torpedo_c*>(level->objects.GetGameObject(id)));
    return torpedoes;
  }

  carrier_c carrier;
};

TEST_F(torpedo_launcher_fixture_c, EachShotDropsATorpedoAlongTheMuzzleWithTheFirstStagesTypes)
{
  DefineTorpedo("tor2", "");
  DefineTorpedo("big", "");
  torpedo_launcher_c* launcher =
      MakeLauncher("charging_stage 0.5 torp tor2\ncharging_stage 1.0 big\nmax_ammo 3\n");
  EXPECT_FALSE(launcher->IsTargetBound());
  // Not installed: no torpedo, but the reload runs.
  EXPECT_TRUE(launcher->Fire(0.5f));
  // The shot is accepted yet uses no ammunition, so all three rounds are left for the loop below.
  EXPECT_TRUE(Torpedoes().empty());
  EXPECT_EQ(launcher->GetAmmo(), 3);
  launcher->Install(&carrier, carrier.Slots(0));
  // An aim point does not turn a torpedo.
  launcher->SetAimPoint(vector3_c(0.0f, -100.0f, 10.0f));
  float time = 1.0f;
  for (int shot = 0; shot < 3; ++shot, time += 2.0f) {
    launcher->Update(time);
    // A full charge changes only the gauge.
    launcher->Charge(time);
    // Holding for 1.5 s fills the gauge past the 1.0 stage, yet "big" must not appear among the
    // torpedoes below.
    launcher->Charge(time + 1.5f);
    EXPECT_FLOAT_EQ(launcher->GetChargeLevel(), 1.0f);
    ASSERT_TRUE(launcher->Fire(time + 1.5f));
  }
  EXPECT_EQ(launcher->GetAmmo(), 0);
  const std::vector<torpedo_c*> torpedoes = Torpedoes();
  ASSERT_EQ(torpedoes.size(), 3u);
  // The shots take the first stage's types in turn and start again after the last one.
  const class_id_t expected[] = {MakeClassId("torp"), MakeClassId("tor2"), MakeClassId("torp")};
  for (size_t i = 0; i < torpedoes.size(); ++i) {
    EXPECT_EQ(torpedoes[i]->GetParamId(), expected[i]) << i;
    EXPECT_EQ(torpedoes[i]->GetShooter(), &carrier);
    EXPECT_NEAR(torpedoes[i]->GetModel()->rotation.pitch, 0.0f, tolerance);
    EXPECT_NEAR(torpedoes[i]->GetModel()->rotation.heading, 0.0f, tolerance);
  }
  // The muzzles take turns as well: the first shot leaves at x = -1, the second at x = 1.
  EXPECT_EQ(torpedoes[0]->GetPosition(), vector3_c(-1.0f, 0.0f, 0.0f));
  EXPECT_EQ(torpedoes[1]->GetPosition(), vector3_c(1.0f, 0.0f, 0.0f));
  // The first shot is fired at 1.0 + 1.5 = 2.5, and the launcher gives it a life of 50 s.
  EXPECT_FLOAT_EQ(torpedoes[0]->GetExpiryTime(), 2.5f + 50.0f);
}

TEST_F(torpedo_launcher_fixture_c, ALauncherWithoutCarrierLeavesNoTorpedoBehind)
{
  torpedo_launcher_c* launcher = MakeLauncher("charging_stage 0.5 torp\n");
  launcher->Install(nullptr, carrier.Slots(0));
  // The shot counts as fired although the launch is refused for want of a shooter.
  ASSERT_TRUE(launcher->Fire(1.0f));
  ASSERT_EQ(Torpedoes().size(), 1u);
  // Removal only marks the torpedo. It can still be found by its class until Process clears it
  // away.
  EXPECT_TRUE(Torpedoes().front()->IsRemoved());
  level->objects.Process(1.0f);
  EXPECT_TRUE(Torpedoes().empty());
}

} // namespace
