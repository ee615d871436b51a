// The demo game's missions, played in the real level on the demo data with
// the program's own actors: each loads, builds its level and comes to the
// end its header promises for a pilot who flies straight ahead and never
// touches a control.

#include "demo_level_fixture.h"

#include "actors/big_plane.h"
#include "actors/building.h"
#include "actors/robot.h"
#include "actors/user_cannon.h"
#include "actors/weapons/plasma_gun.h"
#include "actors/weapons/weapon.h"
#include "app/hud.h"
#include "app/player.h"
#include "app/settings.h"
#include "scene/camera.h"
#include "scene/forest.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "scene/water.h"
#include "scenefiles/scene_document.h"
#include "world/game_object.h"
#include "world/gom.h"

#include <optional>
#include <set>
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
  // without any the plane flies at full throttle. The graphic detail is the
  // settings' own unless given.
  void Play(const char* _script, bool _default_bindings = false, std::optional<float> _detail = std::nullopt)
  {
    if (_default_bindings)
      std::filesystem::create_symlink(CheckoutFolder() / "actions.accfg", folder.Path() / "actions.accfg");
    MakeLevel();
    if (_detail)
      application->GetSettings()->options.graphic_detail = *_detail;
    application->GetProgress().mission = 0;
    application->GetProgress().progress = 0;
    application->SwitchState(MakeClassId("level"), _script);
    ASSERT_EQ(application->GetCurrentState(), level.get()) << "the mission did not load";
    for (int frame = 0; frame < 5; ++frame)
      level->Tick(start_time);
  }

  // Frames at the longest level step until the level is left or the level
  // time has passed; the level time at which it was left, or -1.
  float RunToEnd(float _until, float _from = 0.2f)
  {
    for (float t = _from; t <= _until; t += 0.2f) {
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

  // The world scene's nodes of the kind.
  template <typename node_t>
  std::vector<node_t*> WorldNodes()
  {
    std::vector<node_t*> nodes;
    for (null_object_c* object : level->GetWorldScene()->GetObjects())
      if (auto* node = dynamic_cast<node_t*>(object))
        nodes.push_back(node);
    return nodes;
  }

  // What a ray straight down at (x, z) hits first: its kind (0 nothing, 1
  // the ground, 2 water) and the height of the hit.
  std::pair<int, float> HitBelow(float _x, float _z, bool _include_water)
  {
    const ray_t ray{vector3_c(_x, 1000.0f, _z), vector3_c(0.0f, -1.0f, 0.0f)};
    intersection_t hit;
    const int kind = level->FindNearestIntersection(hit, ray, 2000.0f, _include_water);
    return {kind, kind != 0 ? 1000.0f - hit.distance : 0.0f};
  }

  int CountObjects(const char* _class)
  {
    std::vector<int> ids;
    return level->GetGameObjectManager()->GetGameObjectIds(MakeClassId(_class), ids);
  }

  // The classes of the objects alive now, the generated groups' included.
  void NoteClasses(std::set<class_id_t>& _seen)
  {
    gom_c& gom = *level->GetGameObjectManager();
    for (const char* name : {"bigp", "buil", "robo", "rckt", "rlau", "prbu", "plgu", "trpd", "tlau", "usrc", "plbu"}) {
      if (CountObjects(name) > 0)
        _seen.insert(MakeClassId(name));
    }
    gog_c& group = gom.GetGeneratedGroup();
    for (int entry = 1; entry <= group.GetEntryCount(); ++entry) {
      if (group.FindLiveObject(entry) != nullptr)
        _seen.insert(group.GetEntry(entry).class_id);
    }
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
                             mission_case_t{"Dogfight", "data\\missions\\mission02.lua", true, 90.0f, lost, 20.0f},
                             // The bomber gets away, unless its guns bring
                             // the plane down first.
                             mission_case_t{"Bomber", "data\\missions\\mission04.lua", true, 125.0f, lost, 20.0f}),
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

// Every mission flies over the valley's scenery: the lake in the hollow east
// of the base and, where the detail allows them, the two woods.
struct scenery_case_t {
  const char* name;
  const char* script;
  float detail;
  size_t woods;
};

class demo_mission_scenery_test : public demo_missions_test, public ::testing::WithParamInterface<scenery_case_t> {};

TEST_P(demo_mission_scenery_test, LakeAndWoodsJoinTheWorld)
{
  const scenery_case_t& scenery = GetParam();
  Play(scenery.script, false, scenery.detail);
  ASSERT_EQ(Mission().GetSceneDocuments().size(), 1u);
  Frame(0.2f);

  const std::vector<water_c*> waters = WorldNodes<water_c>();
  ASSERT_EQ(waters.size(), 1u);
  const water_c& lake = *waters.front();
  // Drawn: a grid, the sky to reflect (a cube map the renderer loaded) and
  // the ripples.
  ASSERT_NE(lake.GetMesh(), nullptr);
  ASSERT_NE(lake.GetReflectionMap(), nullptr);
  EXPECT_NE(lake.GetReflectionMap()->GetTexture(0.0f), nullptr);
  ASSERT_NE(lake.GetCausticMap(), nullptr);
  EXPECT_EQ(lake.GetCausticMap()->GetFrameCount(), 4);
  // The lake is a ray-test surface of the level: its middle is water just
  // below the valley floor, over the hollow's bottom; the land beside it
  // is ground.
  const std::pair<int, float> water = HitBelow(600.0f, -150.0f, true);
  EXPECT_EQ(water.first, 2);
  EXPECT_NEAR(water.second, -2.0f, 0.01f);
  const std::pair<int, float> bottom = HitBelow(600.0f, -150.0f, false);
  EXPECT_EQ(bottom.first, 1);
  EXPECT_LT(bottom.second, -20.0f);
  EXPECT_EQ(HitBelow(600.0f, 250.0f, true).first, 1);
  EXPECT_EQ(HitBelow(0.0f, -150.0f, true).first, 1);

  const std::vector<forest_c*> woods = WorldNodes<forest_c>();
  ASSERT_EQ(woods.size(), scenery.woods);
  EXPECT_EQ(Mission().GetSceneDocuments().front()->forests.size(), scenery.woods);
  for (const forest_c* wood : woods) {
    // Grown into the one mesh of a fixed forest, with the tree texture.
    ASSERT_EQ(wood->GetMeshes().size(), 1u) << wood->name.GetData();
    EXPECT_GT(wood->GetMeshes().front()->GetGeometry().primitive_sets.size(), 0u);
    ASSERT_NE(wood->GetColorMap(), nullptr);
    EXPECT_NE(wood->GetColorMap()->GetTexture(0.0f), nullptr);
    // The trees stand on the ground the level has: every corner of the
    // wood's cells was sampled, at the height a ray finds there.
    const int cells = wood->GetCellsPerSide();
    ASSERT_GT(cells, 0);
    ASSERT_EQ(wood->GetCornerHeights().size(), size_t((cells + 1) * (cells + 1)));
    const float half = wood->GetExtent() / 2.0f;
    EXPECT_NEAR(wood->GetCornerHeights().front(), HitBelow(wood->position.x - half, wood->position.z + half, false).second,
                0.5f);
    EXPECT_NEAR(wood->GetCornerHeights().back(), HitBelow(wood->position.x + half, wood->position.z - half, false).second,
                0.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Missions, demo_mission_scenery_test,
                         ::testing::Values(scenery_case_t{"FirstFlight", "data\\missions\\mission01.lua", 0.7f, 2},
                                           scenery_case_t{"Dogfight", "data\\missions\\mission02.lua", 1.0f, 2},
                                           // Below half detail the woods are left out.
                                           scenery_case_t{"GroundBaseLowDetail", "data\\missions\\mission03.lua", 0.4f, 0}),
                         [](const ::testing::TestParamInfo<scenery_case_t>& _info) { return _info.param.name; });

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

TEST_F(demo_missions_test, BomberFliesItsRouteAmongCloudsMeteorsRobotsAndTorpedoes)
{
  Play("data\\missions\\mission04.lua");
  game_object_c* player = level->GetPlayerShip();
  ASSERT_NE(player, nullptr);
  // The player's plane carries the rocket launcher it selects with Tab.
  EXPECT_EQ(CountObjects("rlau"), 2);
  ASSERT_EQ(CountObjects("bigp"), 1);
  std::vector<game_object_c*> bombers;
  level->GetGameObjectManager()->GetGameObjectsOfClass(MakeClassId("bigp"), bombers);
  auto* bomber = dynamic_cast<big_plane_c*>(bombers.front());
  ASSERT_NE(bomber, nullptr);
  EXPECT_EQ(bomber->GetSubObjects().size(), 4u);
  EXPECT_EQ(Mission().GetSpecialTargets().size(), 4u);
  std::vector<game_object_c*> robots;
  level->GetGameObjectManager()->GetGameObjectsOfClass(MakeClassId("robo"), robots);
  ASSERT_EQ(robots.size(), 3u);
  for (game_object_c* robot : robots) {
    ASSERT_NE(dynamic_cast<robot_c*>(robot), nullptr);
    EXPECT_NE(dynamic_cast<robot_c*>(robot)->GetWalkPath(), nullptr);
    EXPECT_EQ(robot->GetTeam(), -player->GetTeam());
  }
  const vector3_c robot_start = robots.front()->GetPosition();

  // Flying on, the pilot meets the clouds and meteors, the bomber and its
  // guns, which fire rockets and plasma shells at it.
  std::set<class_id_t> seen;
  const vector3_c bomber_start = bomber->GetPosition();
  float t = 0.2f;
  for (; t <= 20.0f; t += 0.2f) {
    Frame(t);
    NoteClasses(seen);
  }
  EXPECT_GT(bomber->GetPosition().x - bomber_start.x, 600.0f);
  EXPECT_EQ(bomber->GetTeam(), -player->GetTeam());
  EXPECT_GT((robots.front()->GetPosition() - robot_start).Length(), 10.0f);
  for (const char* name : {"clou", "mete", "rckt", "prbu"})
    EXPECT_EQ(seen.count(MakeClassId(name)), 1u) << name;

  // Over the lake the shore battery launches torpedoes into the water.
  player->SetPosition(vector3_c(250.0f, 120.0f, -750.0f));
  for (const float end = t + 8.0f; t <= end; t += 0.2f) {
    Frame(t);
    NoteClasses(seen);
  }
  EXPECT_EQ(seen.count(MakeClassId("trpd")), 1u);

  // Every part down: the bomber is down, and the mission won.
  RunNow("RemoveObject(parts)");
  const float ended = RunToEnd(t + 15.0f, t);
  EXPECT_GT(ended, 0.0f);
  EXPECT_EQ(Result(), won);
}

TEST_F(demo_missions_test, ShoreBatteryIsTheCannonsToHoldAgainstTheRaid)
{
  Play("data\\missions\\mission05.lua", true);
  std::vector<game_object_c*> cannons;
  level->GetGameObjectManager()->GetGameObjectsOfClass(MakeClassId("usrc"), cannons);
  ASSERT_EQ(cannons.size(), 1u);
  auto* cannon = dynamic_cast<user_cannon_c*>(cannons.front());
  ASSERT_NE(cannon, nullptr);
  // Plasma shells with "fire", the player's rockets with "fire secondary".
  auto* gun = dynamic_cast<plasma_gun_c*>(cannon->GetPrimary());
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->GetBulletType(), MakeClassId("prbu"));
  ASSERT_NE(cannon->GetSecondary(), nullptr);
  EXPECT_EQ(cannon->GetSecondary()->GetClassId(), MakeClassId("rlau"));
  EXPECT_EQ(CountObjects("aipl"), 3);
  EXPECT_EQ(Mission().GetSpecialTargets().size(), 3u);

  // The player looks from the cannon's camera null, along the gun, and the
  // cannon knows the fighters as its targets.
  Frame(0.2f);
  Frame(0.4f);
  Frame(0.6f);
  const vector3_c eye = cannon->GetCameraNull()->GetWorldTransformation().GetTranslation();
  EXPECT_LT((level->GetCameraObject()->GetWorldTransformation().GetTranslation() - eye).Length(), 0.5f);
  EXPECT_EQ(cannon->GetTargets().size(), 3u);
  const int shells = CountObjects("prbu");
  ASSERT_TRUE(gun->Fire(0.6f));
  EXPECT_EQ(CountObjects("prbu"), shells + 1);

  // A gunner who never fires runs out of time.
  const float ended = RunToEnd(130.0f, 0.8f);
  EXPECT_GE(ended, 120.0f);
  EXPECT_EQ(Result(), lost);
}

TEST_F(demo_missions_test, ShoreBatteryIsWonOnceTheRaidIsDown)
{
  Play("data\\missions\\mission05.lua", true);
  EXPECT_EQ(CountObjects("usrc"), 1);
  RunNow("RemoveObject(enemies)");
  EXPECT_GT(RunToEnd(15.0f), 0.0f);
  EXPECT_EQ(Result(), won);
}

} // namespace
} // namespace velmora_test
