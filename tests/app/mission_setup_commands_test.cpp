// The commands that set the level up and create objects and visuals, each
// run through a mission script on the level state.

#include "mission_fixture.h"
#include "placement_geometry.h"

#include "actors/big_plane.h"
#include "actors/robot.h"
#include "app/state_game.h"
#include "app/system.h"
#include "foundation/memory_ceiling.h"
#include "foundation/ofs_file.h"
#include "image/dds_codec.h"
#include "image/image.h"
#include "platform/clock.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/envelope.h"
#include "scene/forest.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scene/water.h"
#include "scenefiles/document_fixtures.h"
#include "scenefiles/object_document.h"
#include "scenefiles/scene_document.h"
#include "scenefiles/walk_path.h"
#include "support/file_bytes.h"
#include "support/ogg_builder.h"
#include "tools/node_model/node_model.h"
#include "world/game_camera.h"
#include "world/effects_manager.h"
#include "world/footprint.h"
#include "world/gom.h"
#include "world/parameter_registry.h"
#include "world/pathway.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include <jpeglib.h>

namespace {

using velmora_test::mission_fixture;

constexpr float half_pi = 1.5707964f;

class mission_setup_commands_test : public mission_fixture {
protected:
  void WriteBytes(const std::string& _path, const std::string& _bytes) { WriteFile(_path, _bytes); }

  // A model file of one plain node, or of a group of nodes.
  void WriteNode(const std::string& _path, const char* _name)
  {
    WriteBytes(_path, velmora_test::NodeFile(_name));
  }

  void WriteGroup(const std::string& _path, std::initializer_list<const char*> _children)
  {
    aggregate_c group("group", nullptr);
    for (const char* child : _children)
      group.AddObject(new null_object_c(child));
    ofs_file_c file;
    group.Write(file);
    WriteBytes(_path, velmora_test::Bytes(file));
  }

  // An object document whose group is a game object with a geometry: what
  // the editor scenes use as templates.
  void WriteTemplate(const std::string& _path)
  {
    object_document_c document;
    auto group = std::make_unique<object_group_c>();
    group->name = "boat";
    group->game_object = true;
    group->geometry = velmora_test::Geometry("boat", vector3_c(0.0f, 0.0f, 0.0f));
    document.groups.push_back(std::move(group));
    WriteBytes(_path, velmora_test::SaveWith([&](CChunkSaver& _saver) { document.Read(_saver, nullptr); }));
  }

  static std::unique_ptr<parameter_c> StringParameter(const char* _name, const char* _value)
  {
    std::unique_ptr<parameter_c> parameter = CreateParameter(parameter_type_string);
    parameter->name = _name;
    static_cast<parameter_string_c&>(*parameter).value = _value;
    return parameter;
  }

  // An editor scene of _count instances of the template "evntboat.op"
  // named "o0", "o1", …, at x = 10 × index, the first with the parameters,
  // and a walk path "Route", a forest and a water.
  void WriteScene(const std::string& _path, int _count, std::vector<std::unique_ptr<parameter_c>> _parameters = {})
  {
    WriteTemplate("data/models/evntboat.op");
    scene_document_c document;
    document.name = "bay";
    document.templates.push_back(std::make_unique<object_document_c>());
    document.templates[0]->Load("data\\models\\evntboat.op", nullptr);
    for (int i = 0; i < _count; ++i) {
      auto instance = std::make_unique<scene_instance_t>();
      instance->template_index = 0;
      instance->visual = document.templates[0]->GetVisual()->Clone();
      instance->owns_visual = true;
      instance->visual->name = std::string("o").append(std::to_string(i)).c_str();
      instance->visual->position = vector3_c(10.0f * float(i), 0.0f, 0.0f);
      instance->visual->rotation = euler_c(0.5f, 0.0f, 0.0f);
      if (i == 0)
        instance->parameters = std::move(_parameters);
      document.instances.push_back(std::move(instance));
    }
    auto forest = std::make_unique<forest_object_c>();
    forest->name = "pines";
    forest->extent = 300.0f;
    document.forests.push_back(std::move(forest));
    auto water = std::make_unique<water_object_c>();
    water->name = "sea";
    water->grid = 8;
    document.waters.push_back(std::move(water));
    std::unique_ptr<parameter_object_c> route = CreateParameterObject(parameter_object_walk_path);
    route->name = "Route";
    route->CreateEnvelopes();
    document.parameter_objects.push_back(std::move(route));
    WriteBytes(_path, velmora_test::SaveWith([&](CChunkSaver& _saver) { document.Serialize(_saver, nullptr); }));
  }

  // An editor scene with the walk path "Route" through three points and
  // one instance of a template per entry, each with its parameters; the
  // template "robomech.op" is of class 'robo' and parameter set 'mech'.
  struct placed_t {
    const char* template_file;
    const char* name;
    std::vector<std::pair<const char*, const char*>> strings;
    bool int_path_first = false;
  };
  void WriteRouteScene(const std::string& _path, const std::vector<placed_t>& _placed)
  {
    scene_document_c document;
    document.name = "route";
    for (const placed_t& entry : _placed) {
      const std::string file = std::string("data\\models\\") + entry.template_file;
      WriteTemplate("data/models/" + std::string(entry.template_file));
      auto instance = std::make_unique<scene_instance_t>();
      instance->template_index = int(document.templates.size());
      document.templates.push_back(std::make_unique<object_document_c>());
      document.templates.back()->Load(file.c_str(), nullptr);
      instance->visual = document.templates.back()->GetVisual()->Clone();
      instance->owns_visual = true;
      instance->visual->name = entry.name;
      instance->visual->position = vector3_c(20.0f * float(document.instances.size()), 0.0f, 0.0f);
      if (entry.int_path_first) {
        std::unique_ptr<parameter_c> number = CreateParameter(parameter_type_int);
        number->name = "path";
        instance->parameters.push_back(std::move(number));
      }
      for (const auto& [name, value] : entry.strings)
        instance->parameters.push_back(StringParameter(name, value));
      document.instances.push_back(std::move(instance));
    }
    std::unique_ptr<parameter_object_c> route = CreateParameterObject(parameter_object_walk_path);
    route->name = "Route";
    route->CreateEnvelopes();
    const vector3_c points[] = {{0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 100.0f}};
    auto& walk = static_cast<walk_path_c&>(*route);
    for (int axis = 0; axis < 3; ++axis) {
      for (size_t i = 0; i < std::size(points); ++i) {
        envelope_key_t key;
        key.time = float(i + 1);
        key.value = axis == 0 ? points[i].x : axis == 1 ? points[i].y : points[i].z;
        walk.path[axis]->keys.push_back(key);
      }
    }
    document.parameter_objects.push_back(std::move(route));
    WriteBytes(_path, velmora_test::SaveWith([&](CChunkSaver& _saver) { document.Serialize(_saver, nullptr); }));
  }

  gom_c& Objects() { return *level->GetGameObjectManager(); }

