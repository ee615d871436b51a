// The demo game's own data tree, read through the program's loaders: the
// level's common and type files, the in-game menus, the object files of
// every type a mission can create, and the missions themselves.

#include "demo_level_fixture.h"

#include "actors/plane_ai.h"
#include "actors/plane_user.h"
#include "app/level_params.h"
#include "foundation/path.h"
#include "foundation/script_loader.h"
#include "menu/any_menu.h"
#include "menu/menu_manager.h"
#include "scene/geometry_def.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "world/gom.h"
#include "support/test_data.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include <string>
#include <vector>

namespace {

using demo_data_test = velmora_test::demo_level_fixture;

TEST_F(demo_data_test, CommonParametersAreAllKeysOfTheLevel)
{
  script_loader_c loader(common_params_file);
  int count = 0;
  while (loader.GetNextCommand() != nullptr) {
    level_params_t params;
    EXPECT_TRUE(params.Apply(loader)) << "unknown key " << loader.GetCommand() << " at line " << loader.GetCommandLine();
    ++count;
  }
  EXPECT_GT(count, 0);
}

TEST_F(demo_data_test, LevelLoadsEveryDemoTypeThroughTheActors)
{
  // Every class a demo mission creates, with the parameter set it names.
  Start("user = CreateObject('usrplane', 'demo', {0, 300, 0}, {0, 0, 0})\n"
        "enemy = CreateObject('aiplane', 'fght', {0, 300, 600}, {180, 0, 0})\n");
  auto* user = dynamic_cast<game_object_plane_user_c*>(Object("user"));
  ASSERT_NE(user, nullptr);
  // Laser, plasma gun and rocket launcher: each made from its own file.
  EXPECT_EQ(user->GetWeapons().size(), 3u);
  auto* enemy = dynamic_cast<game_object_plane_ai2_c*>(Object("enemy"));
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(enemy->GetWeapons().size(), 1u);
  EXPECT_NE(level->GetPlayerShip(), nullptr);
  RunUntil(2.0f);
  EXPECT_EQ(application->GetCurrentState(), level.get());
}

TEST_F(demo_data_test, DemoPlanesCastShadowsAndThePlayerReachesItsRockets)
{
  Start("Light({255, 244, 225}, 1.0, {30, 50, 0})\n"
        "user = CreateObject('usrplane', 'demo', {0, 300, 0}, {0, 0, 0})\n"
        "enemy = CreateObject('aiplane', 'fght', {0, 300, 600}, {180, 0, 0})\n");
  auto* user = dynamic_cast<game_object_plane_user_c*>(Object("user"));
  auto* enemy = dynamic_cast<game_object_plane_ai2_c*>(Object("enemy"));
  ASSERT_NE(user, nullptr);
  ASSERT_NE(enemy, nullptr);
  // At the settings' detail both planes cast their shadows into the world
  // scene's frame, from the level's shadow light.
  RunUntil(0.5f);
  scene_c* world = level->GetWorldScene();
  world->Prepare();
  const std::vector<null_object_c*>& casters = world->GetShadowCasters();
  const game_object_plane_c* planes[] = {user, enemy};
  for (const game_object_plane_c* plane : planes) {
    ASSERT_NE(plane->GetShadowModel(), nullptr);
    EXPECT_NE(std::find(casters.begin(), casters.end(), plane->GetShadowModel()), casters.end());
  }
  EXPECT_NE(world->GetShadowLight(), nullptr);

  // The secondary weapon steps from the plasma gun to the rocket launcher
  // and back.
  weapon_c* plasma = user->GetSecondaryWeapon();
  ASSERT_NE(plasma, nullptr);
  EXPECT_EQ(plasma->GetClassId(), MakeClassId("plgu"));
  user->NextSecondaryWeapon();
  EXPECT_EQ(user->GetSecondaryWeapon()->GetClassId(), MakeClassId("rlau"));
  user->NextSecondaryWeapon();
  EXPECT_EQ(user->GetSecondaryWeapon(), plasma);
}

TEST_F(demo_data_test, InGameMenuHasTheButtonsTheLevelAnswers)
{
  // The level has loaded the menus once it runs; a manager of the test's
  // own reads the same file to look at them.
  Start("");
  menu_manager_c menus(application->GetRenderer(), application->GetSoundSystem());
  while (menus.Load("data\\menu\\all_ingame_menus.txt", 1) < 1.0f) {
  }
  any_menu_c* menu = menus.GetMenu("Ingame_Main");
  ASSERT_NE(menu, nullptr);
  for (const char* name : {"BackToGame", "BackToMenu", "Exit"})
    EXPECT_NE(menu->GetControl(name), nullptr) << name;
}

// The renderer shares one device geometry among meshes whose geometry keys
// are equal (ignoring case): patches of the ground that shared a key would
// all be drawn with one patch's triangles.
TEST_F(demo_data_test, EveryGroundPatchHasItsOwnGeometry)
{
  std::unique_ptr<terrain_c> ground(terrain_c::Load("data\\world\\ground.k7s", nullptr));
  ASSERT_NE(ground, nullptr);
  std::vector<const terrain_c*> patches{ground.get()};
  std::set<std::string> keys;
  for (size_t i = 0; i < patches.size(); ++i) {
    for (uint32 quad = 0; quad < terrain_c::child_count; ++quad)
      if (const terrain_c* child = patches[i]->GetQuad(quad))
        patches.push_back(child);
    ASSERT_NE(patches[i]->GetMesh(), nullptr);
    std::string key = patches[i]->GetMesh()->GetGeometry().GetKey().GetStdString();
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char _c) { return char(std::tolower(_c)); });
    EXPECT_TRUE(keys.insert(key).second) << key;
  }
  // A root, four children and their sixteen.
  EXPECT_EQ(patches.size(), 21u);
}

// The game reads its data relative to its own folder, loose or out of the
// pack archives built from the tree: a file that names the folder the tree
// was made in sends the game after a name no pack holds (and a moved
// checkout after one no disk holds).
TEST(demo_data_files, NoFileNamesTheCheckoutFolder)
{
  const std::filesystem::path checkout = velmora_test::CheckoutFolder();
  // As the system writes the folder, and as the file shell does.
  const std::string spellings[] = {checkout.string(), path_c(checkout.string().c_str()).GetStdString()};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(checkout / "data")) {
    if (!entry.is_regular_file())
      continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const std::string& spelling : spellings)
      EXPECT_EQ(bytes.find(spelling), std::string::npos) << entry.path() << " names " << spelling;
  }
  // The generated files are there to be looked at.
  EXPECT_TRUE(std::filesystem::exists(checkout / "data" / "world" / "valley.sce"));
}

} // namespace
