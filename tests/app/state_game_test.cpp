#include "level_fixture.h"

#include "app/entry.h"
#include "bench/support/mission_plays.h"
#include "app/hud.h"
#include "app/main_window.h"
#include "app/input/controllers.h"
#include "app/level_params.h"
#include "app/mission.h"
#include "app/settings.h"
#include "app/system.h"
#include "foundation/command.h"
#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "menu/menu_manager.h"
#include "scene/camera.h"
#include "scene/font.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scenefiles/document_fixtures.h"
#include "scenefiles/forest_object.h"
#include "scenefiles/scene_document.h"
#include "tools/node_model/node_model.h"
#include "world/collision_manager.h"
#include "world/effects_manager.h"
#include "world/game_camera.h"
#include "world/game_object.h"
#include "world/object_factory.h"

#include <malloc.h>

#include <algorithm>
#include <cfloat>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velmora_test::game_area_script;
using velmora_test::level_fixture;

class state_game_test : public level_fixture {
protected:

  // The error text of entering the level with the script.
  std::string EnterError(const std::string& _script)
  {
    try {
      EnterLevel(_script);
    } catch (const std::exception& _error) {
      return _error.what();
    }
    return "";
  }
};

// --- The common parameters.

TEST(level_params_test, ValuesAreClampedAndKeysIgnoreCase)
{
  struct case_t {
    const char* line;
    float level_tuning_t::*field;
    float expected;
  };
  const case_t cases[] = {
      {"max_dispersion 5000", &level_tuning_t::max_dispersion, 1000.0f},
      {"MIN_DISPERSION -4", &level_tuning_t::min_dispersion, 0.0f},
      {"Global_Force_Easy 0.25", &level_tuning_t::global_force_easy, 0.25f},
      {"global_force_hard 3", &level_tuning_t::global_force_hard, 1.0f},
      {"failing_distance 2000", &level_tuning_t::failing_distance, 1000.0f},
  };
  for (const case_t& entry : cases) {
    level_params_t params;
    EXPECT_TRUE(params.Apply(command_c(entry.line))) << entry.line;
    EXPECT_FLOAT_EQ(params.tuning.*entry.field, entry.expected) << entry.line;
  }
  level_params_t params;
  EXPECT_TRUE(params.Apply(command_c("max_simultaneous_sounds -3")));
  EXPECT_EQ(params.services.max_simultaneous_sounds, 0);
  EXPECT_TRUE(params.Apply(command_c("MAX_SIMULTANEOUS_SOUNDS 400")));
  EXPECT_EQ(params.services.max_simultaneous_sounds, 100);
  EXPECT_TRUE(params.Apply(command_c("max_angle_delta 11")));
  EXPECT_FLOAT_EQ(params.tuning.collision.max_angle_delta, 10.0f);
  EXPECT_TRUE(params.Apply(command_c("sound_system_refresh_dt 2")));
  EXPECT_FLOAT_EQ(params.services.sound_system_refresh_dt, 1.0f);
  EXPECT_FALSE(params.Apply(command_c("gravity 9.81")));
  EXPECT_THROW(params.Apply(command_c("max_dispersion")), command_error_c);
}

TEST_F(state_game_test, EveryLevelStartsFromTheDefaults)
{
  state_game_c& state = MakeLevel();
  WriteFile("data/common/common_params.txt",
            "max_dispersion 20\nmax_dispersion 30\nrestitution_coeff 0.5\nrolloff_factor 2\n"
            "global_force_normal 0.3\n");
  EnterLevel(game_area_script);
  EXPECT_FLOAT_EQ(state.GetTuning().max_dispersion, 30.0f);
  EXPECT_FLOAT_EQ(state.GetTuning().collision.restitution_coeff, 0.5f);
  EXPECT_FLOAT_EQ(state.GetServiceTuning().rolloff_factor, 2.0f);
  EXPECT_FLOAT_EQ(state.GetGlobalForce(), 0.3f);
  EXPECT_FLOAT_EQ(state.GetCollisionManager()->GetTuning().restitution_coeff, 0.5f);
  application->SwitchState(MakeClassId("menu"), nullptr);
  EXPECT_FLOAT_EQ(state.GetTuning().max_dispersion, 15.0f);
  EXPECT_FLOAT_EQ(state.GetGlobalForce(), 0.5f);

  WriteFile("data/common/common_params.txt", "min_dispersion 2\n");
  EnterLevel(game_area_script);
  EXPECT_FLOAT_EQ(state.GetTuning().max_dispersion, 15.0f);
  EXPECT_FLOAT_EQ(state.GetTuning().min_dispersion, 2.0f);
  EXPECT_FLOAT_EQ(state.GetTuning().collision.restitution_coeff, 1.0f);
  EXPECT_FLOAT_EQ(state.GetServiceTuning().rolloff_factor, 0.5f);
  EXPECT_FLOAT_EQ(state.GetGlobalForce(), 0.7f);
}

