#include "level_fixture.h"

#include "app/entry.h"
#include "app/hud.h"
#include "foundation/file_error.h"
#include "app/shared_flags.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "scenefiles/document_fixtures.h"
#include "scenefiles/object_document.h"
#include "support/fifo_reader.h"
#include "support/triangle_sets.h"
#include "world/effects_manager.h"
#include "world/game_camera.h"
#include "world/gom.h"
#include "world/parameter_registry.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

std::string ReadText(const std::filesystem::path& _path)
{
  std::ifstream file(_path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

using velmora_test::game_area_script;
using velmora_test::level_fixture;

class state_game_services_test : public level_fixture {
protected:
  void TearDown() override
  {
    shared_flags[shared_flag_debug_mode] = false;
    level_fixture::TearDown();
  }

  // One frame of the application with the keys pressed.
  void Frame(std::initializer_list<int> _keys)
  {
    for (int key : _keys)
      application->OnKeyDown(key, 1, false);
    application->Tick();
  }

  // The level with the player's ship, drawn by a recording renderer of a
  // 320 × 200 display: a 4:3 screen's, so its pixels are not square.
  state_game_c& EnterShipLevelOnRecordingRenderer()
  {
    backends.create_renderer = [this](window_t, const d3d_render_config_c&, const d3d_display_config_c&) {
      renderer = new velmora_test::recording_renderer_c();
      renderer->ChangeDisplaySize(320, 200);
      return renderer;
    };
    state_game_c& state = MakeLevel();
    EnterLevel(std::string(game_area_script) + "CreateObject('usrp', 'ship', {0, 0, 0}, {0, 0, 0})\n");
    return state;
  }

  void WriteGround(const char* _path) { MakeGround()->Save(_path); }

  // The ground as the model of an editor object document; without it the
  // document's one group is no game object and has no model.
  void WriteGroundDocument(const std::string& _path, bool _with_model)
  {
    object_document_c document;
    auto group = std::make_unique<object_group_c>();
    group->name = "ground";
    group->game_object = _with_model;
    group->geometry = MakeGround();
    document.groups.push_back(std::move(group));
    WriteFile(_path, velmora_test::SaveWith([&](CChunkSaver& _saver) { document.Read(_saver, nullptr); }));
  }

  // A flat 1000 × 1000 ground of 10 × 10 quads at height 0.
  static std::unique_ptr<geom_object_c> MakeGround()
  {
    std::vector<vector3_c> positions;
    std::vector<triangle_t> triangles;
    for (int row = 0; row <= 10; ++row)
      for (int column = 0; column <= 10; ++column)
        positions.emplace_back(-500.0f + 100.0f * float(column), 0.0f, -500.0f + 100.0f * float(row));
    for (uint32 row = 0; row < 10; ++row)
      for (uint32 column = 0; column < 10; ++column) {
        const uint32 a = row * 11 + column;
        // Facing up.
        triangles.push_back({a, a + 12, a + 1});
        triangles.push_back({a, a + 11, a + 12});
      }
    geometry_def_c geometry("ground");
    geometry.format = render_op_t(true, 0, 0, false, false, 0);
    geometry.primitive_sets.push_back(velmora_test::MakeTriangleSet(positions, triangles));
    auto ground = std::make_unique<geom_object_c>("planet", nullptr);
    ground->CreateMesh("ground", geometry);
    return ground;
  }
};

TEST_F(state_game_services_test, KeyCTogglesTheHudConsoleInDebugMode)
{
  state_game_c& state = MakeLevel();
  EnterLevel(game_area_script);
  hud_c* hud = state.GetHud();
  Frame({'C'});
  EXPECT_FALSE(hud->IsConsoleVisible());

  shared_flags[shared_flag_debug_mode] = true;
  // Shown, hidden, shown: the line comes with every showing, and the
  // console is drawn while shown.
  Frame({'C'});
  EXPECT_TRUE(hud->IsConsoleVisible());
  Frame({});
  Frame({'C'});
  EXPECT_FALSE(hud->IsConsoleVisible());
  Frame({'C'});
  EXPECT_TRUE(hud->IsConsoleVisible());
  Frame({});
  ASSERT_EQ(hud->GetConsoleLines().size(), 2u);
  EXPECT_EQ(hud->GetConsoleLines().back(), "Console activated.");
}

TEST_F(state_game_services_test, DebugKeysOnlyInDebugMode)
{
  state_game_c& state = MakeLevel();
  EnterLevel(std::string(game_area_script) + "CreateObject('usrp', 'ship', {0, 0, 0}, {0, 0, 0})\n");
  // Two robots of a type whose model is a plain node.
  null_object_c("robot").Save("data\\robot.k7s");
  WriteFile("data/robot.txt", "");
  param_set_c& robot_type = param_registry_c::GetInstance().GetParamSet(MakeClassId("robo"), MakeClassId("r"));
  robot_type.AddString(param_id_geom, "data\\robot.k7s");
  robot_type.AddString(param_id_scr, "data\\robot.txt");
  for (float x : {10.0f, 20.0f}) {
    object_desc_t desc;
    desc.class_id = MakeClassId("robo");
    desc.param_id = MakeClassId("r");
    desc.position = vector3_c(x, 0.0f, 0.0f);
    state.GetGameObjectManager()->AddGameObject(desc, 0);
  }
  Frame({'F'});
  EXPECT_EQ(state.GetDebugOverlayLevel(), 0);

  shared_flags[shared_flag_debug_mode] = true;
  for (int press = 1; press <= 4; ++press) {
    Frame({'F'});
    EXPECT_EQ(state.GetDebugOverlayLevel(), press % 4);
  }
  // The overlay at its fullest is drawn without trouble; one press counts
  // once in a frame.
  Frame({'F', 'F'});
  Frame({'F'});
  Frame({'F'});
  EXPECT_EQ(state.GetDebugOverlayLevel(), 3);
  Frame({});

  Frame({'G', 'Q', 'O'});
  EXPECT_TRUE(state.IsGenerationPaused());
  EXPECT_TRUE(state.IsDebugCubesVisible());
  EXPECT_TRUE(state.IsAiDebugVisible());

  // Robots in turn, then round again.
  std::vector<game_object_c*> robots;
  state.GetGameObjectManager()->GetGameObjectsOfClass(MakeClassId("robo"), robots);
  ASSERT_EQ(robots.size(), 2u);
  Frame({'V'});
  const game_object_c* first = state.GetCameraTarget();
  EXPECT_TRUE(first == robots[0] || first == robots[1]);
  Frame({'V'});
  EXPECT_NE(state.GetCameraTarget(), first);
  // Without any AI plane, A returns to the player ship at once.
  Frame({'A'});
  EXPECT_EQ(state.GetCameraTarget(), state.GetPlayerShip());
  Frame({'V'});
  Frame({'B'});
  EXPECT_EQ(state.GetCameraTarget(), state.GetPlayerShip());
  // The world's wireframe flag.
  Frame({'W'});
  EXPECT_NE(state.GetWorldScene()->GetFlags() & scene_wireframe, 0u);
}

// D saves the world scene into a regular file of its own name, within the
// frame: a link in its place is left alone with the file it leads to (none
// is made where a link to nothing points), and a FIFO, read or not, is
// refused at once. A refused save is told and the level goes on.
TEST_F(state_game_services_test, KeyDSavesTheWorldOnlyIntoARegularFile)
{
  namespace fs = std::filesystem;
  using velmora_test::fifo_reader_c;
  state_game_c& state = MakeLevel();
  EnterLevel(std::string(game_area_script) + "CreateObject('usrp', 'ship', {0, 0, 0}, {0, 0, 0})\n");
  shared_flags[shared_flag_debug_mode] = true;
  const fs::path name = folder.Path() / state_game_c::world_save_path;
  const fs::path outside = folder.Path() / "outside";
  const struct {
    const char* what;
    std::function<std::unique_ptr<fifo_reader_c>()> make;
    bool saved;
  } cases[] = {
      {"no file", [] { return nullptr; }, true},
      {"an old save",
       [&] {
         WriteFile(state_game_c::world_save_path, "an old save");
         return nullptr;
       },
       true},
      {"a link to a file",
       [&] {
         fs::create_symlink(outside / "kept.txt", name);
         return nullptr;
       },
       false},
      {"a link to nothing",
       [&] {
         fs::create_symlink(outside / "made.k7s", name);
         return nullptr;
       },
       false},
      {"a FIFO without a reader", [&] { return std::make_unique<fifo_reader_c>(name, fifo_reader_c::reader_late); },
       false},
      {"a FIFO with a reader", [&] { return std::make_unique<fifo_reader_c>(name, fifo_reader_c::reader_at_once); },
       false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    fs::remove_all(name);
    fs::remove_all(outside);
    WriteFile("outside/kept.txt", "kept");
    std::remove(debug_file_name);
    std::unique_ptr<fifo_reader_c> fifo = test.make();
    testing::internal::CaptureStderr();
    Frame({'D'});
    const std::string told = testing::internal::GetCapturedStderr();
    if (fifo != nullptr) {
      EXPECT_EQ(fifo->Stop(), 0u) << "bytes went into the FIFO";
    }
    EXPECT_EQ(application->GetCurrentState(), &state);
    EXPECT_EQ(ReadText(outside / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(outside / "made.k7s"));
    const std::string refusal = "Velmora warning: the world scene is not saved to \"teren.k7s\": Not a regular file "
                                "(a link, a FIFO or a device)\n";
    if (test.saved) {
      EXPECT_EQ(told, "");
      // The world's scene chunk, written over what was there.
      EXPECT_EQ(ReadText(name).substr(0, 4), "SCNE");
    } else {
      EXPECT_EQ(told, refusal);
      EXPECT_EQ(ReadText(debug_file_name), refusal);
    }
  }
}

TEST_F(state_game_services_test, FullOverlayStacksItsLinesDownTheScreen)
{
  // The recording renderer notes where each text goes, in pixels of its
  // 320 × 200 display.
  state_game_c& state = EnterShipLevelOnRecordingRenderer();
  shared_flags[shared_flag_debug_mode] = true;
  Frame({'F'});
  Frame({'F'});
  Frame({'F'});
  ASSERT_EQ(state.GetDebugOverlayLevel(), 3);
  renderer->ClearCalls();
  Frame({});
  std::vector<int> heights;
  for (const auto& call : renderer->calls) {
    if (call.operation != "DrawText" || call.object != state.GetDebugFont())
      continue;
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(call.arguments.c_str(), "%d %d", &x, &y), 2) << call.arguments;
    heights.push_back(y);
  }
  // Frame rate, plane speed and height over the terrain, then the six
  // collision statistics, each line 0.02 of the screen below the one
  // before.
  EXPECT_EQ(heights, (std::vector<int>{0, 8, 12, 16, 20, 24, 28, 32, 36}));
}

// The level's own projections of the game camera (target markers, the
// generated objects' culling) are the one the world is drawn with, on a
// display whose pixels are not square too.
TEST_F(state_game_services_test, TheGameCameraIsProjectedAsTheWorldIsDrawn)
{
  state_game_c& state = EnterShipLevelOnRecordingRenderer();
  Frame({});
  camera_c* camera = state.GetCameraObject();
  ASSERT_NE(camera, nullptr);
  const float drawn_across = camera->GetHorizontalExtent();
  const float drawn_up = camera->GetVerticalExtent();
  ASSERT_GT(drawn_across, 0.0f);
  int width = 0, height = 0;
  float aspect = 0.0f;
  state.GetViewport(width, height, aspect);
  camera->CalculateProjection(width, height, aspect, 1.0f, 1000.0f);
  EXPECT_FLOAT_EQ(camera->GetHorizontalExtent(), drawn_across);
  EXPECT_FLOAT_EQ(camera->GetVerticalExtent(), drawn_up);
}

TEST_F(state_game_services_test, AFollowedTargetTakesTheWholeOffset)
{
  state_game_c& state = MakeLevel();
  EnterLevel(std::string(game_area_script) + "CreateObject('usrp', 'ship', {0, 0, 0}, {0, 0, 0})\n");
  game_camera_c& camera = *state.GetGameCamera();
  // As the user cannon leaves it when it lets go of the camera.
  camera.offset_scale = 0.0f;
  Frame({});
  EXPECT_FLOAT_EQ(camera.offset_scale, 0.0f);
  state.SetCameraTarget(state.GetPlayerShip());
  Frame({});
  EXPECT_FLOAT_EQ(camera.offset_scale, 1.0f);
}

TEST_F(state_game_services_test, EscapeOpensTheInGameMenuUnlessLocked)
{
  state_game_c& state = MakeLevel();
  EnterLevel(game_area_script);
  state.LockInGameMenu(true);
  Frame({27});
  EXPECT_FALSE(state.IsInGameMenuOpen());
  state.LockInGameMenu(false);
  Frame({27});
  EXPECT_TRUE(state.IsInGameMenuOpen());
  EXPECT_TRUE(state.IsClockFrozen());
  Frame({});
  Frame({27});
  EXPECT_FALSE(state.IsInGameMenuOpen());
  EXPECT_FALSE(state.IsClockFrozen());
}

TEST_F(state_game_services_test, StarsFollowTheCameraTargetAndDustRisesBelowItsHeight)
{
  state_game_c& state = MakeLevel();
  null_object_c("stars").Save("data\\stars.k7s");
  null_object_c("dust").Save("data\\dust.k7s");
  // The player plane flies 5 above the ground (no planet: above 0), below
  // the dust's height of 10.
  EnterLevel(std::string(game_area_script) + "CreateObject('usrp', 'ship', {100, 5, 0}, {90, 0, 0})\n");
  state.SetStarsEffect("data\\stars.k7s", 1000.0f);
  null_object_c* stars = state.GetStarObject();
  ASSERT_NE(stars, nullptr);
  state.SetDustEffect("data\\dust.k7s", 10.0f, 5.0f, 0.5f, 2.0f);
  state.SetCameraTarget(state.GetPlayerShip());
  Frame({});
  // Heading 90 degrees looks along +x.
  EXPECT_NEAR(stars->position.x, 1100.0f, 0.01f);
  EXPECT_NEAR(stars->position.y, 5.0f, 0.01f);
  EXPECT_NE(stars->GetFlags() & object_visible, 0u);
  state.DisableSteering(1);
  Frame({});
  EXPECT_EQ(stars->GetFlags() & object_visible, 0u);
  // A second star effect replaces the first.
  state.SetStarsEffect("data\\stars.k7s", 10.0f);
  EXPECT_NE(state.GetStarObject(), nullptr);

  ASSERT_NE(state.GetDustEffect(), nullptr);
  EXPECT_EQ(state.GetDustEffect()->params.file, "data\\dust.k7s");
  EXPECT_FLOAT_EQ(state.GetDustEffect()->params.time, 2.0f);
  EXPECT_FLOAT_EQ(state.GetDustEffect()->params.camera_shock_duration, -1.0f);
  EXPECT_GE(state.GetEffectsManager()->GetEffects().size(), 1u);
}

TEST_F(state_game_services_test, PlanetIsCutIntoTilesAndAnsweresRays)
{
  state_game_c& state = MakeLevel();
  WriteGround("data\\planet.k7s");
  EnterLevel(game_area_script);
  state.SetPlanet("data\\planet.k7s");
  aggregate_c* planet = state.GetPlanet();
  ASSERT_NE(planet, nullptr);
  EXPECT_EQ(planet->GetObjects().size(), 25u);
  ASSERT_EQ(state.GetRayTests().size(), 1u);
  EXPECT_EQ(state.GetRayTests()[0].kind, 1);

  const ray_t down{vector3_c(30.0f, 100.0f, 40.0f), vector3_c(0.0f, -1.0f, 0.0f)};
  intersection_t hit;
  EXPECT_NE(state.FindNearestIntersection(down, hit, false, true, FLT_MAX, false), nullptr);
  EXPECT_NEAR(hit.distance, 100.0f, 0.01f);
  const ray_t up{vector3_c(30.0f, 100.0f, 40.0f), vector3_c(0.0f, 1.0f, 0.0f)};
  intersection_t miss;
  EXPECT_EQ(state.FindNearestIntersection(up, miss, false, true, FLT_MAX, false), nullptr);
  EXPECT_EQ(miss.distance, FLT_MAX);

  // Replacing the planet leaves one, and nothing of the old one is hit.
  state.SetPlanet("data\\planet.k7s");
  EXPECT_EQ(state.GetRayTests().size(), 1u);
  state.SetPlanet(nullptr);
  EXPECT_EQ(state.GetPlanet(), nullptr);
  EXPECT_TRUE(state.GetRayTests().empty());
  EXPECT_EQ(state.FindNearestIntersection(down, hit, false, true, FLT_MAX, true), nullptr);
}

TEST_F(state_game_services_test, PlanetOfAnObjectDocumentIsItsModel)
{
  state_game_c& state = MakeLevel();
  WriteGroundDocument("data/planet.OP", true);
  WriteGroundDocument("data/bare.op", false);
  EnterLevel(game_area_script);
  state.SetPlanet("data\\planet.OP");
  aggregate_c* planet = state.GetPlanet();
  ASSERT_NE(planet, nullptr);
  EXPECT_EQ(planet->name, "ground");
  EXPECT_EQ(planet->GetObjects().size(), 25u);
  ASSERT_EQ(state.GetRayTests().size(), 1u);
  intersection_t hit;
  const ray_t down{vector3_c(30.0f, 100.0f, 40.0f), vector3_c(0.0f, -1.0f, 0.0f)};
  EXPECT_NE(state.FindNearestIntersection(down, hit, false, true, FLT_MAX, false), nullptr);
  EXPECT_NEAR(hit.distance, 100.0f, 0.01f);

  // A document without a model is no planet; the old one is gone already.
  try {
    state.SetPlanet("data\\bare.op");
    ADD_FAILURE();
  } catch (const file_error_c& _error) {
    EXPECT_EQ(_error.GetCause(), file_error_c::cause_does_not_exist);
  }
  EXPECT_EQ(state.GetPlanet(), nullptr);
  EXPECT_TRUE(state.GetRayTests().empty());
}

// A ground of terrain patches is ready for the rays of play once loaded.
TEST_F(state_game_services_test, TerrainGroundBuildsItsRayTreesAsItLoads)
{
  state_game_c& state = MakeLevel();
  {
    geometry_def_c geometry("ground");
    geometry.format = render_op_t(true, 0, 0, false, false, 0);
    geometry.primitive_sets.push_back(
        velmora_test::MakeGroundGrid(8, -400.0f, -400.0f, 100.0f, [](float, float) { return 0.0f; }));
    terrain_c ground("ground", nullptr);
    ground.AttachMesh(new mesh_c("ground", geometry, nullptr));
    ground.Save("data\\ground.k7s");
  }
  EnterLevel(game_area_script);
  state.SetPlanet("data\\ground.k7s");
  ASSERT_NE(state.GetPlanet(), nullptr);
  ASSERT_EQ(state.GetPlanet()->GetObjects().size(), 1u);
  auto* ground = dynamic_cast<terrain_c*>(state.GetPlanet()->GetObjects().front());
  ASSERT_NE(ground, nullptr);
  EXPECT_TRUE(ground->HasRayTree());
  intersection_t hit;
  const ray_t down{vector3_c(30.0f, 100.0f, 40.0f), vector3_c(0.0f, -1.0f, 0.0f)};
  EXPECT_EQ(state.GetPlanet(), state.FindNearestIntersection(down, hit, false, true, FLT_MAX, false));
  EXPECT_NEAR(hit.distance, 100.0f, 0.01f);
}

TEST_F(state_game_services_test, TalkWithoutSoundShowsOnlyTheFace)
{
  backends.create_sound_system = [](window_t, const settings_c&) -> sound_system_c* { return nullptr; };
  state_game_c& state = MakeLevel();
  EnterLevel(game_area_script);
  scene_c("head", nullptr).Save("data\\hud\\head.k7s");
  WriteHudFile("data/hud/heads.txt", "add_talking_head data\\hud\\head.k7s 0 0 0.5 0.5\n"
                                     "add_talking_head data\\hud\\head.k7s 0.5 0 0.5 0.5\n");
  state.LoadHud("data\\hud\\heads.txt");
  state.Talk(0, "data\\talk.ogg", 1.0f);
  EXPECT_EQ(state.GetHud()->GetCurrentTalkingHead(), -1);
  state.Talk(2, "data\\talk.ogg", 1.0f);
  EXPECT_EQ(state.GetHud()->GetCurrentTalkingHead(), 1);
  EXPECT_EQ(state.GetTalkSound(), nullptr);
  Frame({});
}

} // namespace
