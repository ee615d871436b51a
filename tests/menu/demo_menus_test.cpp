#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "menu/any_menu.h"
#include "menu/menu_manager.h"
#include "control_fixture.h"
#include "support/test_data.h"

namespace menu_test {
namespace {

// The demo data tree's menus, read from the checkout into memory under the
// paths the game asks for.
class DemoMenus : public control_test_c {
protected:
  bool ReadTree()
  {
    const std::filesystem::path root = velmora_test::CheckoutFolder();
    const std::filesystem::path menus = root / "data" / "menu";
    if (!std::filesystem::is_directory(menus)) return false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(menus)) {
      if (!entry.is_regular_file()) continue;
      std::string path = std::filesystem::relative(entry.path(), root).generic_string();
      for (char& c : path)
        if (c == '/') c = '\\';
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      AddFile(path, bytes.str());
    }
    return true;
  }

  menu_manager_c manager{&renderer, &sound};
};

TEST_F(DemoMenus, LoadCompleteWithTheControlsThePagesUse)
{
  if (!ReadTree()) GTEST_SKIP() << "no data tree beside the tests";
  float progress = 0.0f;
  for (int calls = 0; progress < 1.0f; ++calls) {
    progress = manager.Load("data\\menu\\all_menus.txt", 1);
    ASSERT_LT(calls, 1000);
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
  struct page_t {
    const char* menu;
    std::vector<const char*> controls;
  };
  const page_t pages[] = {
      {"main", {"Career", "Options", "Credits", "Exit"}},
      {"Career", {"MB1", "Desc", "Desc_scroll", "Map", "newgame", "Start", "Career", "Exit"}},
      {"Options",
       {"music_volume", "sound_volume", "mouse_speed", "gamma", "graphic_detaili", "InvertY", "resolution",
        "Controls", "Back", "Options"}},
      {"Credits", {"Text", "Credits"}},
      {"Dialog_Yes_No", {"Text", "Yes", "No"}},
      {"Dialog", {"Text"}},
  };
  for (const page_t& page : pages) {
    any_menu_c* menu = manager.GetMenu(page.menu);
    ASSERT_NE(menu, nullptr) << page.menu;
    for (const char* control : page.controls) EXPECT_NE(menu->GetControl(control), nullptr) << page.menu << " " << control;
  }

  // The exit button of the main page reports its click.
  manager.FinishTransition("main");
  manager.OnMouseMove(0.5f, 0.635f, 0, 0);
  manager.Process(1.0f);
  manager.OnMouseDown();
  manager.OnMouseUp();
  manager.OnClick();
  manager.Process(1.1f);
  manager.Process(1.2f);
  EXPECT_EQ(manager.GetMenu("main")->ControlGetInt("Exit"), 2);
  renderer.texts.clear();
  manager.Render(true);
  EXPECT_FALSE(renderer.texts.empty());
}

} // namespace
} // namespace menu_test