// --- Entering, running and leaving.

TEST_F(state_game_test, EntersRunsLeavesAndEntersAgain)
{
  state_game_c& state = MakeLevel();
  for (int round = 0; round < 2; ++round) {
    EnterLevel(std::string(game_area_script) + "CreateObject('usrp', 'ship', {0, 0, 0}, {0, 90, 0})\n");
    ASSERT_EQ(application->GetCurrentState(), &state);
    EXPECT_EQ(GetLevelServices(), &state);
    ASSERT_NE(state.GetWorldScene(), nullptr);
    ASSERT_NE(state.GetPlayerShip(), nullptr);
    EXPECT_FLOAT_EQ(state.GetPlayerShip()->GetOrientation().pitch, 1.5707964f);
    EXPECT_NE(state.GetSkyBox(), nullptr);
    EXPECT_NE(state.GetFadeScene(), nullptr);
    EXPECT_NE(state.GetInGameMenus(), nullptr);
    EXPECT_NE(state.GetDebugFont()->GetHandle(), nullptr);
    EXPECT_EQ(state.GetScheduler()->GetMaxEventsPerTick(), 3u);
    EXPECT_EQ(state.GetEffectsManager()->GetMaxSounds(), 15u);
    EXPECT_STREQ(state.GetGameCamera()->GetCamera()->name.GetData(), "game_camera");
    EXPECT_FLOAT_EQ(state.GetFadeScene()->GetTimeRangeEnd(), 100.0f);

    // The world scene as the level builds it.
    const scene_c& world = *state.GetWorldScene();
    EXPECT_EQ(world.GetFlags() & scene_fog, 0u);
    EXPECT_FLOAT_EQ(world.fog.start, 3000.0f);
    EXPECT_FLOAT_EQ(world.fog.end, 5000.0f);
    EXPECT_FLOAT_EQ(world.ambient_intensity, 0.25f);
    EXPECT_NE(world.GetFlags() & scene_glow, 0u);
    EXPECT_NE(state.GetMainLight()->GetFlags() & light_produce_shadows, 0u);
    EXPECT_FLOAT_EQ(state.GetMainLight()->GetShadowIntensity(), 0.5f);
    EXPECT_EQ(state.GetSkyScene()->GetFlags() & scene_depth_test, 0u);

    for (int frame = 0; frame < 8; ++frame)
      application->Tick();
    EXPECT_EQ(application->GetCurrentState(), &state);
    EXPECT_EQ(state.GetFramesSinceEnter(), 8);

    application->SwitchState(MakeClassId("menu"), nullptr);
    EXPECT_EQ(state.GetWorldScene(), nullptr);
    EXPECT_EQ(state.GetSkyScene(), nullptr);
    EXPECT_EQ(state.GetFadeScene(), nullptr);
    EXPECT_EQ(state.GetInGameMenus(), nullptr);
    EXPECT_EQ(state.GetPlayerShip(), nullptr);
    EXPECT_EQ(state.GetGameObjectManager()->GetLiveCount(), 0);
    EXPECT_EQ(state.GetGameObjectManager()->GetOctree(), nullptr);
    EXPECT_EQ(state.GetMissionManager().GetMission(), nullptr);
    EXPECT_EQ(GetLevelServices(), nullptr);
    EXPECT_FLOAT_EQ(state.GetLevelTime(), 0.0f);
  }
}

