// The demo game's missions, played in the real level on the demo data with
// the program's own actors: each loads, builds its level and comes to the
// end its header promises for a pilot who flies straight ahead and never
// touches a control.

#include "demo_level_fixture.h"

#include "actors/big_plane.h"
#include "actors/building.h"
#include "actors/plane.h"
#include "actors/weapons/rocket_launcher.h"
#include "actors/robot.h"
#include "actors/user_cannon.h"
#include "actors/weapons/plasma_gun.h"
#include "actors/weapons/weapon.h"
#include "app/hud.h"
#include "app/player.h"
#include "app/settings.h"
#include "app/system.h"
#include "audio/mp3_stream.h"
#include "foundation/memory_ceiling.h"
#include "image/image.h"
#include "renderer/d3d_renderer.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/forest.h"
#include "scene/geom_object.h"
#include "scene/map.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "scene/texture_def.h"
#include "scene/trail.h"
#include "scene/water.h"
#include "scenefiles/object_document.h"
#include "scenefiles/scene_document.h"
#include "scenefiles/vob_object.h"
#include "world/effect.h"
#include "world/effects_manager.h"
#include "world/engine_services.h"
#include "world/footprint.h"
#include "world/game_object.h"
#include "world/gom.h"
#include "world/resource_cache.h"
#include "support/memory_access.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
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
    ASSERT_TRUE(StartMission(_script));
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
  EXPECT_NEAR(behind.y, 5.0f, 0.01f);
  EXPECT_NEAR(behind.z, -32.0f, 0.01f);
}

// The props beside the first mission's course come in every model
// format the game reads, each through the loader that takes it in play: the
// beacons over the rings from a 3ds Max text export (the mission's own
// visuals), the hangar from a 3D Studio file and the lamp from a LightWave
// object (parameter objects of the valley's scene document), and the
// watchtowers from an editor object document (the scene document's
// template). The lamp is stored dark; its surface script lights it.
TEST_F(demo_missions_test, FirstFlightLoadsItsPropsThroughEveryModelReader)
{
  Play("data\\missions\\mission01.lua");
  ASSERT_EQ(Mission().GetSceneDocuments().size(), 1u);
  scene_document_c& valley = *Mission().GetSceneDocuments().front();
  const std::vector<null_object_c*>& world = level->GetWorldScene()->GetObjects();
  const auto in_world = [&](const null_object_c* _object) {
    return std::find(world.begin(), world.end(), _object) != world.end();
  };
  // A foreign scene file becomes a scene named after the file, holding the
  // file's named meshes.
  const auto single_mesh = [](const null_object_c* _visual, const char* _name) -> const geom_object_c* {
    const auto* scene = dynamic_cast<const scene_c*>(_visual);
    if (scene == nullptr || scene->name != string_c(_name) || scene->GetObjects().size() != 1u)
      return nullptr;
    return dynamic_cast<const geom_object_c*>(scene->GetObjects().front());
  };

  std::vector<const null_object_c*> beacons;
  for (const null_object_c* object : world)
    if (object->name == string_c("beacon"))
      beacons.push_back(object);
  ASSERT_EQ(beacons.size(), 3u);
  EXPECT_EQ(beacons.front()->position, vector3_c(0.0f, 375.0f, -1000.0f));
  const geom_object_c* diamond = single_mesh(beacons.front(), "beacon");
  ASSERT_NE(diamond, nullptr);
  // One triangle set per sub-material, orange and white.
  ASSERT_EQ(diamond->GetMaterialCount(), 2);
  EXPECT_EQ(diamond->GetMaterial(0)->color, vector3_c(1.0f, 0.45f, 0.05f));

  parameter_object_c* hangar = valley.FindParameterObject("HANGAR");
  ASSERT_NE(hangar, nullptr);
  ASSERT_EQ(hangar->GetType(), parameter_object_vob);
  EXPECT_EQ(static_cast<vob_object_c*>(hangar)->file, string_c("data\\objects\\hangar.3ds"));
  EXPECT_TRUE(in_world(hangar->visual));
  const geom_object_c* shed = single_mesh(hangar->visual, "hangar");
  ASSERT_NE(shed, nullptr);
  ASSERT_EQ(shed->GetMaterialCount(), 3);
  EXPECT_EQ(shed->GetMaterial(1)->name, string_c("Hangar roof"));
  // Placed beside the course as the document has it, its floor on the
  // ground or a little into the slope.
  EXPECT_EQ(hangar->visual->position.x, -200.0f);
  const float ground = HitBelow(-200.0f, -50.0f, false).second;
  EXPECT_LE(hangar->visual->position.y, ground + 0.01f);
  EXPECT_GT(hangar->visual->position.y, ground - 6.0f);

  parameter_object_c* lamp = valley.FindParameterObject("lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_TRUE(in_world(lamp->visual));
  const auto* post = dynamic_cast<const geom_object_c*>(lamp->visual);
  ASSERT_NE(post, nullptr);
  const material_c* light = nullptr;
  for (int k = 0; k < post->GetMaterialCount(); ++k)
    if (post->GetMaterial(k)->name == string_c("Lamp"))
      light = post->GetMaterial(k);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->luminosity, 1.0f);
  EXPECT_EQ(light->color, vector3_c(1.0f, 0.8f, 0.3f));

  ASSERT_EQ(valley.templates.size(), 1u);
  const object_document_c& tower = *valley.templates.front();
  EXPECT_EQ(tower.path, "data\\objects\\watchtower.op");
  ASSERT_NE(tower.GetVisual(), nullptr);
  ASSERT_EQ(valley.instances.size(), 2u);
  for (const std::unique_ptr<scene_instance_t>& instance : valley.instances) {
    // Each a copy of its own of the document's model.
    EXPECT_TRUE(in_world(instance->visual));
    EXPECT_NE(instance->visual, tower.GetVisual());
    const auto* copy = dynamic_cast<const geom_object_c*>(instance->visual);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMaterialCount(), 2);
  }
  EXPECT_EQ(valley.instances.front()->visual->name, string_c("watchtower 1"));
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

