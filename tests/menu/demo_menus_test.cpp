#include <gtest/gtest.h>

#include <algorithm>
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
      // The generated scenes: the recording loader hands them out.
      if (entry.path().extension() == ".k7s") AddScene(path);
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      AddFile(path, bytes.str());
    }
    return true;
  }

  void LoadWhole(const char* _list)
  {
    float progress = 0.0f;
    for (int calls = 0; progress < 1.0f; ++calls) {
      progress = manager.Load(_list, 1);
      ASSERT_LT(calls, 1000);
    }
  }

  // One frame of the page alone on the screen: what it drew.
  void Show(const char* _menu)
  {
    manager.FinishTransition(_menu);
    manager.Process(1.0f);
    renderer.texts.clear();
    scene_log.clear();
    manager.Render(true);
  }

  bool Drew(const std::string& _text) const
  {
    return std::any_of(renderer.texts.begin(), renderer.texts.end(),
                       [&](const text_renderer_c::text_t& _drawn) { return _drawn.text == _text; });
  }

  int Renders(const std::string& _scene) const
  {
    return int(std::count(scene_log.begin(), scene_log.end(), _scene + " render"));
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

// Every page shows what it drives: the background behind the pages, panels
// behind text, captions beside the controls and the scenes the controls
// are drawn with.
TEST_F(DemoMenus, PagesDrawTheirScenesAndCaptions)
{
  if (!ReadTree()) GTEST_SKIP() << "no data tree beside the tests";
  LoadWhole("data\\menu\\all_menus.txt");
  ASSERT_TRUE(messages.empty()) << messages.front();
  const std::string gfx = "data\\menu\\gfx\\";

  Show("main");
  EXPECT_EQ(Renders(gfx + "background.k7s"), 1);
  EXPECT_EQ(Renders(gfx + "button.k7s"), 4);

  // The mission list: each mission's name beside its tick box, and the
  // panels behind the list and the briefing.
  Show("Career");
  EXPECT_EQ(Renders(gfx + "background.k7s"), 1);
  for (const char* mission : {"First flight", "Dogfight", "Ground base", "The bomber", "Shore battery"})
    EXPECT_TRUE(Drew(mission)) << mission;
  EXPECT_EQ(Renders(gfx + "check_box.k7s"), 5);
  EXPECT_EQ(Renders(gfx + "check_tick.k7s"), 5);
  EXPECT_EQ(Renders(gfx + "panel_missions.k7s"), 1);
  EXPECT_EQ(Renders(gfx + "panel_briefing.k7s"), 1);
  EXPECT_EQ(Renders(gfx + "slider_bar_v.k7s"), 1);

  // Each slider with its groove and arrows and its caption; the check box
  // with its caption.
  Show("Options");
  for (const char* label : {"Music volume", "Sound volume", "Mouse speed", "Gamma", "Detail", "Invert mouse Y"})
    EXPECT_TRUE(Drew(label)) << label;
  EXPECT_EQ(Renders(gfx + "slider_bar_h.k7s"), 5);
  EXPECT_EQ(Renders(gfx + "arrow_left.k7s"), 5);
  EXPECT_EQ(Renders(gfx + "arrow_right.k7s"), 5);
  EXPECT_EQ(Renders(gfx + "panel_options.k7s"), 1);
  // The labels are captions only: a click on one is no click of a button.
  any_menu_c* options = manager.GetMenu("Options");
  EXPECT_FALSE(options->ControlIsDisabled("music_volume_label"));

  // The dialogs open over a page with a panel behind their text.
  manager.FinishTransition("main");
  manager.ShowDialog("Dialog_Yes_No", 0.5f);
  manager.Process(2.0f);
  scene_log.clear();
  manager.Render(true);
  EXPECT_EQ(Renders(gfx + "panel_dialog.k7s"), 1);
  manager.ShowDialog("Dialog", 0.01f);
  manager.Process(3.0f);
  scene_log.clear();
  manager.Render(true);
  EXPECT_EQ(Renders(gfx + "panel_input.k7s"), 1);
}

// Every mission of the career list has its button on the career page, in
// the list's order, and a map scene the demo data generator writes.
TEST_F(DemoMenus, CareerPageHasAButtonAndAMapForEveryMission)
{
  if (!ReadTree()) GTEST_SKIP() << "no data tree beside the tests";
  LoadWhole("data\\menu\\all_menus.txt");
  ASSERT_TRUE(messages.empty()) << messages.front();
  any_menu_c* career = manager.GetMenu("Career");
  ASSERT_NE(career, nullptr);

  std::ifstream list(velmora_test::CheckoutFolder() / "data" / "menu" / "scripts" / "missions.txt");
  ASSERT_TRUE(list.is_open());
  int missions = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.rfind("add_mission", 0) != 0) continue;
    ++missions;
    const std::string button = "MB" + std::to_string(missions);
    EXPECT_NE(career->GetControl(button.c_str()), nullptr) << button;
    const size_t map = line.find("map=");
    ASSERT_NE(map, std::string::npos) << line;
    std::string path = line.substr(map + 4);
    path.erase(path.find_last_not_of(" \t\r") + 1);
    for (char& c : path)
      if (c == '\\') c = '/';
    EXPECT_TRUE(std::filesystem::is_regular_file(velmora_test::CheckoutFolder() / path)) << path;
  }
  EXPECT_EQ(missions, 5);
  // No button for a mission that is not in the list.
  EXPECT_EQ(career->GetControl(("MB" + std::to_string(missions + 1)).c_str()), nullptr);
}