// The resident bytes the C allocator gives back now of what it keeps free.
size_t ResidentATrimGivesBack()
{
  const size_t before = memory_ceiling_c::ReadResident();
  malloc_trim(0);
  return before - std::min(before, memory_ceiling_c::ReadResident());
}

// What a heavy level freed goes back to the system as the level ends, before
// any mission starts: kept by the allocator, it would stay resident in the
// menus (the next mission gives it back, too late for them).
TEST_F(state_game_test, AHeavyLevelGivesWhatItFreedBackAsItEnds)
{
  constexpr size_t mib = size_t(1) << 20;
  {
    // A sanitizer's allocator keeps what is freed in a quarantine of its
    // own, which the C allocator cannot give back. Freed runs between a few
    // blocks kept, as a level's nodes lie between what outlives it.
    std::vector<std::unique_ptr<char[]>> freed;
    std::vector<std::unique_ptr<char[]>> kept;
    for (int k = 0; k < 8192; ++k) {
      freed.push_back(std::make_unique<char[]>(4096));
      if (k % 64 == 0)
        kept.push_back(std::make_unique<char[]>(32));
    }
    freed.clear();
    if (ResidentATrimGivesBack() < 16 * mib)
      GTEST_SKIP() << "the allocator (a sanitizer's) keeps what is freed: the optimised build runs this";
  }
  // A model of 200,000 empty nodes, each a node of the world scene.
  {
    std::ofstream nodes(folder.Path() / "data" / "nodes.k7s", std::ios::binary);
    WriteNodeModel(nodes, 200000);
  }
  state_game_c& state = MakeLevel();
  const size_t held_before = memory_ceiling_c::GetHeld();
  EnterLevel(std::string(game_area_script) + "CreateMergedVisual('data\\\\nodes.k7s')\n");
  for (int frame = 0; frame < 3; ++frame)
    application->Tick();
  ASSERT_EQ(application->GetCurrentState(), &state);
  ASSERT_GT(memory_ceiling_c::GetHeld(), held_before + 64 * mib) << "a heavy level";

  application->SwitchState(MakeClassId("menu"), nullptr);
  ASSERT_EQ(state.GetWorldScene(), nullptr);
  EXPECT_LT(ResidentATrimGivesBack(), 8 * mib);
}

TEST_F(state_game_test, PrewarmPointsAddedDuringPlayGoWithTheLevel)
{
  // An editor scene of one forest: loading it adds a pre-warm point.
  {
    scene_document_c document;
    document.name = "woods";
    auto forest = std::make_unique<forest_object_c>();
    forest->name = "pines";
    forest->extent = 300.0f;
    document.forests.push_back(std::move(forest));
    WriteFile("data/woods.scn",
              velmora_test::SaveWith([&](CChunkSaver& _saver) { document.Serialize(_saver, nullptr); }));
  }
  state_game_c& state = MakeLevel();
  // The scene comes after the level has loaded, so its forest is no longer
  // pre-warmed in this level.
  EnterLevel(std::string(game_area_script) + "Wait(0)\nLoadSce('data\\\\woods.scn')\n");
  for (int frame = 0; frame < 8; ++frame)
    application->Tick();
  ASSERT_EQ(state.GetMissionManager().GetMission()->GetSceneDocuments().size(), 1u);
  ASSERT_EQ(state.GetMissionManager().GetMission()->GetSceneDocuments()[0]->forests.size(), 1u);
  application->SwitchState(MakeClassId("menu"), nullptr);

  // The forest went with the first level; the next one loads without
  // touching it (the sanitizer build reports any read of it).
  EnterLevel(game_area_script);
  ASSERT_EQ(application->GetCurrentState(), &state);
  application->Tick();
}

