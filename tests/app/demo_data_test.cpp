// The demo game's own data tree, read through the program's loaders: the
// level's common and type files, the in-game menus, the object files of
// every type a mission can create, and the missions themselves.
//
// Runs alone (its CTest entry sets VELMORA_DEMO_DATA_ALONE): the level
// fixtures of the other tests put stand-in classes in the process-wide
// object factory, where the program's own actors must be instead.

#include "mission_fixture.h"

#include "actors/class_table.h"
#include "actors/plane_ai.h"
#include "actors/plane_user.h"
#include "app/level_params.h"
#include "foundation/script_loader.h"
#include "menu/any_menu.h"
#include "menu/menu_manager.h"
#include "world/gom.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velmora_test::mission_fixture;

class demo_data_test : public mission_fixture {
protected:
  void SetUp() override
  {
    if (std::getenv("VELMORA_DEMO_DATA_ALONE") == nullptr)
      GTEST_SKIP() << "runs in its own process (ctest -R tests_app/demo_data)";
    // Before the fixture's stand-ins, so that the level makes the real actors.
    RegisterGameObjectClasses();
    mission_fixture::SetUp();
    set_up = true;
    checkout_data = velmora_test::CheckoutFolder() / "data";
    if (!fs::exists(checkout_data / "objects"))
      GTEST_SKIP() << "the demo data is not generated: build the target demo_data";
    LinkCheckoutData();
  }

  void TearDown() override
  {
    if (set_up)
      mission_fixture::TearDown();
  }

  // The level's working folder gets the checkout's data tree by links, so
  // that the test's own mission scripts stay out of the checkout. The fade
  // scene stays the fixture's while the tree has none of its own.
  void LinkCheckoutData()
  {
    const fs::path data = folder.Path() / "data";
    const bool own_fade = fs::exists(checkout_data / "hud" / "fade.lws");
    for (const fs::directory_entry& entry : fs::directory_iterator(checkout_data)) {
      const fs::path target = data / entry.path().filename();
      if (entry.path().filename() == "hud" && !own_fade) {
        for (const fs::directory_entry& file : fs::directory_iterator(entry.path()))
          fs::create_symlink(file.path(), target / file.path().filename());
        continue;
      }
      fs::remove_all(target);
      if (entry.is_directory())
        fs::create_directory_symlink(entry.path(), target);
      else
        fs::create_symlink(entry.path(), target);
    }
  }

  fs::path checkout_data;
  bool set_up = false;
};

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

} // namespace
