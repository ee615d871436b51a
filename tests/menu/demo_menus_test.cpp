#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "menu/any_menu.h"
#include "menu/list_box_control.h"
#include "menu/menu_manager.h"
#include "renderer/d3d_font.h"
#include "scene/font.h"
#include "control_fixture.h"
#include "support/test_data.h"
#include "tools/demo_data/demo_data.h"
#include "tools/demo_data/map_view.h"
#include "tools/demo_data/mission_maps.h"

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

// Measures text as the game's renderer does: the definition's system font
// at the pixel size the display's height gives it. Keeps the width of every
// text drawn.
class font_metrics_renderer_c : public text_renderer_c {
public:
  int MeasureText(const font_c& _font, int& _width, int& _height, const char16_t* _text) override
  {
    const font_def_c& definition = _font.GetDefinition();
    const auto key = std::make_pair(std::string(definition.GetKey().GetData()), GetDisplayHeight());
    std::unique_ptr<d3d_font_c>& font = fonts[key];
    if (!font) font = std::make_unique<d3d_font_c>(nullptr, string_c("measure"), definition, GetDisplayHeight());
    font->MeasureText(_text, _width, _height);
    return _width;
  }
  void DrawText(const font_c& _font, int _x, int _y, int _width, int _height, const char16_t* _text,
                const vector3_c* _color, float _dissolve) override
  {
    int height = 0;
    widths.push_back(0);
    MeasureText(_font, widths.back(), height, _text);
    text_renderer_c::DrawText(_font, _x, _y, _width, _height, _text, _color, _dissolve);
  }
  std::vector<int> widths;  // beside texts

private:
  // Making a system font is slow: one for each definition and display height.
  std::map<std::pair<std::string, int>, std::unique_ptr<d3d_font_c>> fonts;
};