TEST_F(state_game_test, ALevelEnteredAfterANewDisplayModeUsesTheNewRenderer)
{
  state_game_c& state = MakeLevel();
  EnterLevel(game_area_script);
  application->SwitchState(MakeClassId("menu"), nullptr);
  // What the options page does for a new resolution: the old renderer goes.
  application->RecreateRenderer();
  renderer_c* current = application->GetRenderer();
  ASSERT_NE(current, nullptr);

  EnterLevel(game_area_script);
  ASSERT_EQ(application->GetCurrentState(), &state);
  EXPECT_EQ(state.GetWorldScene()->GetRenderer(), current);
  EXPECT_EQ(state.GetSkyBox()->GetRenderer(), current);
  EXPECT_EQ(state.GetDebugFont()->GetRenderer(), current);
  for (int frame = 0; frame < 3; ++frame)
    application->Tick();
  EXPECT_EQ(application->GetCurrentState(), &state);
  EXPECT_EQ(state.GetFramesSinceEnter(), 3);
}

// A new display mode deletes the renderer the level state was made or last
// entered with. The state itself goes with the rest of the game when the
// program quits, and must then leave the old renderer alone (the sanitizer
// build reports any use of it).
TEST_F(state_game_test, DeletedAfterANewDisplayModeTheLevelLeavesTheOldRendererAlone)
{
  struct case_t {
    const char* name;
    bool entered;
  };
  const case_t cases[] = {
      {"never entered", false},
      {"entered, then left for the menu", true},
  };
  MakeLevel();
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    if (!level)
      level = std::make_unique<state_game_c>(MakeClassId("level"));
    if (entry.entered) {
      EnterLevel(game_area_script);
      application->SwitchState(MakeClassId("menu"), nullptr);
    }
    application->RecreateRenderer();
    ASSERT_NE(application->GetRenderer(), nullptr);
    level.reset();
    EXPECT_EQ(GetLevelServices(), nullptr);
    EXPECT_TRUE(application->HasState(MakeClassId("menu")));
    EXPECT_FALSE(application->HasState(MakeClassId("level")));
  }
}

TEST_F(state_game_test, ShadowsFollowTheDetailAndMouseSpeedSetsTheDivisor)
{
  struct case_t {
    float detail;
    bool shadows;
    float mouse_speed;
    float divisor;
  };
  state_game_c& state = MakeLevel();
  for (const case_t& entry : {case_t{0.5f, false, 0.5f, 500.0f}, case_t{0.51f, true, 0.0f, 900.0f},
                              case_t{1.0f, true, 1.0f, 100.0f}}) {
    application->GetSettings()->options.graphic_detail = entry.detail;
    application->GetSettings()->options.mouse_speed = entry.mouse_speed;
    EnterLevel(game_area_script);
    EXPECT_EQ((state.GetWorldScene()->GetFlags() & scene_shadows) != 0, entry.shadows) << entry.detail;
    EXPECT_FLOAT_EQ(application->GetControllers()->GetMouseDivisor(), entry.divisor) << entry.mouse_speed;
    application->SwitchState(MakeClassId("menu"), nullptr);
  }
}