  std::vector<game_object_c*> ObjectsOf(const char* _class)
  {
    std::vector<game_object_c*> objects;
    Objects().GetGameObjectsOfClass(MakeClassId(_class), objects);
    return objects;
  }
};

// --- The level's look.

TEST_F(mission_setup_commands_test, LookCommandsChangeTheLevel)
{
  struct case_t {
    const char* script;
    std::function<void(state_game_c&)> check;
  };
  const case_t cases[] = {
      {"UserGameArea({0, 0, 0}, {10, 20, 30})\n",
       [](state_game_c& _level) {
         EXPECT_EQ(_level.GetGameAreaMin(), vector3_c(-100.0f, -100.0f, -100.0f));
         EXPECT_EQ(_level.GetGameAreaMax(), vector3_c(110.0f, 120.0f, 130.0f));
       }},
      {"CameraParams(2.5, 0, 7)\n",
       [](state_game_c& _level) {
         EXPECT_FLOAT_EQ(_level.GetGameCamera()->zoom, 2.5f);
         EXPECT_FLOAT_EQ(_level.GetWorldScene()->GetNearClip(), 1.1920929e-7f);
       }},
      {"CameraParams(3.2, 4)\n",
       [](state_game_c& _level) { EXPECT_FLOAT_EQ(_level.GetWorldScene()->GetNearClip(), 4.0f); }},
      {"FogParams({255, 128, 0}, 100, 500)\n",
       [](state_game_c& _level) {
         const scene_c& world = *_level.GetWorldScene();
         EXPECT_EQ(world.fog.color, vector3_c(1.0f, 128.0f / 255.0f, 0.0f));
         EXPECT_FLOAT_EQ(world.fog.start, 100.0f);
         EXPECT_FLOAT_EQ(world.fog.end, 500.0f);
         EXPECT_NE(world.GetFlags() & scene_fog, 0u);
       }},
      {"Skybox(6, 'data\\\\sky.png')\nSkybox(-1, 'data\\\\sky.png')\nSkybox(2, '')\n",
       [](state_game_c& _level) {
         for (uint32 face = 0; face < 6; ++face)
           EXPECT_EQ(_level.GetSkyBox()->GetColorMap(face), nullptr) << face;
       }},
      {"Skybox(3, 'data\\\\sky.png')\n",
       [](state_game_c& _level) {
         ASSERT_NE(_level.GetSkyBox()->GetColorMap(3), nullptr);
         EXPECT_EQ(_level.GetSkyBox()->GetColorMap(0), nullptr);
       }},
      {"SkyboxParams(2, {1, 2, 3}, {90, 0, 0})\n",
       [](state_game_c& _level) {
         EXPECT_FLOAT_EQ(_level.GetSkyCamera()->zoom, 2.0f);
         EXPECT_EQ(_level.GetSkyBox()->position, vector3_c(100.0f, 200.0f, 300.0f));
         EXPECT_FLOAT_EQ(_level.GetSkyBox()->rotation.heading, half_pi);
       }},
      {"Light({255, 0, 0}, 0.5, {0, 90, 0})\n",
       [](state_game_c& _level) {
         EXPECT_EQ(_level.GetMainLight()->GetColor(), vector3_c(1.0f, 0.0f, 0.0f));
         EXPECT_FLOAT_EQ(_level.GetMainLight()->GetIntensity(), 0.5f);
         EXPECT_FLOAT_EQ(_level.GetMainLight()->rotation.pitch, half_pi);
         EXPECT_EQ(_level.GetSecondLight(), nullptr);
       }},
      {"Light2({0, 255, 0}, 0.25, {0, 0, 90})\nLight2({0, 0, 255}, 0.75, {0, 0, 90})\n",
       [](state_game_c& _level) {
         ASSERT_NE(_level.GetSecondLight(), nullptr);
         EXPECT_EQ(_level.GetSecondLight()->GetColor(), vector3_c(0.0f, 0.0f, 1.0f));
         EXPECT_FLOAT_EQ(_level.GetSecondLight()->GetIntensity(), 0.75f);
         EXPECT_EQ(_level.GetSecondLight()->GetFlags() & light_produce_shadows, 0u);
         EXPECT_EQ(_level.GetWorldScene()->GetLights().size(), 2u);
       }},
      {"Ambient({0, 0, 255}, 0.7)\n",
       [](state_game_c& _level) {
         EXPECT_EQ(_level.GetWorldScene()->ambient_color, vector3_c(0.0f, 0.0f, 1.0f));
         EXPECT_FLOAT_EQ(_level.GetWorldScene()->ambient_intensity, 0.7f);
       }},
      {"DustEffect('data\\\\dust.k7s', 300, 40, 2, 1.5)\n",
       [](state_game_c& _level) {
         ASSERT_NE(_level.GetDustEffect(), nullptr);
         EXPECT_EQ(_level.GetDustEffect()->params.file, "data\\dust.k7s");
         EXPECT_FLOAT_EQ(_level.GetDustEffect()->params.time, 1.5f);
         EXPECT_FLOAT_EQ(_level.GetDustEffect()->max_height, 300.0f);
         EXPECT_FLOAT_EQ(_level.GetDustEffect()->distance, 40.0f);
         EXPECT_FLOAT_EQ(_level.GetDustEffect()->interval, 2.0f);
       }},
      {"StarsEffect('data\\\\stars.k7s', 250)\n",
       [](state_game_c& _level) {
         ASSERT_NE(_level.GetStarObject(), nullptr);
         EXPECT_EQ(_level.GetStarObject()->name, "stars");
       }},
      {"Planet('data\\\\planet.k7s')\n",
       [](state_game_c& _level) {
         ASSERT_NE(_level.GetPlanet(), nullptr);
         EXPECT_EQ(_level.GetRayTests().size(), 1u);
       }},
      {"LockInGameMenu()\n", [this](state_game_c& _level) {
         application->OnKeyDown(27, 1, false);
         application->Tick();
         EXPECT_FALSE(_level.IsInGameMenuOpen());
       }},
  };
  WriteNode("data/stars.k7s", "stars");
  WriteNode("data/dust.k7s", "dust");
  WriteGroup("data/planet.k7s", {"hill"});
  image_c(4, 4, format_e::bgr).Save("data\\sky.png", image_c::type_e::png);
  for (const case_t& entry : cases) {
    Start(entry.script);
    SCOPED_TRACE(entry.script);
    entry.check(*level);
  }
}

TEST_F(mission_setup_commands_test, RegisterTypesAndReserveObjectsFillTheRegistryAndThePool)
{
  WriteFile("data/types.txt", "type evnt\nparam boat\nfloat mass 4\n");
  Start("RegisterTypes('data\\\\types.txt')\nReserveObjects('evnt', 'boat', 3)\n");
  EXPECT_FLOAT_EQ(param_registry_c::GetInstance()
                      .FindParamSet(MakeClassId("evnt"), MakeClassId("boat"))
                      .GetFloat(MakeClassId("mass")),
                  4.0f);
  EXPECT_EQ(Objects().GetPool().GetCount(MakeClassId("evnt"), MakeClassId("boat")), 3);
  EXPECT_EQ(Objects().GetLiveCount(), 0);
}

TEST_F(mission_setup_commands_test, HudReadsTheDefinitionFileIntoTheLevelsHud)
{
  WriteHudFile("data/hud/first.txt");
  Start("");
  EXPECT_FALSE(level->GetHud()->IsLoaded());
  // A second definition file is not read: this one does not exist.
  Start("HUD('data\\\\hud\\\\first.txt')\nHUD('data\\\\hud\\\\missing.txt')\n");
  EXPECT_TRUE(level->GetHud()->IsLoaded());
  EXPECT_EQ(level->GetHud()->GetCurrentSight(), 0);
}

// --- Objects.

TEST_F(mission_setup_commands_test, CreateObjectTurnsDegreesIntoRadiansAndMissingScalesIntoOne)
{
  Start("a = CreateObject('evnt', 'a', {1, 2, 3}, {0, 90, 0})\n"
        "b = CreateObject('evnt', 'a', {0, 0, 0}, {180, 0, 0}, 0)\n"
        "c = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0}, 0.5)\n");
  EXPECT_EQ(lua_type(Lua(), (lua_getfield(Lua(), LUA_GLOBALSINDEX, "a"), -1)), LUA_TNUMBER);
  lua_pop(Lua(), 1);
  auto* a = static_cast<velmora_test::event_recording_object_c*>(Object("a"));
  EXPECT_EQ(a->GetPosition(), vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_FLOAT_EQ(a->GetOrientation().heading, 0.0f);
  EXPECT_FLOAT_EQ(a->GetOrientation().pitch, half_pi);
  EXPECT_FLOAT_EQ(a->scale, 1.0f);
  EXPECT_FLOAT_EQ(static_cast<velmora_test::event_recording_object_c*>(Object("b"))->scale, 1.0f);
  EXPECT_FLOAT_EQ(Object("b")->GetOrientation().heading, 2.0f * half_pi);
  EXPECT_FLOAT_EQ(static_cast<velmora_test::event_recording_object_c*>(Object("c"))->scale, 0.5f);
}

TEST_F(mission_setup_commands_test, CreateObjectsFromSceNamesTheFirstSixtyFourObjects)
{
  WriteScene("data/many.scn", 70);
  WriteScene("data/empty.scn", 0);
  Start("ids = CreateObjectsFromSce('data\\\\many.scn')\nnone = CreateObjectsFromSce('data\\\\empty.scn')\n"
        "count = 0\nfor name, id in pairs(ids) do count = count + 1 end\n"
        "first = ids.o0\nlast = ids.o63\nbeyond = ids.o64\n");
  EXPECT_EQ(ObjectsOf("evnt").size(), 70u);
  EXPECT_EQ(Number("count"), 64);
  EXPECT_TRUE(IsNil("beyond"));
  EXPECT_TRUE(IsNil("none"));
  game_object_c* first = Object("first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), "o0");
  EXPECT_EQ(first->GetParamId(), MakeClassId("boat"));
  EXPECT_EQ(first->GetLuaState(), Lua());
  EXPECT_FLOAT_EQ(first->GetOrientation().heading, 0.5f);
  EXPECT_EQ(Object("last")->GetPosition(), vector3_c(630.0f, 0.0f, 0.0f));
}

TEST_F(mission_setup_commands_test, CreateObjectsFromGeometryPlacesOneObjectPerVertex)
{
  WriteBytes("data/layout.k7s", velmora_test::PlacementGeometry("evnt", 2));
  Start("CreateObjectsFromGeometry('data\\\\layout.k7s', {100, 0, 0}, {0, 0, 0}, 2, 2)\n");
  const std::vector<game_object_c*> objects = ObjectsOf("evnt");
  ASSERT_EQ(objects.size(), 6u);
  EXPECT_EQ(objects[0]->GetParamId(), MakeClassId("typa"));
  EXPECT_EQ(objects[5]->GetParamId(), MakeClassId("typb"));
  EXPECT_EQ(objects[1]->GetPosition(), vector3_c(101.0f, 0.0f, 0.0f));
  for (const game_object_c* object : objects)
    EXPECT_FLOAT_EQ(static_cast<const velmora_test::event_recording_object_c*>(object)->scale, 2.0f);
}

TEST_F(mission_setup_commands_test, VisualsJoinTheWorldOrTheSky)
{
  WriteNode("data/tower.k7s", "tower");
  WriteGroup("data/town.k7s", {"house", "church"});
  Start("CreateVisual('data\\\\tower.k7s', {1, 2, 3}, 2)\nCreateBackVisual('data\\\\tower.k7s', {4, 5, 6}, 0.5)\n"
        "CreateMergedVisual('data\\\\town.k7s')\nCreateMergedVisual('data\\\\tower.k7s')\n");
  std::vector<std::string> world_names;
  for (const null_object_c* object : level->GetWorldScene()->GetObjects())
    world_names.emplace_back(object->name.GetData());
  EXPECT_EQ(std::count(world_names.begin(), world_names.end(), "tower"), 2);
  EXPECT_EQ(std::count(world_names.begin(), world_names.end(), "house"), 1);
  EXPECT_EQ(std::count(world_names.begin(), world_names.end(), "church"), 1);
  EXPECT_EQ(std::count(world_names.begin(), world_names.end(), "group"), 0);
  const auto tower = std::find_if(level->GetWorldScene()->GetObjects().begin(),
                                  level->GetWorldScene()->GetObjects().end(),
                                  [](const null_object_c* _object) { return _object->name == "tower"; });
  EXPECT_EQ((*tower)->position, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ((*tower)->scale, vector3_c(2.0f, 2.0f, 2.0f));
  const null_object_c* back = level->GetSkyScene()->GetObjects().back();
  EXPECT_EQ(back->name, "tower");
  EXPECT_EQ(back->scale, vector3_c(0.5f, 0.5f, 0.5f));
}

// What the commands make or keep counts against one bound per mission,
// each thing weighed by what it costs: a script that makes any of them in a
// loop ends with the mission's error, naming the command, once it passes
// the bound (lowered here so that the loops end soon). One command that
// makes many things stops at the bound, not after it; what a command frees
// (a removed message, target, mark or timer, a replaced planet, stars or
// loading screen) makes room again.
class mission_footprint_test : public mission_setup_commands_test {
protected:
  void SetUp() override
  {
    mission_setup_commands_test::SetUp();
    object_factory_c& factory = object_factory_c::GetInstance();
    if (factory.FindClass(MakeClassId("gcld")) == nullptr)
      factory.RegisterClass(MakeClassId("gcld"), {0, CreateGameObject<velmora_test::placed_object_c>, generation_always});
    // A model of 20,000 vertices, about 1.4 MB in memory.
    WriteBytes("data/heavy.k7s", velmora_test::PlacementGeometry("none", 1, 20000));
    WriteGroup("data/town.k7s", {"house", "church"});
    WriteScene("data/bay.scn", 2);
    WriteScene("data/many.scn", 70);
    // One call places 2 × 2000 objects.
    WriteBytes("data/crowd.k7s", velmora_test::PlacementGeometry("evnt", 2, 2000));
    scene_c("loading", nullptr).Save("data\\loading.k7s");
  }

  void TearDown() override
  {
    mission_c::SetFootprintBound(default_bound);
    mission_setup_commands_test::TearDown();
  }

  // The mission's error for the script under the bound, with the
  // mission's footprint when it plays on.
  std::string Play(const std::string& _script, size_t _bound)
  {
    mission_c::SetFootprintBound(_bound);
    if (!level)
      MakeLevel();
    return StartError(_script);
  }

  // The world scene's nodes of the name.
  long CountWorldNodes(const char* _name)
  {
    const std::vector<null_object_c*>& objects = level->GetWorldScene()->GetObjects();
    return std::count_if(objects.begin(), objects.end(),
                         [_name](const null_object_c* _object) { return _object->name == _name; });
  }

  const size_t default_bound = mission_c::GetFootprintBound();
};

TEST_F(mission_footprint_test, EveryCommandThatKeepsSomethingEndsItsLoopAtTheBound)
{
  constexpr size_t mib = size_t(1) << 20;
  const std::string model_object = "m = CreateObject('mdlo', 'a', {0, 0, 0}, {0, 0, 0})\n";
  // 1024 bytes.
  const std::string text = "s = 'x' for i = 1, 10 do s = s .. s end\n";
  const std::string ids = "t = {} for i = 1, 1000 do t[i] = i end\n";
  struct case_t {
    std::string script;
    size_t bound;
    const char* command;
    // What the level holds of it once the mission has ended, at most.
    std::function<long()> made;
    long most_made;
  };
  const auto live_objects = [this] { return long(Objects().GetLiveCount()); };
  const auto heavy_nodes = [this] { return CountWorldNodes("layout"); };
  const auto effects = [this] { return long(level->GetEffectsManager()->GetEffects().size()); };
  const auto sky_nodes = [this] { return long(level->GetSkyScene()->GetObjects().size()); };
  // Each of these is a few KiB; the bound allows hundreds.
  const auto nothing = [] { return 0L; };
  const case_t cases[] = {
      {"while true do CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0}) end\n", 4 * mib, "CreateObject", live_objects,
       256},
      // Removed objects wait for the next update: a loop that removes and
      // creates makes new ones.
      {"while true do RemoveObject(CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})) end\n", 4 * mib,
       "CreateObject", live_objects, 256},
      {"while true do CreateObject('gcld', 'a', {0, 0, 0}, {0, 0, 0}) end\n", mib / 4, "CreateObject",
       [this] { return long(Objects().GetGeneratedGroup().GetEntryCount()); }, 4096},
      {"while true do CreateObjectsFromSce('data\\\\many.scn') end\n", 4 * mib, "CreateObjectsFromSce",
       live_objects, 256},
      {"CreateObjectsFromGeometry('data\\\\crowd.k7s', {0, 0, 0}, {0, 0, 0}, 1, 1)\n", 4 * mib,
       "CreateObjectsFromGeometry", live_objects, 256},
      // The refused one waits in the pool with the others.
      {"while true do ReserveObjects('evnt', 'a', 100) end\n", 4 * mib, "ReserveObjects",
       [this] { return long(Objects().GetPool().GetCount(MakeClassId("evnt"))); }, 257},
      {model_object + "while true do PlayFX(m, 'muzzle', 'data\\\\heavy.k7s', 1e30) end\n", 16 * mib, "PlayFX",
       effects, 12},
      {"while true do CreateVisual('data\\\\heavy.k7s', {0, 0, 0}, 1) end\n", 16 * mib, "CreateVisual",
       heavy_nodes, 12},
      {"while true do CreateBackVisual('data\\\\heavy.k7s', {0, 0, 0}, 1) end\n", 16 * mib, "CreateBackVisual",
       sky_nodes, 16},
      {"while true do CreateMergedVisual('data\\\\heavy.k7s') end\n", 16 * mib, "CreateMergedVisual", heavy_nodes,
       12},
      {"while true do CreateMergedVisual('data\\\\town.k7s') end\n", mib, "CreateMergedVisual",
       [this] { return CountWorldNodes("house"); }, 512},
      {"while true do LoadSce('data\\\\bay.scn') end\n", mib, "LoadSce", nothing, 0},
      {"Planet('data\\\\town.k7s')\nwhile true do PlanetAddSce('data\\\\bay.scn') end\n", mib, "PlanetAddSce",
       nothing, 0},
      {text + "while true do AddCyclicMessage(s, {0, 0}, {0, 0, 0}, 1, 1) end\n", 64 * 1024, "AddCyclicMessage",
       nothing, 0},
      {ids + "while true do AddTarget(0, t) end\n", 64 * 1024, "AddTarget", nothing, 0},
      {model_object + "while true do AddSpecialTarget(m, 1) end\n", 48 * 1024, "AddSpecialTarget", nothing, 0},
      {text + "i = 0 while true do i = i + 1 Timer(s .. i, 1) end\n", 64 * 1024, "Timer", nothing, 0},
  };
  for (const case_t& entry : cases) {
    const std::string error = Play(entry.script, entry.bound);
    // Where the script called the command, then the command.
    const size_t found = error.find(std::string(entry.command) + ": the mission keeps too much");
    EXPECT_NE(found, std::string::npos) << entry.script << ": " << error;
    EXPECT_NE(error.substr(0, found).find(".lua:"), std::string::npos) << entry.script << ": " << error;
    EXPECT_EQ(level->GetMissionManager().GetMission(), nullptr) << entry.script;
    // The partial level keeps what the mission made until the next one.
    EXPECT_LE(entry.made(), entry.most_made) << entry.script;
  }
}

TEST_F(mission_footprint_test, WhatIsFreedOrReplacedMakesRoomAgain)
{
  constexpr size_t bound = 256 * 1024;
  const std::string model_object = "m = CreateObject('mdlo', 'a', {0, 0, 0}, {0, 0, 0})\n";
  // Each loop keeps, in all, far more than the bound if nothing were given
  // back.
  const char* const loops[] = {
      "s = 'x' for i = 1, 10 do s = s .. s end\n"
      "for i = 1, 2000 do RemoveCyclicMessage(AddCyclicMessage(s, {0, 0}, {0, 0, 0}, 1, 1)) end\n",
      "t = {} for i = 1, 1000 do t[i] = i end\nfor i = 1, 2000 do RemoveTarget(AddTarget(0, t)) end\n",
      "s = 'x' for i = 1, 10 do s = s .. s end\nfor i = 1, 2000 do Timer(s, 1) KillTimer(s) end\n",
      "a = CreateObject('mdlo', 'a', {0, 0, 0}, {0, 0, 0})\n"
      "for i = 1, 30000 do AddSpecialTarget(a, 1) RemoveSpecialTarget(a, 1) end\n",
      "for i = 1, 40 do Planet('data\\\\heavy.k7s') end\n",
      "for i = 1, 40 do StarsEffect('data\\\\heavy.k7s', 10) end\n",
  };
  for (const char* loop : loops) {
    EXPECT_EQ(Play(loop, size_t(4) << 20), "") << loop;
    EXPECT_LT(Mission().GetFootprint().GetPeak(), size_t(4) << 20) << loop;
  }
  // What is left charged: the object the marks are on, at most.
  for (const char* loop : {loops[0], loops[1], loops[2], loops[3]}) {
    EXPECT_EQ(Play(loop, bound), "") << loop;
    EXPECT_LT(Mission().GetFootprint().GetTotal(), bound / 8) << loop;
  }

  // Effects give back what they kept when their lifetime has passed, and
  // objects removed in one frame come back from the pool in the next: a
  // mission that makes and frees them frame after frame stays under.
  const std::string frames = model_object + "function Frame()\n"
                                            "  for k = 1, 3 do PlayFX(m, 'muzzle', 'data\\\\heavy.k7s', 0.1) end\n"
                                            "  for k = 1, 20 do RemoveObject(CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})) end\n"
                                            "end\nTimer('Frame', 0.1)\n";
  ASSERT_EQ(Play(frames, size_t(16) << 20), "");
  RunUntil(10.0f);
  ASSERT_NE(level->GetMissionManager().GetMission(), nullptr);
  EXPECT_LT(Mission().GetFootprint().GetPeak(), size_t(16) << 20);
  EXPECT_GT(level->GetEffectsManager()->GetEffects().size(), 0u);
}

TEST_F(mission_setup_commands_test, LoadSceAddsTheSceneAndItsWalkPathsReachTheObjects)
{
  std::vector<std::unique_ptr<parameter_c>> parameters;
  parameters.push_back(StringParameter("Path", "Route"));
  parameters.push_back(StringParameter("path", "Route"));
  WriteScene("data/bay.scn", 2, std::move(parameters));
  Start("LoadSce('data\\\\bay.scn')\n");
  mission_c& mission = Mission();
  ASSERT_EQ(mission.GetSceneDocuments().size(), 1u);
  const scene_document_c& document = *mission.GetSceneDocuments()[0];
  // The visuals are the world's now; the water joins the ray tests.
  const std::vector<null_object_c*>& world = level->GetWorldScene()->GetObjects();
  ASSERT_FALSE(document.instances.empty());
  EXPECT_NE(std::find(world.begin(), world.end(), document.instances[0]->visual), world.end());
  ASSERT_EQ(document.waters.size(), 1u);
  ASSERT_FALSE(level->GetRayTests().empty());
  EXPECT_EQ(level->GetRayTests().back().kind, 2);
  EXPECT_EQ(level->GetRayTests().back().node, document.waters[0]->visual);
  EXPECT_NE(document.FindParameterObject("route"), nullptr);
}

TEST_F(mission_setup_commands_test, CreateObjectsFromSceHandsTheWalkPathsToRobotsAndBigPlanes)
{
  WriteActorTypes();
  WriteRouteScene("data/route.scn", {
                                        {"robomech.op", "walker", {{"path", "Route"}}, true},
                                        {"robomech.op", "stray", {{"Path", "Route"}}},
                                        {"robomech.op", "lost", {{"path", "Nowhere"}, {"path", "Route"}}},
                                        {"robomech.op", "lone", {}},
                                        {"bigpbomb.op", "bomber", {{"path", "route"}}},
                                        {"evntboat.op", "boat", {{"path", "Route"}}},
                                    });
  Start("RegisterTypes('data\\\\actors.txt')\nLoadSce('data\\\\route.scn')\n"
        "ids = CreateObjectsFromSce('data\\\\route.scn')\n"
        "walker, stray, lost, lone = ids.walker, ids.stray, ids.lost, ids.lone\n"
        "bomber, boat = ids.bomber, ids.boat\n");
  ASSERT_EQ(Mission().GetSceneDocuments().size(), 1u);
  parameter_object_c* route = Mission().GetSceneDocuments()[0]->FindParameterObject("Route");
  ASSERT_NE(route, nullptr);

  auto* walker = dynamic_cast<robot_c*>(Object("walker"));
  ASSERT_NE(walker, nullptr);
  const auto* way = dynamic_cast<const polyline_pathway_c*>(walker->GetWalkPath());
  ASSERT_NE(way, nullptr);
  // The three points, closed by the first again.
  ASSERT_EQ(way->GetPoints().size(), 4u);
  EXPECT_EQ(way->GetPoints()[1], vector3_c(100.0f, 0.0f, 0.0f));
  EXPECT_EQ(way->GetPoints()[2], vector3_c(100.0f, 0.0f, 100.0f));

  // Only a string parameter named exactly "path" counts, and only its
  // first: a name no scene holds leaves the robot without a path.
  for (const char* name : {"stray", "lost", "lone"}) {
    auto* robot = dynamic_cast<robot_c*>(Object(name));
    ASSERT_NE(robot, nullptr) << name;
    EXPECT_EQ(robot->GetWalkPath(), nullptr) << name;
  }

  auto* bomber = dynamic_cast<big_plane_c*>(Object("bomber"));
  ASSERT_NE(bomber, nullptr);
  EXPECT_EQ(bomber->GetPath(), route);
  // Other classes take no path, and are still named and made.
  ASSERT_NE(Object("boat"), nullptr);
  EXPECT_EQ(Object("boat")->GetName(), "boat");
}

TEST_F(mission_setup_commands_test, PlanetAddSceAddsTheScenesVisualsToThePlanet)
{
  WriteGroup("data/planet.k7s", {"hill"});
  WriteScene("data/bay.scn", 2);
  Start("PlanetAddSce('data\\\\bay.scn')\nPlanet('data\\\\planet.k7s')\nPlanetAddSce('data\\\\bay.scn')\n");
  ASSERT_NE(level->GetPlanet(), nullptr);
  // The hill, two instances, the forest and the water.
  EXPECT_GE(level->GetPlanet()->GetObjects().size(), 4u);
  EXPECT_EQ(level->GetPlanet()->GetObjects()[0]->name, "hill");
}

} // namespace

// What a mission makes the game hold is measured where it is taken, against
// one ceiling for the whole game while the mission runs (lowered here, above
// what the level holds when its mission starts): every route by which a
// script or a data file makes the game hold memory ends with the mission's
// error, naming the command, whatever the weights of the footprint say, and
// the game never held much more than the ceiling on the way.
class mission_memory_test : public mission_footprint_test {
protected:
  static constexpr size_t mib = size_t(1) << 20;

  void TearDown() override
  {
    memory_ceiling_c::SetGameLimits(default_limits);
    mission_c::SetRunLimits(default_run_limits);
    mission_footprint_test::TearDown();
  }

  // The process's resident high-water mark since the last reset (the
  // kernel's own, read every page); 0 where the system does not say.
  static size_t ReadResidentPeak()
  {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0)
        return size_t(std::stoull(line.substr(6))) * 1024;
    }
    return 0;
  }

  // The high-water mark back to the resident size now; false where the
  // system does not let it be.
  static bool ResetResidentPeak()
  {
    std::ofstream("/proc/self/clear_refs") << "5";
    return ReadResidentPeak() != 0 && ReadResidentPeak() < memory_ceiling_c::ReadResident() + 4 * mib;
  }

  // The mission's error for the script under a ceiling of _above counted
  // bytes over what the game holds before the mission starts, and of
  // _resident_above resident bytes over the resident size then (0: none).
  // The peaks are what the game held at most while it ran, over that.
  std::string PlayUnder(const std::string& _script, size_t _above, size_t _resident_above = 0)
  {
    // What the last mission made goes with its level first: a level of no
    // more than the game area takes its place.
    EXPECT_EQ(StartError(""), "");
    const size_t held = memory_ceiling_c::GetHeld();
    const size_t resident = memory_ceiling_c::ReadResident();
    memory_ceiling_c::SetGameLimits(
        {_above != 0 ? held + _above : 0, _resident_above != 0 ? resident + _resident_above : 0});
    memory_ceiling_c::ResetPeak();
    const bool resident_peak = ResetResidentPeak();
    const std::string error = StartError(_script);
    held_peak = memory_ceiling_c::GetPeak() - std::min(memory_ceiling_c::GetPeak(), held);
    const size_t peak = resident_peak ? ReadResidentPeak() : 0;
    resident_peak_grown = peak - std::min(peak, resident);
    return error;
  }

  // An editor scene of one forest whose density map is the image, with
  // trees of the density seen within the range.
  void WriteForestScene(const std::string& _path, const char* _density_map, float _density = 0.0f,
                        float _range = 0.0f)
  {
    scene_document_c document;
    document.name = "woods";
    auto forest = std::make_unique<forest_object_c>();
    forest->name = "pines";
    forest->extent = 300.0f;
    forest->density_map = _density_map;
    forest->tree_density = _density;
    forest->visibility_range = _range;
    document.forests.push_back(std::move(forest));
    WriteBytes(_path, velmora_test::SaveWith([&](CChunkSaver& _saver) { document.Serialize(_saver, nullptr); }));
  }

  // A file of _bytes that takes no disk past what was written to it.
  void Extend(const std::string& _path, uint64 _bytes)
  {
    std::filesystem::resize_file(folder.Path() / _path, _bytes);
  }

  // A grey progressive JPEG of _width × _height: a few hundred KiB on disk,
  // whose decoding takes coefficient arrays of 128 bytes for each block of
  // 8 × 8 pixels. Written a row at a time.
  void WriteProgressiveJpeg(const std::string& _path, int _width, int _height)
  {
    const std::string path = (folder.Path() / _path).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(_width);
    cinfo.image_height = JDIMENSION(_height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(_width));
    for (int x = 0; x < _width; ++x)
      row[size_t(x)] = JSAMPLE(x * 7);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height)
      jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
  }