// The bindings list shows each row's action, device and key in columns of
// their own, not the row's raw "action|device|key".
TEST_F(DemoMenus, ControlsListShowsBindingsInThreeColumns)
{
  if (!ReadTree()) GTEST_SKIP() << "no data tree beside the tests";
  LoadWhole("data\\menu\\all_menus.txt");
  ASSERT_TRUE(messages.empty()) << messages.front();
  any_menu_control_c* controls = manager.GetMenu("Options")->GetControl("Controls");
  ASSERT_NE(controls, nullptr);
  controls->AddItem("Fire|Keyboard|Space");
  controls->AddItem("Nose up|Mouse|Y axis");
  Show("Options");
  const auto at = [&](const std::string& _text) {
    for (const auto& drawn : renderer.texts)
      if (drawn.text == _text) return drawn;
    ADD_FAILURE() << _text << " was not drawn";
    return text_renderer_c::text_t{};
  };
  for (const auto& drawn : renderer.texts) EXPECT_EQ(drawn.text.find('|'), std::string::npos) << drawn.text;
  const auto action = at("Fire"), device = at("Keyboard"), key = at("Space");
  const auto action2 = at("Nose up"), device2 = at("Mouse"), key2 = at("Y axis");
  // Each column starts at the same place in every row, left to right, and
  // a column's text ends before the next column begins.
  EXPECT_EQ(action.x, action2.x);
  EXPECT_EQ(device.x, device2.x);
  EXPECT_EQ(key.x, key2.x);
  EXPECT_LT(action2.x + 8 * int(std::string("Nose up").size()), device.x);
  EXPECT_LT(device.x + 8 * int(std::string("Keyboard").size()), key.x);
  EXPECT_EQ(action2.y, device2.y);
  EXPECT_EQ(device2.y, key2.y);
}

TEST_F(DemoMenus, InGameMenuHasItsPanel)
{
  if (!ReadTree()) GTEST_SKIP() << "no data tree beside the tests";
  LoadWhole("data\\menu\\all_ingame_menus.txt");
  ASSERT_TRUE(messages.empty()) << messages.front();
  Show("Ingame_Main");
  EXPECT_EQ(Renders("data\\menu\\gfx\\panel_ingame.k7s"), 1);
  EXPECT_EQ(Renders("data\\menu\\gfx\\button.k7s"), 3);
  for (const char* caption : {"Back to game", "Main menu", "Exit"}) EXPECT_TRUE(Drew(caption)) << caption;
}

} // namespace
} // namespace menu_test
