// The demo game's missions, played in the real level on the demo data with
// the program's own actors: each loads, builds its level and comes to the
// end its header promises for a pilot who flies straight ahead and never
// touches a control.

#include "demo_level_fixture.h"

#include "actors/building.h"
#include "actors/plane.h"
#include "actors/weapons/rocket_launcher.h"
#include "app/hud.h"
#include "app/player.h"
#include "app/settings.h"
#include "image/image.h"
#include "renderer/d3d_renderer.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/forest.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "scene/texture_def.h"
#include "scene/trail.h"
#include "scene/water.h"
#include "scenefiles/scene_document.h"
#include "world/effect.h"
#include "world/effects_manager.h"
#include "world/game_object.h"
#include "world/gom.h"

#include <functional>
#include <optional>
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

  // The game object whose id the script's global holds.
  game_object_c* ScriptObject(const std::string& _expression)
  {
    RunNow("picked = " + _expression);
    lua_getglobal(Lua(), "picked");
    const int id = int(lua_tointeger(Lua(), -1));
    lua_pop(Lua(), 1);
    return dynamic_cast<game_object_c*>(level->GetGameObjectManager()->GetGameObject(id));
  }

  // The live effects whose scene object is the named group of an effect file.
  std::vector<effect_c*> Effects(const char* _name)
  {
    std::vector<effect_c*> found;
    for (effect_c* effect : level->GetEffectsManager()->GetEffects())
      if (effect->GetObject() != nullptr && effect->GetObject()->name == _name)
        found.push_back(effect);
    return found;
  }

  // The frame the last level frame drew.
  image_c Capture()
  {
    image_c frame;
    application->GetRenderer()->CaptureFrame(frame);
    if (frame.IsValid())
      frame.ChangeFormat(format_e::bgra);
    return frame;
  }

  struct region_t {
    float left, top, right, bottom;
  };
  using pixel_test_t = std::function<bool(int, int, int)>;

  // The share of the pixels of a region (fractions of the frame) that pass.
  static float Share(const image_c& _frame, region_t _region, const pixel_test_t& _test)
  {
    const float width = float(_frame.GetWidth()), height = float(_frame.GetHeight());
    int passed = 0, total = 0;
    for (int y = int(_region.top * height); y < int(_region.bottom * height); ++y)
      for (int x = int(_region.left * width); x < int(_region.right * width); ++x) {
        const uint8* pixel = _frame.GetData() + size_t(y) * size_t(_frame.GetPitch()) + size_t(x) * 4;
        passed += _test(pixel[2], pixel[1], pixel[0]) ? 1 : 0;
        ++total;
      }
    return total > 0 ? float(passed) / float(total) : 0.0f;
  }

  // More of the region passes in the second frame than in the first, by
  // more than the margin.
  static void ExpectMoreIn(const image_c& _first, const image_c& _second, region_t _region,
                           const pixel_test_t& _test, float _margin)
  {
    ASSERT_TRUE(_first.IsValid() && _second.IsValid());
    const float first = Share(_first, _region, _test), second = Share(_second, _region, _test);
    EXPECT_GT(second, first + _margin) << first << " in the first frame, " << second << " in the second";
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

// The colours of fire: the explosion's flame and sparks, neither green nor
// grey like the ground nor as dark as the wreck.
bool IsFire(int _r, int _g, int _b)
{
  return _r > 140 && _r > _g + 20 && _g > _b + 20;
}

bool IsBright(int _r, int _g, int _b)
{
  return _r > 235 && _g > 225 && _b > 180;
}

bool IsBlack(int _r, int _g, int _b)
{
  return _r < 16 && _g < 16 && _b < 16;
}

// Whatever dies in the missions dies in the explosion its type file names:
// fire, smoke and sparks thrown out together.
struct explosion_case_t {
  const char* name;
  const char* script;
  // The script's expression for the victim's id.
  const char* victim;
};

class demo_mission_explosion_test : public demo_missions_test,
                                    public ::testing::WithParamInterface<explosion_case_t> {};

TEST_P(demo_mission_explosion_test, DiesInFireSmokeAndSparks)
{
  const explosion_case_t& test = GetParam();
  Play(test.script);
  float time = 0.2f;
  Frame(time);
  game_object_c* victim = ScriptObject(test.victim);
  ASSERT_NE(victim, nullptr);
  ASSERT_TRUE(Effects("explosion").empty());
  victim->Hit(victim->GetPosition(), 10000.0f, nullptr);
  for (int frame = 0; frame < 3; ++frame)
    Frame(time += 0.1f);
  const std::vector<effect_c*> explosions = Effects("explosion");
  ASSERT_EQ(explosions.size(), 1u);
  // The effect ends before its emitters would burst a second time.
  EXPECT_FLOAT_EQ(explosions.front()->GetLifetime(), 1.5f);
  const auto* group = dynamic_cast<const aggregate_c*>(explosions.front()->GetObject());
  ASSERT_NE(group, nullptr);
  std::vector<std::string> emitters;
  for (const null_object_c* child : group->GetObjects())
    if (const auto* emitter = dynamic_cast<const emitter_c*>(child)) {
      emitters.push_back(emitter->name.GetData());
      EXPECT_STREQ(emitter->GetMode(), "explosion");
      EXPECT_NE(emitter->GetColorMap(), nullptr);
    }
  EXPECT_EQ(emitters, (std::vector<std::string>{"fire", "smoke", "sparks"}));
}

INSTANTIATE_TEST_SUITE_P(
    Missions, demo_mission_explosion_test,
    ::testing::Values(explosion_case_t{"GroundBaseBuilding", "data\\missions\\mission03.lua", "buildings[1]"},
                      explosion_case_t{"GroundBaseTurret", "data\\missions\\mission03.lua", "turrets[1]"},
                      explosion_case_t{"GroundBaseRobot", "data\\missions\\mission03.lua", "robots[1]"},
                      explosion_case_t{"DogfightFighter", "data\\missions\\mission02.lua", "enemies[1]"},
                      explosion_case_t{"DogfightPlayer", "data\\missions\\mission02.lua", "player"}),
    [](const ::testing::TestParamInfo<explosion_case_t>& _info) { return _info.param.name; });

// Seen from nearby, a building that blows up fills the middle of the screen
// with the colours of fire.
TEST_F(demo_missions_test, GroundBaseExplosionShowsItsFire)
{
  Play("data\\missions\\mission03.lua");
  RunNow("FreeCam(0, 7, 12, 6) CameraTarget(buildings[2]) CameraReset({0, 10, -70}) CameraRotate({0, 30, 0}, {0, 30, 0}, 0)");
  float time = 0.2f;
  for (; time < 0.7f; time += 0.1f)
    Frame(time);
  const image_c before = Capture();
  ASSERT_TRUE(before.IsValid());
  game_object_c* building = ScriptObject("buildings[2]");
  ASSERT_NE(building, nullptr);
  building->Hit(building->GetPosition(), 10000.0f, nullptr);
  for (const float end = time + 0.6f; time < end; time += 0.1f)
    Frame(time);
  const image_c after = Capture();
  // The building stands in the lower middle of the picture.
  ExpectMoreIn(before, after, {0.25f, 0.4f, 0.75f, 0.95f}, IsFire, 0.01f);
}

// A rocket leaves with a flash, trails smoke and burns at its tail; the
// laser's shots leave with a flash too.
TEST_F(demo_missions_test, DogfightShotsFlashAndRocketsTrailSmoke)
{
  Play("data\\missions\\mission02.lua");
  auto* plane = dynamic_cast<game_object_plane_c*>(level->GetPlayerShip());
  ASSERT_NE(plane, nullptr);
  weapon_c* launcher = nullptr;
  for (weapon_c* weapon : plane->GetWeapons())
    if (dynamic_cast<rocket_launcher_c*>(weapon) != nullptr)
      launcher = weapon;
  ASSERT_NE(launcher, nullptr);
  float time = 0.2f;
  Frame(time);
  ASSERT_TRUE(launcher->Fire(level->GetLevelTime()));
  bool flashed = false;
  for (const float end = time + 0.8f; time < end; time += 0.1f) {
    Frame(time);
    flashed = flashed || !Effects("muzzle_flash").empty();
  }
  EXPECT_TRUE(flashed);

  std::vector<game_object_c*> rockets;
  level->GetGameObjectManager()->GetGameObjectsOfClass(MakeClassId("rckt"), rockets);
  const trail_c* trail = nullptr;
  const emitter_c* exhaust = nullptr;
  for (game_object_c* rocket : rockets) {
    const auto* model = dynamic_cast<const aggregate_c*>(rocket->GetModel());
    if (model == nullptr || (model->GetFlags() & object_visible) == 0)
      continue;
    for (const null_object_c* child : model->GetObjects()) {
      if (const auto* found = dynamic_cast<const trail_c*>(child))
        trail = found;
      if (const auto* found = dynamic_cast<const emitter_c*>(child))
        exhaust = found;
    }
  }
  ASSERT_NE(trail, nullptr) << "no rocket in flight";
  // The trail has recorded the flight behind the camera's plane.
  EXPECT_GE(trail->GetHeadRow(), 2);
  EXPECT_NE(trail->GetMesh(0), nullptr);
  EXPECT_NE(trail->GetColorMap(), nullptr);
  ASSERT_NE(exhaust, nullptr);
  EXPECT_NE(exhaust->GetMesh(), nullptr);
  EXPECT_STREQ(exhaust->GetMode(), "eruption");
}

// The sun in the sky is a lens flare painted by the flare generator; turned
// toward it, the camera sees it shine.
TEST_F(demo_missions_test, DogfightSunFlareShines)
{
  Play("data\\missions\\mission02.lua");
  flare_c* sun = nullptr;
  for (null_object_c* object : level->GetSkyScene()->GetObjects())
    if (auto* flare = dynamic_cast<flare_c*>(object))
      sun = flare;
  ASSERT_NE(sun, nullptr);
  ASSERT_NE(sun->GetFlareMap(), nullptr);
  EXPECT_EQ(sun->GetFlareMap()->GetTextureDef(0)->type, texture_type_flare);
  EXPECT_EQ(sun->GetSecondaryCount(), 2u);

  // The mission's sun stands at heading 140 and 40 degrees up; the camera
  // turns there at once.
  RunNow("FreeCam(0, 7, 12, 6) CameraTarget(player) CameraRotate({140, -40, 0}, {140, -40, 0}, 0)");
  float time = 0.2f;
  for (; time < 0.5f; time += 0.1f)
    Frame(time);
  EXPECT_GT(sun->GetSize(), 0.0f);
  EXPECT_NE(sun->GetFlareMap()->GetTexture(0.0f), nullptr);
  const image_c shining = Capture();
  sun->SetFlag(object_visible, false);
  Frame(time);
  const image_c hidden = Capture();
  // The camera looks at the sun: it shines in the middle of the screen.
  ExpectMoreIn(hidden, shining, {0.4f, 0.4f, 0.6f, 0.6f}, IsBright, 0.03f);
}

// The glowing parts (the plane's engine right before the camera) shine
// beyond their edges: with the glow pass the frame differs.
TEST_F(demo_missions_test, FirstFlightEngineGlows)
{
  Play("data\\missions\\mission01.lua");
  auto* renderer = dynamic_cast<d3d_renderer_c*>(application->GetRenderer());
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(renderer->GetGlowBuffer(), nullptr) << "the settings ask for the glow buffer";
  scene_c& world = *level->GetWorldScene();
  ASSERT_NE(world.GetFlags() & scene_glow, 0u);
  Frame(0.2f);
  const image_c glowing = Capture();
  world.ClearFlags(scene_glow);
  Frame(0.2f);
  const image_c plain = Capture();
  world.SetFlags(scene_glow);
  ASSERT_TRUE(glowing.IsValid() && plain.IsValid());
  int brighter = 0;
  for (int y = 0; y < glowing.GetHeight(); ++y)
    for (int x = 0; x < glowing.GetWidth(); ++x) {
      const uint8* a = glowing.GetData() + size_t(y) * size_t(glowing.GetPitch()) + size_t(x) * 4;
      const uint8* b = plain.GetData() + size_t(y) * size_t(plain.GetPitch()) + size_t(x) * 4;
      brighter += a[2] > b[2] + 6 ? 1 : 0;
    }
  EXPECT_GT(brighter, 20);
}

// The mission's fade command draws the fade scene's black over the frame
// and clears it again.
TEST_F(demo_missions_test, FirstFlightFadesToBlackAndBack)
{
  Play("data\\missions\\mission01.lua");
  float time = 0.2f;
  Frame(time);
  EXPECT_LT(Share(Capture(), {0.0f, 0.0f, 1.0f, 1.0f}, IsBlack), 0.2f);
  RunNow("FadeScreen()");
  for (const float end = time + 1.0f; time < end; time += 0.1f)
    Frame(time);
  EXPECT_GT(Share(Capture(), {0.0f, 0.0f, 1.0f, 1.0f}, IsBlack), 0.95f);
  for (const float end = time + 2.0f; time < end; time += 0.2f)
    Frame(time);
  EXPECT_LT(Share(Capture(), {0.0f, 0.0f, 1.0f, 1.0f}, IsBlack), 0.2f);
}

} // namespace
} // namespace velmora_test