TEST_F(state_game_test, GameAreaBuildsTheOctreeAndCollisionKindsOnce)
{
  state_game_c& state = MakeLevel();
  EnterLevel("GameArea({1000, 50, 1000}, {-1000, -50, -1000})\n");
  ASSERT_NE(state.GetGameObjectManager()->GetOctree(), nullptr);
  const collision_manager_c* manager = state.GetCollisionManager();
  ASSERT_NE(manager, nullptr);
  const class_id_t usrp = MakeClassId("usrp"), aipl = MakeClassId("aipl");
  const class_id_t robo = MakeClassId("robo"), buil = MakeClassId("buil");
  EXPECT_EQ(manager->GetResponseKind(aipl, aipl), 0);
  EXPECT_EQ(manager->GetResponseKind(aipl, usrp), 3);
  EXPECT_EQ(manager->GetResponseKind(aipl, robo), 3);
  EXPECT_EQ(manager->GetResponseKind(robo, usrp), 3);
  EXPECT_EQ(manager->GetResponseKind(robo, aipl), 0);
  EXPECT_EQ(manager->GetResponseKind(robo, robo), 0);
  EXPECT_EQ(manager->GetResponseKind(buil, usrp), 3);
  EXPECT_EQ(manager->GetResponseKind(buil, aipl), 0);
  // Corners in either order give the same box.
  EXPECT_EQ(state.GetGameAreaMin(), vector3_c(-1100.0f, -150.0f, -1100.0f));
  EXPECT_EQ(state.GetGameAreaMax(), vector3_c(1100.0f, 150.0f, 1100.0f));
  EXPECT_EQ(state.GetGameAreaHalfSize(), vector3_c(1000.0f, 50.0f, 1000.0f));

  EXPECT_THROW(state.GameArea(vector3_c(0.0f, 0.0f, 0.0f), vector3_c(1.0f, 1.0f, 1.0f)), std::runtime_error);
  application->SwitchState(MakeClassId("menu"), nullptr);
  // One game area per level: the next level makes its own.
  EnterLevel(game_area_script);
  EXPECT_NE(state.GetCollisionManager(), nullptr);
}

TEST_F(state_game_test, UserGameAreaOrdersTheCorners)
{
  state_game_c& state = MakeLevel();
  struct case_t {
    vector3_c a, b, min, max, half;
  };
  const case_t cases[] = {
      {{-10, -20, -30}, {10, 20, 30}, {-110, -120, -130}, {110, 120, 130}, {10, 20, 30}},
      {{10, 20, 30}, {-10, -20, -30}, {-110, -120, -130}, {110, 120, 130}, {10, 20, 30}},
      {{5, -5, 0}, {-5, 5, 0}, {-105, -105, -100}, {105, 105, 100}, {5, 5, 0}},
  };
  for (const case_t& entry : cases) {
    state.SetUserGameArea(entry.a, entry.b);
    EXPECT_EQ(state.GetGameAreaMin(), entry.min);
    EXPECT_EQ(state.GetGameAreaMax(), entry.max);
    EXPECT_EQ(state.GetGameAreaHalfSize(), entry.half);
  }
}

TEST_F(state_game_test, FailuresLeaveNoCurrentStateAndTearDownSafely)
{
  struct case_t {
    const char* script;
    const char* error;
  };
  const case_t cases[] = {
      {"GameArea({0, 0, 0}, {1, 1, 1})\nGameArea({0, 0, 0}, {1, 1, 1})\n", "state_game_c::GameArea() called 2nd time"},
      {"GameArea({-100, -100, -100}, {100, 100, 100})\nCreateObject('usrp', 'a', {0, 0, 0}, {0, 0, 0})\n"
       "CreateObject('usrp', 'b', {5, 0, 0}, {0, 0, 0})\n",
       "More then one player ships!"},
      {"CreateObject('usrp', 'a', {0, 0, 0}, {0, 0, 0})\n", "gom_c::AddGameObject() octree == 0"},
  };
  state_game_c& state = MakeLevel();
  for (const case_t& entry : cases) {
    EXPECT_NE(EnterError(entry.script).find(entry.error), std::string::npos) << entry.script;
    EXPECT_EQ(application->GetCurrentState(), nullptr);
    EXPECT_EQ(application->GetStatus(), application_c::status_no_state);
  }
  // A missing script is the file shell's error, with its path.
  WriteFile("data/other.lua", "");
  std::filesystem::remove(folder.Path() / "data" / "mission.lua");
  EXPECT_THROW(application->SwitchState(MakeClassId("level"), "data\\missing.lua"), file_error_c);
  // After a failure the next level still loads over what was left.
  EnterLevel(game_area_script);
  EXPECT_EQ(application->GetCurrentState(), &state);
  EXPECT_EQ(state.GetGameObjectManager()->GetLiveCount(), 0);
  // A level that failed half-way is torn down with the state.
  application->SwitchState(MakeClassId("menu"), nullptr);
  EXPECT_NE(EnterError("GameArea({0, 0, 0}, {1, 1, 1})\nerror('broken mission')\n").find("broken mission"),
            std::string::npos);
  level.reset();
  EXPECT_EQ(GetLevelServices(), nullptr);
}