  // A DXT1 DDS of _size × _size with all its levels, sparse: 4/3 of half a
  // byte a texel on disk, four bytes a texel for a driver that holds the
  // blocks decoded.
  void WriteMippedDds(const std::string& _path, int _size)
  {
    ofs_file_c header;
    int levels = 0;
    uint64 bytes = 128;
    for (int size = _size; size >= 1; size /= 2, ++levels)
      bytes += GetDdsLevelSize(size, size, format_e::dxt1, 0);
    WriteDdsHeader(image_c(_size, _size, format_e::dxt1), levels, header, false);
    WriteBytes(_path, velmora_test::Bytes(header));
    Extend(_path, bytes);
  }

  // A mono 16-bit wave of _bytes of silence, sparse.
  void WriteLongWave(const std::string& _path, uint32 _bytes)
  {
    std::string bytes;
    const auto put = [&bytes](uint32 _value, int _count) {
      for (int k = 0; k < _count; ++k)
        bytes.push_back(char((_value >> (8 * k)) & 0xFF));
    };
    bytes += "RIFF";
    put(36 + _bytes, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(_bytes, 4);
    WriteBytes(_path, bytes);
    Extend(_path, 44 + uint64(_bytes));
  }

  // The error names the command and where the script called it, and the
  // file the command read when one was being read.
  static void ExpectNamed(const std::string& _error, const char* _command, const std::string& _what,
                          const char* _file = nullptr)
  {
    const size_t found = _error.find("the game holds too much memory (");
    EXPECT_NE(found, std::string::npos) << _what << ": " << _error;
    const std::string before = _error.substr(0, std::min(found, _error.size()));
    if (_command[0] != '\0') {
      EXPECT_NE(before.find(std::string(_command) + ": "), std::string::npos) << _what << ": " << _error;
    }
    EXPECT_NE(before.find(".lua:"), std::string::npos) << _what << ": " << _error;
    if (_file != nullptr) {
      EXPECT_NE(before.find(std::string("file \"") + _file + "\": "), std::string::npos) << _what << ": " << _error;
    }
  }

  // What the resident size may grow by past a ceiling of _above: the
  // sanitizer's red zones, shadow and quarantine make the same game several
  // times its size there.
  static size_t ResidentAllowance(size_t _above) { return size_t(double(_above + 32 * mib) * build_slowdown); }

  const memory_ceiling_c::limits_t default_limits = memory_ceiling_c::GetGameLimits();
  const mission_c::run_limits_t default_run_limits = mission_c::GetRunLimits();
  size_t held_peak = 0;
  size_t resident_peak_grown = 0;
};

TEST_F(mission_memory_test, EveryRouteToMemoryEndsTheMissionAtTheCeiling)
{
  image_c(4, 4, format_e::bgr).Save("data\\sky.png", image_c::type_e::png);
  {
    // A black map of 4096 × 4096 packs to a few KiB; the forest keeps it and
    // a seed for each pixel.
    image_c dense(4096, 4096, format_e::grayscale);
    dense.Fill(bgra_c(0, 0, 0, 255));
    dense.Save("data\\dense.png", image_c::type_e::png);
  }
  WriteForestScene("data/woods.scn", "data\\dense.png");
  {
    // A model drawn with the dense map: what its texture takes is the
    // image's, whatever command loads the model.
    sky_box_c boxed("boxed", nullptr);
    boxed.SetColorMap(0u, "data\\dense.png");
    boxed.Save("data\\boxed.k7s");
  }
  {
    // A model of 100,000 keys (4 MB in memory), copied with each copy.
    null_object_c keyed("keyed");
    auto* envelope = new envelope_c("x");
    envelope->keys.resize(100000);
    for (size_t k = 0; k < envelope->keys.size(); ++k) {
      envelope->keys[k].time = 0.01f * float(k);
      envelope->keys[k].shape = envelope_shape_linear;
    }
    keyed.AddController(envelope, keyed.position.x);
    keyed.Save("data\\keyed.k7s");
  }
  // A file of 256 MiB that takes no disk.
  std::ofstream(folder.Path() / "data" / "sparse.k7s");
  Extend("data/sparse.k7s", 256 * mib);
  // 64 MiB of pixels whose decoding takes 128 MiB of coefficients.
  WriteProgressiveJpeg("data/progressive.jpg", 8192, 8192);
  // 11 MiB of blocks, 85 MiB for the driver.
  WriteMippedDds("data/mipped.dds", 4096);
  WriteLongWave("data/long.wav", 64 * mib);
  const std::string model_object = "m = CreateObject('mdlo', 'a', {0, 0, 0}, {0, 0, 0})\n";
  // The loops make no table of their own: a refusal of the script's own
  // memory would end them without the command's name.
  const std::string one_origin = "local origin = {0, 0, 0}\n";
  // A model of 200,000 empty nodes: 29 MB of file, several times that once
  // read. One command whose own structures, not its file, pass the ceiling.
  {
    std::ofstream nodes(folder.Path() / "data" / "nodes.k7s", std::ios::binary);
    WriteNodeModel(nodes, 200000);
  }
  struct case_t {
    std::string script;
    const char* command;
    size_t above;
    const char* file = nullptr;
  };
  const case_t cases[] = {
      // Many blocks, each command a little more.
      {"while true do LoadSce('data\\\\many.scn') end\n", "LoadSce", 24 * mib},
      {"Planet('data\\\\town.k7s')\nwhile true do PlanetAddSce('data\\\\many.scn') end\n", "PlanetAddSce",
       24 * mib},
      {one_origin + "while true do CreateVisual('data\\\\heavy.k7s', origin, 1) end\n", "CreateVisual", 48 * mib},
      {one_origin + "while true do CreateBackVisual('data\\\\heavy.k7s', origin, 1) end\n", "CreateBackVisual",
       48 * mib},
      {"while true do CreateMergedVisual('data\\\\heavy.k7s') end\n", "CreateMergedVisual", 48 * mib},
      {"while true do CreateObjectsFromSce('data\\\\many.scn') end\n", "CreateObjectsFromSce", 16 * mib},
      {one_origin + "while true do CreateObject('evnt', 'a', origin, origin) end\n", "CreateObject", 16 * mib},
      {model_object + "while true do PlayFX(m, 'muzzle', 'data\\\\keyed.k7s', 1e30) end\n", "PlayFX", 48 * mib},
      // Sized by a file: a texture of a few KiB that decodes to 16 MiB, a
      // file read whole, a forest's density map and its seeds.
      {"Skybox(0, 'data\\\\dense.png')\n", "Skybox", 8 * mib, "data\\dense.png"},
      {"CreateVisual('data\\\\boxed.k7s', {0, 0, 0}, 1)\n", "CreateVisual", 8 * mib, "data\\dense.png"},
      {"Planet('data\\\\boxed.k7s')\n", "Planet", 8 * mib, "data\\dense.png"},
      {"StarsEffect('data\\\\boxed.k7s', 10)\n", "StarsEffect", 8 * mib, "data\\dense.png"},
      {"CreateVisual('data\\\\sparse.k7s', {0, 0, 0}, 1)\n", "CreateVisual", 48 * mib, "data\\sparse.k7s"},
      // What one file's nodes make, as they are read.
      {"CreateVisual('data\\\\nodes.k7s', {0, 0, 0}, 1)\n", "CreateVisual", 48 * mib, "data\\nodes.k7s"},
      {"CreateMergedVisual('data\\\\nodes.k7s')\n", "CreateMergedVisual", 48 * mib, "data\\nodes.k7s"},
      {"LoadSce('data\\\\woods.scn')\n", "LoadSce", 48 * mib},
      // What libjpeg takes with malloc, what the driver takes for a texture
      // and its levels, what the sound takes on its way to the library.
      // Its pixels fit; with its coefficients they do not.
      {"Skybox(0, 'data\\\\progressive.jpg')\n", "Skybox", 96 * mib, "data\\progressive.jpg"},
      {"Skybox(0, 'data\\\\mipped.dds')\n", "Skybox", 40 * mib, "data\\mipped.dds"},
      {model_object + "Play3DSound(m, 'data\\\\long.wav', 100, 5000, -3)\n", "Play3DSound", 96 * mib},
      // The script's own Lua, far below its own limit.
      {"t = {} for i = 1, 1e8 do t[i] = i end\n", "", 16 * mib},
  };
  for (const case_t& entry : cases) {
    const std::string error = PlayUnder(entry.script, entry.above);
    ExpectNamed(error, entry.command, entry.script, entry.file);
    EXPECT_EQ(level->GetMissionManager().GetMission(), nullptr) << entry.script;
    // One command's worth past the ceiling at most, counted and resident.
    EXPECT_LT(held_peak, entry.above + 16 * mib) << entry.script;
    EXPECT_LT(resident_peak_grown, ResidentAllowance(entry.above)) << entry.script;
  }

  // What a mission of these files uses without a loop stays under the same
  // ceiling; the ceiling goes with the mission.
  EXPECT_EQ(PlayUnder("LoadSce('data\\\\many.scn')\nCreateVisual('data\\\\heavy.k7s', {0, 0, 0}, 1)\n"
                      "Skybox(0, 'data\\\\sky.png')\n",
                      48 * mib),
            "");
  EXPECT_TRUE(memory_ceiling_c::IsSet());
  level->GetMissionManager().Clear();
  EXPECT_FALSE(memory_ceiling_c::IsSet());
}

// A mission's start lowers the counted ceiling by what the process holds
// uncounted, the driver's and the libraries' share. What a heavier mission
// before it freed is nobody's: given back as its level ends, and left out
// where the allocator keeps it, it does not count there. A mission that
// plays from a fresh start plays after a heavier one too.
TEST_F(mission_memory_test, AMissionThatFitsPlaysAfterAHeavierOne)
{
  {
    // About 1.5 MB of file, many times that once read.
    std::ofstream nodes(folder.Path() / "data" / "nodes.k7s", std::ios::binary);
    WriteNodeModel(nodes, 10000);
  }
  const auto visuals = [](int _count) {
    return "for i = 1, " + std::to_string(_count) + " do CreateVisual('data\\\\nodes.k7s', {0, 0, 0}, 1) end\n";
  };
  // What the mission that fits takes from a fresh start, without a ceiling.
  ASSERT_EQ(StartError(""), "");
  memory_ceiling_c::SetGameLimits({});
  const size_t held = memory_ceiling_c::GetHeld();
  const size_t resident = memory_ceiling_c::ReadResident();
  memory_ceiling_c::ResetPeak();
  ASSERT_EQ(StartError(visuals(8)), "");
  const size_t needs = memory_ceiling_c::GetPeak() - std::min(memory_ceiling_c::GetPeak(), held);
  ASSERT_GT(needs, 32 * mib);
  // The heavier one, then the one that fits under a ceiling of what it
  // needs and a margin over the fresh start.
  ASSERT_EQ(StartError(visuals(24)), "");
  const size_t ceiling = resident + ResidentAllowance(needs + 32 * mib);
  memory_ceiling_c::SetGameLimits({ceiling, ceiling});
  EXPECT_EQ(StartError(visuals(8)), "");
}

// What the driver and the sound library hold shows only in the resident
// size: the textures the level's first run hands to the driver, one after
// the other, end at the resident ceiling with the command that passed it,
// and so does a sound; what fits plays on.
TEST_F(mission_memory_test, TheResidentSizeEndsTheFirstRunAtTheCommandThatPassedIt)
{
  // Six faces take about twice the ceiling's room, and so do twelve sounds
  // (each held twice: the device's bytes and the library's copy).
  const size_t resident_above = ResidentAllowance(48 * mib);
  const int face_size = resident_above > 128 * mib ? 4096 : 2048;
  std::string faces;
  std::string sounds = "m = CreateObject('mdlo', 'a', {0, 0, 0}, {0, 0, 0})\n";
  for (int k = 0; k < 12; ++k) {
    const std::string number = std::to_string(k);
    if (k < 6) {
      WriteMippedDds("data/face" + number + ".dds", face_size);
      faces += "Skybox(" + number + ", 'data\\\\face" + number + ".dds')\n";
    }
    WriteLongWave("data/long" + number + ".wav", uint32(resident_above / 12));
    sounds += "Play3DSound(m, 'data\\\\long" + number + ".wav', 100, 5000, -3)\n";
  }
  // Past the ceiling by one command's worth of what is not asked for at
  // most (the file, the blocks kept for the device).
  ExpectNamed(PlayUnder(faces, 0, resident_above), "Skybox", faces);
  EXPECT_LT(resident_peak_grown, resident_above + ResidentAllowance(0));
  if (level->GetOwner()->GetSoundSystem() != nullptr) {
    ExpectNamed(PlayUnder(sounds, 0, resident_above), "Play3DSound", sounds);
    EXPECT_LT(resident_peak_grown, resident_above + ResidentAllowance(0));
  }
  // One face fits.
  EXPECT_EQ(PlayUnder("Skybox(0, 'data\\\\face0.dds')\n", 0, resident_above), "");
}

// A command that took too long and too much ends with the memory: the
// sound's copies are asked for before the time is looked at.
TEST_F(mission_memory_test, AMemoryErrorWinsOverTheTimeBudget)
{
  WriteLongWave("data/long.wav", 128 * mib);
  Start("m = CreateObject('mdlo', 'a', {0, 0, 0}, {0, 0, 0})\nWait(1)\n"
        "Play3DSound(m, 'data\\\\long.wav', 100, 5000, -3)\n");
  mission_c::run_limits_t limits = mission_c::GetRunLimits();
  limits.frame_seconds = 0.01;
  mission_c::SetRunLimits(limits);
  const memory_ceiling_c::scope_c ceiling({0, memory_ceiling_c::ReadResident() + ResidentAllowance(32 * mib)});
  try {
    Mission().Tick(2.0f);
    ADD_FAILURE() << "the mission played on";
  } catch (const std::exception& _error) {
    ExpectNamed(_error.what(), "Play3DSound", "a slow sound");
  }
}

// The commands that set the level up from files: what one call reads ends
// at the ceiling with the command, and what each call replaces stays
// bounded however often a script calls it.
TEST_F(mission_memory_test, TheSetupCommandsEndAtTheCeilingOrReplaceWhatTheyMade)
{
  {
    // A model of 100,000 keys (4 MB in memory), copied for each effect.
    null_object_c keyed("keyed");
    auto* envelope = new envelope_c("x");
    envelope->keys.resize(100000);
    keyed.AddController(envelope, keyed.position.x);
    keyed.Save("data\\keyed.k7s");
  }
  const std::string heavy = velmora_test::PlacementGeometry("none", 1, 20000);
  std::string types = "type evnt\n";
  std::string layers;
  for (int k = 0; k < 48; ++k) {
    const std::string name = "data\\\\heavy" + std::to_string(k) + ".k7s";
    WriteBytes("data/heavy" + std::to_string(k) + ".k7s", heavy);
    types += "param p" + std::to_string(k) + "\ngeom " + name + "\n";
    layers += "add_hud_layer " + name + "\n";
  }
  WriteFile("data/heavy_types.txt", types);
  WriteHudFile("data/hud/heavy.txt", layers);
  WriteHudFile("data/hud/light.txt");
  std::ofstream(folder.Path() / "data" / "sparse.k7s");
  Extend("data/sparse.k7s", 256 * mib);
  WriteLongWave("data/long.ogg", 64 * mib);
  const std::vector<uint8> talk = velmora_test::MakeOggVorbis(1, 22050, 22050);
  WriteFile("data/talk.ogg", std::string(talk.begin(), talk.end()));
  // Written before the ceilings below: outside a mission the game's own
  // ceiling holds a file's ask too.
  image_c(4, 4, format_e::bgr).Save("data\\sky.png", image_c::type_e::png);
  ASSERT_EQ(StartError(""), "");
  const bool sound = level->GetOwner()->GetSoundSystem() != nullptr;
  // 1024 bytes.
  const std::string text = "s = 'x' for i = 1, 10 do s = s .. s end\n";

  struct ending_t {
    std::string script;
    const char* command;
    size_t above;
    bool needs_sound = false;
  };
  const ending_t endings[] = {
      // Five hundred live effects of the dust's model at once, in frames.
      {"DustEffect('data\\\\keyed.k7s', 300, 40, 0.01, 5)\n", "DustEffect", 48 * mib},
      // Each type's model joins the cache; each layer and file is kept.
      {"RegisterTypes('data\\\\heavy_types.txt')\n", "RegisterTypes", 16 * mib},
      {"HUD('data\\\\hud\\\\heavy.txt')\n", "HUD", 16 * mib},
      {"StarsEffect('data\\\\sparse.k7s', 10)\n", "StarsEffect", 48 * mib},
      // A stream holds its file whole.
      {"Talk(1, 'data\\\\long.ogg', 1)\n", "Talk", 32 * mib, true},
      {"Music('data\\\\long.ogg', 0, 0)\n", "Music", 32 * mib, true},
      {"while true do ReserveObjects('evnt', 'a', 100) end\n", "ReserveObjects", 16 * mib},
  };
  for (const ending_t& entry : endings) {
    if (entry.needs_sound && !sound)
      continue;
    ExpectNamed(PlayUnder(entry.script, entry.above), entry.command, entry.script);
    EXPECT_LT(held_peak, entry.above + 16 * mib) << entry.script;
    EXPECT_LT(resident_peak_grown, ResidentAllowance(entry.above)) << entry.script;
  }
  // A dust whose model does not load ends its command, not a frame.
  EXPECT_NE(PlayUnder("DustEffect('data\\\\sky.png', 300, 40, 1, 1)\n", 16 * mib).find("DustEffect: "),
            std::string::npos);

  // Each of these would hold hundreds of MiB if a call kept what the one
  // before made.
  // Some stop at a count of their own.
  struct bounded_t {
    std::string script;
    bool needs_sound = false;
    const char* error = "";
  };
  const bounded_t bounded[] = {
      {"for i = 1, 200 do StarsEffect('data\\\\heavy0.k7s', 10) end\n"},
      {"for i = 1, 200 do Planet('data\\\\heavy0.k7s') end\n"},
      {"for i = 1, 200 do DustEffect('data\\\\heavy0.k7s', 300, 40, 1, 1) end\n"},
      {"for i = 1, 200 do HUD('data\\\\hud\\\\light.txt') end\n"},
      {"s = 'x' for i = 1, 9 do s = s .. s end\nfor i = 1, 2000 do Message(s .. i, {0, 0}, {0, 0, 0}, 1) end\n"},
      {"m = CreateObject('mdlo', 'a', {0, 0, 0}, {0, 0, 0})\nwhile true do AddSpecialTarget(m, 1) end\n", false,
       "AddSpecialTarget: too many special targets"},
      {text + "i = 0 while true do i = i + 1 Timer(s .. i, 1) end\n", false, "Timer: too many timers"},
      {text + "while true do AddCyclicMessage(s, {0, 0}, {0, 0, 0}, 1, 1) end\n", false,
       "AddCyclicMessage: too many cyclic messages"},
      {"t = {} for i = 1, 1000 do t[i] = i end\nwhile true do AddTarget(0, t) end\n", false,
       "AddTarget: too many target ids"},
      {"for i = 1, 300 do Talk(1, 'data\\\\talk.ogg', 1) end\n", true},
      {"for i = 1, 300 do Music('data\\\\talk.ogg', 0, 0) end\n", true},
  };
  for (const bounded_t& entry : bounded) {
    if (entry.needs_sound && !sound)
      continue;
    const std::string error = PlayUnder(entry.script, 64 * mib);
    if (*entry.error == '\0')
      EXPECT_EQ(error, "") << entry.script;
    else
      EXPECT_NE(error.find(entry.error), std::string::npos) << entry.script << ": " << error;
    EXPECT_LT(held_peak, 16 * mib) << entry.script;
  }
}

// A forest's meshes are made by LoadSce, not where the forest is first
// drawn: a script that loads scenes of forests in play, a frame apart, ends
// at the ceiling with LoadSce and its line, not with the frame's part.
TEST_F(mission_memory_test, LoadSceInPlayEndsAtTheCommandNotInTheFrame)
{
  {
    image_c dense(256, 256, format_e::grayscale);
    dense.Fill(bgra_c(255, 255, 255, 255));
    dense.Save("data\\dense.png", image_c::type_e::png);
  }
  WriteForestScene("data/woods.scn", "data\\dense.png", 0.05f, 300.0f);
  Start("LoadSce('data\\\\woods.scn')\n");
  ASSERT_EQ(Mission().GetSceneDocuments().size(), 1u);
  ASSERT_EQ(Mission().GetSceneDocuments()[0]->forests.size(), 1u);
  EXPECT_FALSE(Mission().GetSceneDocuments()[0]->forests[0]->visual->GetMeshes().empty());

  constexpr size_t above = 16 * mib;
  ASSERT_EQ(PlayUnder("while true do LoadSce('data\\\\woods.scn') Wait(0.05) end\n", above), "");
  const size_t held = memory_ceiling_c::GetGameLimits().held - above;
  std::string error;
  try {
    RunUntil(120.0f);
  } catch (const std::exception& _error) {
    error = _error.what();
  }
  ExpectNamed(error, "LoadSce", "LoadSce in play");
  EXPECT_LT(memory_ceiling_c::GetPeak() - std::min(memory_ceiling_c::GetPeak(), held), above + 16 * mib);
}

