// The demo game's missions, played in the real level on the demo data with
// the program's own actors: each loads, builds its level and comes to the
// end its header promises for a pilot who flies straight ahead and never
// touches a control.

#include "demo_level_fixture.h"

#include "actors/building.h"
#include "app/hud.h"
#include "app/player.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "world/game_object.h"
#include "world/gom.h"

#include <string>
#include <vector>

namespace velmora_test {
namespace {

constexpr int no_result = -1;
constexpr int won = 0;
constexpr int lost = 1;

class demo_missions_test : public demo_level_fixture {
protected:
  // Enters the level with the mission script as the career starts it, then
  // lets the first frames restart the level clock at 0. With the program's
  // own bindings the throttle rests in the middle until a key moves it;
  // without any the plane flies at full throttle.
  void Play(const char* _script, bool _default_bindings = false)
  {
    if (_default_bindings)
      std::filesystem::create_symlink(CheckoutFolder() / "actions.accfg", folder.Path() / "actions.accfg");
    MakeLevel();
    application->GetProgress().mission = 0;
    application->GetProgress().progress = 0;
    application->SwitchState(MakeClassId("level"), _script);
    ASSERT_EQ(application->GetCurrentState(), level.get()) << "the mission did not load";
    for (int frame = 0; frame < 5; ++frame)
      level->Tick(start_time);
  }

  // Frames at the longest level step until the level is left or the level
  // time has passed; the level time at which it was left, or -1.
  float RunToEnd(float _until)
  {
    for (float t = 0.2f; t <= _until; t += 0.2f) {
      Frame(t);
      if (application->GetCurrentState() != level.get())
        return t;
    }
    return -1.0f;
  }

  // Won: the career moved on to the next mission. Lost: the level was left
  // and the career stayed.
  int Result() const
  {
    if (application->GetCurrentState() == level.get())
      return no_result;
    return application->GetProgress().progress == 1 ? won : lost;
  }

  int CountObjects(const char* _class)
  {
    std::vector<int> ids;
    return level->GetGameObjectManager()->GetGameObjectIds(MakeClassId(_class), ids);
  }
};

struct mission_case_t {
  const char* name;
  const char* script;
  // The program's bindings (throttle in the middle) or none (full throttle).
  bool default_bindings;
  // The level time by which the mission has ended.
  float ends_by;
  int result;
  // The level time before which it must not end.
  float not_before;
};

class demo_mission_end_test : public demo_missions_test, public ::testing::WithParamInterface<mission_case_t> {};

TEST_P(demo_mission_end_test, EndsAsPromisedForAPilotWhoFliesStraightAhead)
{
  const mission_case_t& mission = GetParam();
  Play(mission.script, mission.default_bindings);
  ASSERT_NE(level->GetPlayerShip(), nullptr);
  EXPECT_EQ(level->GetPlayerShip(), level->GetCameraTarget());
  const float ended = RunToEnd(mission.ends_by);
  ASSERT_GT(ended, 0.0f) << mission.script << " is still running at " << mission.ends_by << " s";
  EXPECT_GE(ended, mission.not_before);
  EXPECT_EQ(Result(), mission.result);
}

INSTANTIATE_TEST_SUITE_P(Missions, demo_mission_end_test,
                         ::testing::Values(
                             // Straight through the three rings.
                             mission_case_t{"FirstFlight", "data\\missions\\mission01.lua", false, 60.0f, won, 30.0f},
                             // The fighters catch a plane at the middle throttle.
                             mission_case_t{"Dogfight", "data\\missions\\mission02.lua", true, 90.0f, lost, 20.0f}),
                         [](const ::testing::TestParamInfo<mission_case_t>& _info) { return _info.param.name; });

TEST_F(demo_missions_test, FirstFlightPlacesThePlayerOnItsCourse)
{
  Play("data\\missions\\mission01.lua");
  game_object_c* player = level->GetPlayerShip();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(CountObjects("usrp"), 1);
  EXPECT_EQ(player->GetPosition(), vector3_c(0.0f, 330.0f, -2600.0f));
  // The level's look: terrain, sky, fog and the HUD.
  EXPECT_NE(level->GetPlanet(), nullptr);
  EXPECT_NE(level->GetWorldScene()->GetFlags() & scene_fog, 0u);
  EXPECT_TRUE(level->GetHud()->IsLoaded());
  // The camera follows the plane from behind and above, where the mission
  // put it, looking the way the plane flies.
  Frame(0.2f);
  const vector3_c behind = level->GetCameraObject()->position - player->GetPosition();
  EXPECT_NEAR(behind.x, 0.0f, 0.01f);
  EXPECT_NEAR(behind.y, 6.0f, 0.01f);
  EXPECT_NEAR(behind.z, -26.0f, 0.01f);
}

TEST_F(demo_missions_test, DogfightIsWonOnceEveryFighterIsGone)
{
  Play("data\\missions\\mission02.lua");
  EXPECT_EQ(CountObjects("aipl"), 3);
  // The fighters are the player's enemies and marked on the HUD.
  for (game_object_c* fighter : Mission().GetSpecialTargets())
    EXPECT_EQ(fighter->GetTeam(), -level->GetPlayerShip()->GetTeam());
  EXPECT_EQ(Mission().GetSpecialTargets().size(), 3u);
  RunNow("RemoveObject(enemies)");
  EXPECT_GT(RunToEnd(15.0f), 0.0f);
  EXPECT_EQ(Result(), won);
}

TEST_F(demo_missions_test, GroundBaseStandsDefendedAndFallsWithItsBuildings)
{
  Play("data\\missions\\mission03.lua");
  const int player_team = level->GetPlayerShip()->GetTeam();
  ASSERT_NE(player_team, 0);
  std::vector<game_object_c*> base;
  level->GetGameObjectManager()->GetGameObjectsOfClass(MakeClassId("buil"), base);
  ASSERT_EQ(base.size(), 8u);
  int turrets = 0;
  for (game_object_c* object : base) {
    EXPECT_EQ(object->GetTeam(), -player_team);
    auto* building = dynamic_cast<building_c*>(object);
    ASSERT_NE(building, nullptr);
    // A turret turns its gun toward the player and shoots from its muzzle.
    if (!building->GetWeapons().empty()) {
      ++turrets;
      ASSERT_EQ(building->GetGunLayers().size(), 1u);
      EXPECT_EQ(building->GetSlotNodes().size(), 1u);
    }
  }
  EXPECT_EQ(turrets, 4);
  EXPECT_EQ(CountObjects("robo"), 3);
  // The four buildings are the targets, marked on the HUD.
  EXPECT_EQ(Mission().GetSpecialTargets().size(), 4u);
  RunNow("RemoveObject(buildings)");
  EXPECT_GT(RunToEnd(15.0f), 0.0f);
  EXPECT_EQ(Result(), won);
}

} // namespace
} // namespace velmora_test