struct footprint_case_t {
  const char* name;
  const char* script;
};

class demo_mission_footprint_test : public demo_missions_test,
                                    public ::testing::WithParamInterface<footprint_case_t> {};

// Played by a pilot who never touches a control, a demo mission holds a
// small part of the game's memory ceiling, the level with it: measured in
// the process, from before the level to the most held while it plays (all
// of it once loaded: played whole, to their ends, they hold no more than
// after their first half minute).
TEST_P(demo_mission_footprint_test, HoldsFarBelowTheCeiling)
{
  const size_t before = memory_ceiling_c::GetHeld();
  memory_ceiling_c::ResetPeak();
  Play(GetParam().script);
  ASSERT_TRUE(memory_ceiling_c::IsSet());
  const std::shared_ptr<footprint_c> footprint = Mission().GetFootprintShare();
  EXPECT_GT(footprint->GetTotal(), 0u);
  const size_t loaded = memory_ceiling_c::GetHeld() - before;
  RunToEnd(30.0f);
  const size_t peak = memory_ceiling_c::GetPeak() - before;
  const memory_ceiling_c::limits_t ceiling = memory_ceiling_c::GetLimits();
  std::printf("%s: the level holds %.2f MiB after loading, %.2f MiB at most (ceiling %.0f MiB; the commands' "
              "weights %.2f MiB; the process resident %.0f MiB, ceiling %.0f MiB)\n",
              GetParam().name, double(loaded) / double(1 << 20), double(peak) / double(1 << 20),
              double(ceiling.held) / double(1 << 20), double(footprint->GetPeak()) / double(1 << 20),
              double(memory_ceiling_c::ReadResident()) / double(1 << 20), double(ceiling.resident) / double(1 << 20));
  EXPECT_LT(peak, ceiling.held / 8);
}

INSTANTIATE_TEST_SUITE_P(Missions, demo_mission_footprint_test,
                         ::testing::Values(footprint_case_t{"FirstFlight", "data\\missions\\mission01.lua"},
                                           footprint_case_t{"Dogfight", "data\\missions\\mission02.lua"},
                                           footprint_case_t{"GroundBase", "data\\missions\\mission03.lua"},
                                           footprint_case_t{"Bomber", "data\\missions\\mission04.lua"},
                                           footprint_case_t{"ShoreBattery", "data\\missions\\mission05.lua"}),
                         [](const ::testing::TestParamInfo<footprint_case_t>& _info) { return _info.param.name; });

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