TEST_F(state_game_test, MissingLevelFilesAreFileErrors)
{
  MakeLevel();
  for (const char* file : {"data/common/common_params.txt", "data/menu/all_ingame_menus.txt", "data/hud/fade.lws"}) {
    std::filesystem::rename(folder.Path() / file, folder.Path() / "moved");
    EXPECT_THROW(EnterLevel(game_area_script), file_error_c) << file;
    std::filesystem::rename(folder.Path() / "moved", folder.Path() / file);
  }
}

// --- The level clock.

TEST_F(state_game_test, LevelClockStepsAtMostAFifthOfASecondAndStandsInTheMenu)
{
  state_game_c& state = MakeLevel();
  EnterLevel(game_area_script);
  // The first five frames restart the clock.
  for (int frame = 1; frame <= 5; ++frame)
    state.Tick(10.0f + float(frame));
  EXPECT_FLOAT_EQ(state.GetLevelStart(), 15.0f);
  EXPECT_FLOAT_EQ(state.GetLevelTime(), 0.0f);
  state.Tick(15.1f);
  EXPECT_NEAR(state.GetLevelTime(), 0.1f, 1e-5f);
  // A frame of one second: 0.2 s of level time, the rest is pause.
  state.Tick(16.1f);
  EXPECT_NEAR(state.GetLevelTime(), 0.3f, 1e-5f);
  EXPECT_NEAR(state.GetLevelStep(), 0.2f, 1e-5f);
  EXPECT_NEAR(state.GetPauseOffset(), 0.8f, 1e-5f);

  state.ShowInGameMenu(true);
  EXPECT_TRUE(state.IsClockFrozen());
  state.Tick(17.1f);
  EXPECT_NEAR(state.GetLevelTime(), 0.3f, 1e-5f);
  EXPECT_FLOAT_EQ(state.GetLevelStep(), 0.0f);
  state.ShowInGameMenu(false);
  EXPECT_FALSE(state.IsClockFrozen());
  // No jump after the menu closes.
  state.Tick(17.15f);
  EXPECT_NEAR(state.GetLevelTime(), 0.35f, 1e-4f);
}

// The benchmarks play a mission again and again from within the level; a
// switch to the level from the level does nothing, so the restart has to
// leave it first, and the clock of the new play starts at zero.
TEST_F(state_game_test, MissionRestartedFromTheLevelStartsItsClockOver)
{
  state_game_c& state = MakeLevel();
  EnterLevel(game_area_script);
  for (int frame = 1; frame <= 5; ++frame)
    state.Tick(float(frame));
  state.Tick(5.2f);
  ASSERT_NEAR(state.GetLevelTime(), 0.2f, 1e-5f);

  RestartMission(*application, "data\\mission.lua");
  ASSERT_EQ(application->GetCurrentState(), &state);
  EXPECT_FLOAT_EQ(state.GetLevelTime(), 0.0f);
  EXPECT_EQ(state.GetFramesSinceEnter(), 0);
  EXPECT_NE(state.GetWorldScene(), nullptr);

  // From the menu, where a mission that ended leaves the program.
  application->SwitchState(MakeClassId("menu"), nullptr);
  RestartMission(*application, "data\\mission.lua");
  EXPECT_EQ(application->GetCurrentState(), &state);
  application->SwitchState(MakeClassId("menu"), nullptr);
}