std::string TreeFile(const std::filesystem::path& _relative)
{
  std::ifstream file(velmora_test::CheckoutFolder() / _relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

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

// The bindings page shows each action's whole name, clear of the device
// column beside it, at every display size the options offer (and at
// 1280 x 1024, where the game also runs): the font grows with the display's
// height, so a column that fits a 4:3 display can be too narrow on a
// narrower one.
TEST_F(DemoMenus, BindingsColumnsFitTheActionNamesAtEveryResolution)
{
  if (!ReadTree()) GTEST_SKIP() << "no data tree beside the tests";
  LoadWhole("data\\menu\\all_menus.txt");
  ASSERT_TRUE(messages.empty()) << messages.front();
  auto* placed = dynamic_cast<list_box_control_c*>(manager.GetMenu("Options")->GetControl("Controls"));
  ASSERT_NE(placed, nullptr);

  font_metrics_renderer_c metrics;
  list_box_control_c list("Controls", "data\\menu\\controls\\list_controls.txt", &metrics, &sound, nullptr);
  list.SetRectangle(placed->GetRectangle());
  std::istringstream names(TreeFile("data/menu/text_files/actions.txt"));
  std::vector<std::string> actions;
  for (std::string name; std::getline(names, name);) {
    name.erase(name.find_last_not_of("\r") + 1);
    if (name.empty()) continue;
    actions.push_back(name);
    // A device name is shortened to 13 characters and "..".
    list.AddItem((name + "|Keyboard|Space").c_str());
    list.AddItem((name + "|Joystick name..|Button 10").c_str());
  }
  ASSERT_FALSE(actions.empty());

  struct display_t {
    int width, height;
  };
  const display_t displays[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 960}, {1600, 1200},
                                {1280, 1024}};
  for (const display_t& display : displays) {
    SCOPED_TRACE(std::to_string(display.width) + "x" + std::to_string(display.height));
    // A column's text keeps a blank's width or so from the next column.
    const int gap = display.width / 100;
    metrics.ChangeDisplaySize(display.width, display.height);
    // The rows that fit at this size; then page by page through the list.
    Frame(list, 1.0f);
    for (int row = 0; row < int(list.GetItems().size()); row += std::max(list.GetVisibleRows(), 1)) {
      list.GetSlider()->SetValue(list.GetItems().size() > size_t(list.GetVisibleRows())
                                     ? float(row) / float(int(list.GetItems().size()) - list.GetVisibleRows())
                                     : 0.0f);
      Frame(list, 1.0f);
      metrics.texts.clear();
      metrics.widths.clear();
      list.Render();
      ASSERT_GT(list.GetVisibleRows(), 0);
      // A row's three texts are drawn in column order at one height.
      for (size_t i = 0; i + 2 < metrics.texts.size(); i += 3) {
        const auto& action = metrics.texts[i];
        const auto& device = metrics.texts[i + 1];
        const auto& key = metrics.texts[i + 2];
        ASSERT_EQ(action.y, device.y);
        ASSERT_EQ(device.y, key.y);
        EXPECT_NE(std::find(actions.begin(), actions.end(), action.text), actions.end()) << action.text;
        EXPECT_LT(action.x + metrics.widths[i] + gap, device.x) << action.text;
        EXPECT_TRUE(device.text == "Keyboard" || device.text == "Joystick name..") << device.text;
        EXPECT_LT(device.x + metrics.widths[i + 1] + gap, key.x) << device.text;
      }
    }
  }
}

// The career's maps look down on the valley as the pilot sees it flying
// north: north up and east (+x, the pilot's right) to the right.
TEST(DemoCareerMaps, PlaceTheValleyNorthUpAndEastRight)
{
  struct case_t {
    const char* what;
    demo::map_view_t view;
    demo::map_point_t east_or_north, west_or_south;
    bool across;  // true: compare east and west; false: north and south
  };
  const demo::map_point_t lake{demo::demo_lake_x, demo::demo_lake_z};
  const case_t cases[] = {
      {"the lake lies right of the first flight's course", demo::first_flight_map, lake, {0.0f, demo::demo_lake_z},
       true},
      {"the first flight's course runs up the map", demo::first_flight_map, {0.0f, 2900.0f}, {0.0f, -2600.0f}, false},
      {"the bomber's route from west to east runs right", demo::bomber_map, {2800.0f, -150.0f},
       {-1600.0f, -150.0f}, true},
      {"the player starts south of the bomber's route", demo::bomber_map, {-1500.0f, -150.0f},
       {-1500.0f, -1400.0f}, false},
      {"the shore battery stands north of the raid", demo::shore_battery_map, {600.0f, 250.0f}, {600.0f, -2600.0f},
       false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    const demo::map_place_t a = demo::MapPlace(c.view, c.east_or_north.x, c.east_or_north.z);
    const demo::map_place_t b = demo::MapPlace(c.view, c.west_or_south.x, c.west_or_south.z);
    for (const demo::map_place_t& place : {a, b}) {
      EXPECT_GT(place.u, 0.0f);
      EXPECT_LT(place.u, 1.0f);
      EXPECT_GT(place.v, 0.0f);
      EXPECT_LT(place.v, 1.0f);
    }
    if (c.across) {
      EXPECT_GT(a.u, b.u);
      EXPECT_FLOAT_EQ(a.v, b.v);
    } else {
      EXPECT_LT(a.v, b.v);
      EXPECT_FLOAT_EQ(a.u, b.u);
    }
  }
  // The painter asks for the point under a pixel: it is the point placed
  // there.
  const demo::map_point_t under = demo::MapPoint(demo::first_flight_map, 0.25f, 0.75f);
  const demo::map_place_t back = demo::MapPlace(demo::first_flight_map, under.x, under.z);
  EXPECT_NEAR(back.u, 0.25f, 1e-5f);
  EXPECT_NEAR(back.v, 0.75f, 1e-5f);
}

// The positions {x, y, z} a mission script names, in order, each with the
// text before it on its line.
struct script_place_t {
  std::string before;
  float x, y, z;
};

std::vector<script_place_t> ScriptPlaces(const std::string& _script)
{
  static const std::regex triple(R"(\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\})");
  std::vector<script_place_t> places;
  std::istringstream lines(_script);
  for (std::string line; std::getline(lines, line);) {
    const std::string code = line.substr(0, line.find("--"));
    for (auto match = std::sregex_iterator(code.begin(), code.end(), triple); match != std::sregex_iterator();
         ++match)
      places.push_back({code.substr(0, size_t(match->position())), std::stof((*match)[1]), std::stof((*match)[2]),
                        std::stof((*match)[3])});
  }
  return places;
}

// Each career map marks the player's start where its own mission creates
// the player's plane (or cannon), and its targets where the mission places
// them: a map drawn with another mission's start shows the base kilometres
// from where the flight begins. The career's list pairs each map with its
// script.
TEST(DemoCareerMaps, MarkTheStartAndTargetsWhereTheirMissionPlacesThem)
{
  std::istringstream list(TreeFile("data/menu/scripts/missions.txt"));
  int listed = 0;
  for (std::string line; std::getline(list, line);) {
    const size_t script_at = line.find("script="), map_at = line.find("map=");
    if (line.rfind("add_mission", 0) != 0 || script_at == std::string::npos || map_at == std::string::npos) continue;
    ++listed;
    const std::string script = line.substr(script_at + 7, line.find(' ', script_at) - script_at - 7);
    const std::string map = line.substr(map_at + 4, line.find_first_of(" \r", map_at) - map_at - 4);
    SCOPED_TRACE(script);
    const auto entry = std::find_if(demo::mission_maps.begin(), demo::mission_maps.end(), [&](const auto& _map) {
      return map.find(std::string("\\") + _map.name + ".") != std::string::npos;
    });
    ASSERT_NE(entry, demo::mission_maps.end()) << map;
    EXPECT_EQ(script, entry->script);

    std::string path = script;
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::vector<script_place_t> places = ScriptPlaces(TreeFile(path));
    ASSERT_FALSE(places.empty());
    const auto player = std::find_if(places.begin(), places.end(), [](const script_place_t& _place) {
      return _place.before.find("CreateObject(\"usrplane\"") != std::string::npos ||
             _place.before.find("CreateObject(\"usrc\"") != std::string::npos;
    });
    ASSERT_NE(player, places.end()) << "the script creates no player";
    int starts = 0;
    for (const demo::map_mark_t& mark : entry->marks) {
      if (mark.kind == demo::map_mark_t::start) {
        ++starts;
        EXPECT_EQ(mark.x, player->x);
        EXPECT_EQ(mark.z, player->z);
        continue;
      }
      // A target the script places by position, or one that takes the
      // course the map draws (the bomber, placed by the units' scene).
      const bool placed = std::any_of(places.begin(), places.end(), [&](const script_place_t& _place) {
        return _place.x == mark.x && _place.z == mark.z;
      });
      const bool on_course = !entry->course.empty() && entry->course.front().x == mark.x &&
                             entry->course.front().z == mark.z;
      EXPECT_TRUE(placed || on_course) << mark.x << ", " << mark.z;
    }
    EXPECT_EQ(starts, 1);
    // The start and the targets lie on the map.
    for (const demo::map_mark_t& mark : entry->marks) {
      const demo::map_place_t place = demo::MapPlace(entry->view, mark.x, mark.z);
      EXPECT_GT(place.u, 0.02f);
      EXPECT_LT(place.u, 0.98f);
      EXPECT_GT(place.v, 0.04f);
      EXPECT_LT(place.v, 0.96f);
    }
  }
  if (listed == 0) GTEST_SKIP() << "no data tree beside the tests";
  EXPECT_EQ(size_t(listed), demo::mission_maps.size());
}

// The first flight starts in the air at 330 m and its course passes the
// lake 300 m to the side: the briefing tells neither a take-off nor a flight
// over the lake.
TEST(DemoBriefings, FirstFlightBriefingSaysWhatTheMissionIs)
{
  std::string briefing = TreeFile("data/menu/text_files/mission01.txt");
  if (briefing.empty()) GTEST_SKIP() << "no data tree beside the tests";
  for (char& c : briefing) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* wrong : {"take off", "take-off", "takeoff", "over the lake", "across the lake"})
    EXPECT_EQ(briefing.find(wrong), std::string::npos) << wrong;
  const std::string script = TreeFile("data/missions/mission01.lua");
  EXPECT_NE(script.find("CreateObject(\"usrplane\", \"demo\", {0, 330, -2600}"), std::string::npos);
}

} // namespace
} // namespace menu_test