// A fight's first hit draws what was loaded with the level: the missions
// reserve their shots and fighters, whose last objects load the explosions,
// impacts and their sounds before the first frame.
TEST_F(demo_missions_test, DogfightLoadsItsExplosionsAndImpactsWithTheLevel)
{
  Play("data\\missions\\mission02.lua");
  const resource_cache_c& cache = application->GetSystem()->GetEngineServices()->GetResourceCache();
  for (const char* file : {"data\\objects\\explosion.k7s", "data\\objects\\impact.k7s"})
    EXPECT_NE(cache.FindResource(file), nullptr) << file << " is loaded only when first used";
  EXPECT_NE(cache.FindSound("data\\sounds\\explosion.wav"), nullptr);
  EXPECT_TRUE(Effects("explosion").empty());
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

// The demo missions' pictures and music in the formats beside PNG and Ogg:
// the dogfight's sky box is JPEG and its music MP3 (played through the
// engine's own MPEG audio decoder), the ground base's sky box PSD. The files
// must have been read and decoded, not merely named.
class demo_mission_media_test : public demo_missions_test {
protected:
  void Enter(const char* _script)
  {
    recorder = std::make_unique<loads_recorder_c>();
    Play(_script);
  }

  bool Loaded(const std::string& _path) const
  {
    const std::vector<std::string>& paths = recorder->loaded_paths;
    return std::find(paths.begin(), paths.end(), _path) != paths.end();
  }

  // Every sky face of the ending was read, and decodes as the game's image
  // loader does it.
  void ExpectSkyRead(const char* _ending)
  {
    for (const char* face : {"right", "left", "up", "down", "front", "back"}) {
      const std::string path = std::string("data\\sky\\sky_") + face + _ending;
      EXPECT_TRUE(Loaded(path)) << path << " was not read";
      // By its name in the game's tree: while the game runs, names outside it do not open.
      const image_c image(path.c_str());
      EXPECT_TRUE(image.IsValid()) << path;
      EXPECT_EQ(image.GetWidth(), 256) << path;
    }
  }

  // A reader's end may raise, which a fixture member's may not.
  std::unique_ptr<loads_recorder_c> recorder;
};

TEST_F(demo_mission_media_test, DogfightReadsItsJpegSkyAndPlaysItsMp3Music)
{
  Enter("data\\missions\\mission02.lua");
  ExpectSkyRead(".jpg");
  EXPECT_TRUE(Loaded("data\\music\\dogfight.mp3"));
  sound_source_c* music = application->GetMusic();
  ASSERT_NE(music, nullptr);
  EXPECT_NE(dynamic_cast<mp3_stream_c*>(music), nullptr) << "the .mp3 track was not given to the MPEG decoder";
  EXPECT_EQ(music->GetChannels(), 2);
  EXPECT_EQ(music->GetSampleRate(), 22050);
  // The generated track is some twenty seconds long.
  EXPECT_GT(music->GetDuration(), 15.0f);
  EXPECT_LT(music->GetDuration(), 30.0f);
}

TEST_F(demo_mission_media_test, GroundBaseReadsItsPsdSky)
{
  Enter("data\\missions\\mission03.lua");
  ExpectSkyRead(".psd");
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

// Rockets that take out the engines, the hull and the top turret at once
// leave the bomber hanging where it was hit, its tail gun still fighting, so
// it never reaches the end of its route; a pilot who keeps out of the gun's
// reach must still see the level end, lost, once the bomber would have
// crossed the valley.
TEST_F(demo_missions_test, BomberStoppedShortOfItsRouteStillEndsTheLevel)
{
  Play("data\\missions\\mission04.lua", true);
  game_object_c* player = level->GetPlayerShip();
  ASSERT_NE(player, nullptr);
  std::vector<game_object_c*> bombers;
  level->GetGameObjectManager()->GetGameObjectsOfClass(MakeClassId("bigp"), bombers);
  ASSERT_EQ(bombers.size(), 1u);
  auto* bomber = dynamic_cast<big_plane_c*>(bombers.front());
  ASSERT_NE(bomber, nullptr);
  // The plane stays where it starts, some 1.2 km from the route.
  RunNow("DisableSteering(1)");
  ASSERT_LT(RunToEnd(2.0f), 0.0f);
  for (const char* name : {"engi", "hull", "ttop"}) {
    const auto part = bomber->GetSubObjects().find(MakeClassId(name));
    ASSERT_NE(part, bomber->GetSubObjects().end()) << name;
    part->second.object->Hit(part->second.object->GetPosition(), 1.0e6f, nullptr);
    ASSERT_TRUE(part->second.object->IsDestroyed()) << name;
  }
  ASSERT_LT(RunToEnd(3.0f, 2.2f), 0.0f);
  const vector3_c stopped = bomber->GetPosition();
  ASSERT_LT(RunToEnd(118.0f, 3.2f), 0.0f);
  EXPECT_EQ(bomber->GetPosition().x, stopped.x);
  EXPECT_FALSE(bomber->IsDestroyed());
  EXPECT_FALSE(player->IsDestroyed());
  const std::list<hud_message_t>& messages = level->GetHud()->GetMessages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                          [](const hud_message_t& _message) { return _message.text == "Too late: the bomber is not down"; }));

  const float ended = RunToEnd(125.0f, 118.2f);
  ASSERT_GT(ended, 0.0f) << "the level still runs with the bomber stopped short of its route's end";
  EXPECT_EQ(Result(), lost);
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