TEST(play_tally_test, AddsThePlaysAndRefusesAPlayThatDidNotStartOver)
{
  struct case_t {
    const char* name;
    std::vector<std::vector<double>> plays;   // level time at the end of each frame
    double total;
    bool refused;   // the first frame of the last play is refused
  };
  const case_t cases[] = {
      {"one play", {{0.1, 0.5, 2.0}}, 2.0, false},
      {"plays add up", {{0.1, 2.5}, {0.05, 1.5}, {0.2, 3.0}}, 7.0, false},
      {"a clock that went on", {{0.1, 2.0}, {2.05, 2.1}}, 2.0, true},
      {"a clock that stood still", {{0.1, 2.0}, {2.0}}, 2.0, true},
  };
  for (const case_t& test : cases) {
    play_tally_c tally;
    bool refused = false;
    for (const std::vector<double>& play : test.plays) {
      tally.StartPlay();
      for (double time : play)
        if (!tally.Frame(time)) {
          refused = true;
          break;
        }
      if (refused)
        break;
    }
    EXPECT_EQ(refused, test.refused) << test.name;
    EXPECT_NEAR(tally.Total(), test.total, 1e-9) << test.name;
    EXPECT_EQ(tally.Plays(), int(test.plays.size())) << test.name;
  }
}

TEST_F(state_game_test, MissionWaitsAndItsResultReturnsToTheMenu)
{
  state_game_c& state = MakeLevel();
  EnterLevel(std::string(game_area_script) + "Wait(0.1)\nEndMission(1)\n");
  ASSERT_NE(state.GetMissionManager().GetMission(), nullptr);
  EXPECT_TRUE(state.GetMissionManager().GetMission()->IsWaiting());
  for (int frame = 1; frame <= 5; ++frame)
    state.Tick(1.0f);
  state.Tick(1.05f);
  EXPECT_TRUE(state.GetMissionManager().GetMission()->IsWaiting());
  EXPECT_EQ(application->GetCurrentState(), &state);
  // The frame in which the result comes switches to the menu at its end.
  state.Tick(1.15f);
  EXPECT_EQ(application->GetCurrentState()->GetName(), MakeClassId("menu"));
  EXPECT_EQ(state.GetWorldScene(), nullptr);
}

TEST_F(state_game_test, ServicesChangeTheLevelsLook)
{
  state_game_c& state = MakeLevel();
  EnterLevel(game_area_script);
  const vector3_c grey(0.5f, 0.5f, 0.5f);
  state.SetFog(false, grey, 100.0f, 200.0f);
  EXPECT_EQ(state.GetWorldScene()->GetFlags() & scene_fog, 0u);
  EXPECT_EQ(state.GetWorldScene()->fog.color, grey);
  EXPECT_FLOAT_EQ(state.GetWorldScene()->fog.end, 200.0f);
  state.SetFog(true, grey, 100.0f, 200.0f);
  EXPECT_NE(state.GetWorldScene()->GetFlags() & scene_fog, 0u);

  const size_t lights = state.GetWorldScene()->GetLights().size();
  state.SetLight2(grey, 0.5f, vector3_c(0.0f, 1.0f, 0.0f));
  light_c* second = state.GetSecondLight();
  state.SetLight2(grey, 0.7f, vector3_c(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(state.GetSecondLight(), second);
  EXPECT_EQ(state.GetWorldScene()->GetLights().size(), lights + 1);
  EXPECT_FLOAT_EQ(second->GetIntensity(), 0.7f);
  EXPECT_EQ(second->GetFlags() & light_produce_shadows, 0u);

  state.SetCameraParams(1, 0.0f);
  EXPECT_FLOAT_EQ(state.GetWorldScene()->GetNearClip(), FLT_EPSILON);
  state.SetSkyboxPosition(vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(state.GetSkyBox()->position, vector3_c(100.0f, 200.0f, 300.0f));

  // The HUD takes the mission's first definition file only.
  WriteHudFile("data/hud/first.txt");
  state.LoadHud("data\\hud\\first.txt");
  ASSERT_TRUE(state.GetHud()->IsLoaded());
  EXPECT_EQ(state.GetHud()->GetCurrentSight(), 0);
  const size_t slots = state.GetHud()->GetSlots().size();
  WriteHudFile("data/hud/again.txt", "add_sight data\\hud\\layer.k7s 100\n");
  state.LoadHud("data\\hud\\again.txt");
  state.LoadHud("data\\hud\\missing.txt");
  EXPECT_EQ(state.GetHud()->GetSlots().size(), slots);
}

TEST_F(state_game_test, DynamicFogBlendsByItsFactor)
{
  state_game_c& state = MakeLevel();
  EnterLevel(game_area_script);
  state.SetDynamicFog(vector3_c(0.0f, 0.0f, 0.0f), vector3_c(1.0f, 1.0f, 1.0f), vector2_c(100.0f, 200.0f),
                      vector2_c(300.0f, 600.0f));
  vector3_c color;
  float start = 0.0f, end = 0.0f;
  EXPECT_FALSE(state.GetDynamicFog(color, start, end));
  state.EnableDynamicFog(true);
  state.SetDynamicFogFactor(0.25f);
  ASSERT_TRUE(state.GetDynamicFog(color, start, end));
  EXPECT_EQ(color, vector3_c(0.25f, 0.25f, 0.25f));
  EXPECT_FLOAT_EQ(start, 150.0f);
  EXPECT_FLOAT_EQ(end, 300.0f);

  struct case_t {
    float height, low, high, factor;
  };
  for (const case_t& entry : {case_t{50.0f, 0.0f, 100.0f, 0.5f}, case_t{-5.0f, 0.0f, 100.0f, 0.0f},
                              case_t{500.0f, 0.0f, 100.0f, 1.0f}, case_t{99.0f, 100.0f, 100.0f, 0.0f},
                              case_t{100.0f, 100.0f, 100.0f, 1.0f}})
    EXPECT_FLOAT_EQ(mission_c::GetFogFactor(entry.height, entry.low, entry.high), entry.factor)
        << entry.height << " " << entry.low << " " << entry.high;
}

TEST_F(state_game_test, DispersionGrowsBetweenTheDistances)
{
  state_game_c& state = MakeLevel();
  WriteFile("data/common/common_params.txt", "min_dispersion 4\nmax_dispersion 4\nglobal_force_normal 0.5\n");
  EnterLevel(game_area_script);
  EXPECT_FLOAT_EQ(state.GetDispersion(5.0f), 0.0f);
  EXPECT_FLOAT_EQ(state.GetDispersion(35.0f), 0.5f * 4.0f * 0.5f);
  EXPECT_FLOAT_EQ(state.GetDispersion(100.0f), 4.0f * 0.5f);
}

} // namespace

namespace {

// The program itself, started with a mission script on its command line.
TEST_F(state_game_test, ScriptOnTheCommandLineEntersTheLevel)
{
  // Without the bindings file the start warns in the debug file.
  std::filesystem::create_symlink(velmora_test::CheckoutFolder() / "actions.accfg", "actions.accfg");
  WriteFile("data/mission.lua", std::string(game_area_script) + "CreateObject('usrp', 'ship', {0, 0, 0}, {0, 0, 0})\n");
  program_hooks_t hooks;
  hooks.backends = &backends;
  bool in_level = false;
  int frames = 0;
  hooks.after_frame = [&](window_t _window, int _frame) {
    frames = _frame;
    const state_game_c* level_state = state_game_c::GetInstance();
    in_level = level_state != nullptr && application_c::GetInstance()->GetCurrentState() == level_state &&
               level_state->GetPlayerShip() != nullptr && level_state->GetWorldScene() != nullptr;
    if (_frame == 3)
      PostMessage(_window, wm_close, 0, 0);
  };
  EXPECT_EQ(WinMain("data\\mission.lua", hooks), 0);
  EXPECT_EQ(frames, 3);
  EXPECT_TRUE(in_level);
  EXPECT_FALSE(std::filesystem::exists(debug_file_name));
  EXPECT_EQ(state_game_c::GetInstance(), nullptr);

  // A mission that fails while the level loads ends the program with the
  // critical-error line, after a teardown over the partial level.
  WriteFile("data/mission.lua", "GameArea({0, 0, 0}, {1, 1, 1})\nGameArea({0, 0, 0}, {1, 1, 1})\n");
  EXPECT_EQ(WinMain("debug data\\mission.lua", hooks), 1);
  std::ifstream file(debug_file_name);
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line, "Velmora critical error: data\\mission.lua:2: GameArea: state_game_c::GameArea() called 2nd time");
}

} // namespace
