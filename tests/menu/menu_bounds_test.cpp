// What the menu files may declare, and the memory ceiling over what they
// build: a file past a bound is refused naming it and the line; a page
// whose many small lines pass the ceiling is refused naming the file that
// took the memory; a caption placed far off the display loads and is drawn
// by the game's renderer without wrapping into it.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "menu/any_menu.h"
#include "menu/menu_manager.h"
#include "menu/tab_control.h"
#include "menu_files.h"
#include "renderer/fake_renderer_fixture.h"
#include "support/usage_recording.h"

namespace menu_test {
namespace {

constexpr const char* button_line = "ButtonControl b button.txt x=0.4 y=0.4 w=0.2 h=0.05\n";

std::string Repeat(const std::string& _line, size_t _count)
{
  std::string text;
  for (size_t i = 0; i < _count; ++i) text += _line;
  return text;
}

class MenuBounds : public menu_file_test_c {
protected:
  // The error of loading the list, "" when it loads.
  std::string LoadError(const char* _list)
  {
    menu_manager_c manager(&renderer, &sound);
    try {
      manager.Load(_list, 0);
    } catch (const file_error_c& _error) {
      return std::string(_error.path.GetData()) + " | " + _error.what();
    }
    return std::string();
  }
};

// Each bound: the files with _count of what it bounds, the file and the
// line the refusal of one past it names; at the bound itself they load.
using add_t = std::function<void(const char* _path, const std::string& _text)>;
struct bound_case_t {
  const char* name;
  std::function<void(const add_t& _add, size_t _count)> write;
  size_t bound;
  const char* file;
  // The line of the first one past the bound, for _count = bound + 1.
  std::function<size_t(size_t _bound)> line;
};

void PrintTo(const bound_case_t& _bound, std::ostream* _out)
{
  *_out << _bound.name;
}

class MenuBoundsTable : public MenuBounds, public ::testing::WithParamInterface<bound_case_t> {};

TEST_P(MenuBoundsTable, OnePastTheBoundIsRefusedNamingTheFileAndTheLine)
{
  const bound_case_t& bound = GetParam();
  const add_t add = [this](const char* _path, const std::string& _text) { AddFile(_path, _text); };
  bound.write(add, bound.bound);
  EXPECT_EQ(LoadError("list.txt"), "") << bound.name;

  bound.write(add, bound.bound + 1);
  const std::string error = LoadError("list.txt");
  const std::string place = std::string(bound.file) + ":" + std::to_string(bound.line(bound.bound)) + ": more than " +
                            std::to_string(bound.bound) + " ";
  EXPECT_EQ(error.rfind(std::string(bound.file) + " | " + place, 0), 0u) << bound.name << ": " << error;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCount, MenuBoundsTable,
    ::testing::Values(
        bound_case_t{"controls",
                     [](const add_t& _add, size_t _count) {
                       _add("list.txt", "AddMenu Main page.txt\n");
                       _add(
                           "page.txt", "StringTableFile strings.txt\n" + Repeat(button_line, _count));
                     },
                     any_menu_c::most_controls, "page.txt", [](size_t _bound) { return _bound + 2; }},
        // The menus a chain loads count into the page's controls too.
        bound_case_t{"controls of a page and its chains",
                     [](const add_t& _add, size_t _count) {
                       _add("list.txt", "AddMenu Main page.txt\n");
                       _add(
                           "page.txt", Repeat(button_line, 10) + "AddDialogChain pages sub sub.txt\n");
                       _add("sub.txt", Repeat(button_line, _count - 10));
                     },
                     any_menu_c::most_controls, "sub.txt", [](size_t _bound) { return _bound - 9; }},
        bound_case_t{"string table lines",
                     [](const add_t& _add, size_t _count) {
                       _add("list.txt", "AddMenu Main page.txt\n");
                       _add("page.txt", "StringTableFile table.txt\n");
                       _add("table.txt", Repeat("a line\n\n", _count));
                     },
                     any_menu_c::most_string_lines, "table.txt", [](size_t _bound) { return 2 * _bound + 1; }},
        bound_case_t{"items",
                     [](const add_t& _add, size_t _count) {
                       _add("list.txt", "AddMenu Main page.txt\n");
                       _add(
                           "page.txt", "StringTableFile strings.txt\nListBoxControl rows list.txt x=0.1 y=0.1 w=0.4 "
                                       "h=0.4\n" +
                                           Repeat("AddItem rows 0\n", _count));
                     },
                     any_menu_c::most_items, "page.txt", [](size_t _bound) { return _bound + 3; }},
        // A chain whose menu file names itself loads no deeper than this.
        bound_case_t{"menus of dialog chains",
                     [](const add_t& _add, size_t _count) {
                       _add("list.txt", "AddMenu Main page.txt\n");
                       _add("page.txt",
                                                                    Repeat("AddDialogChain c m sub.txt\n", _count));
                       _add("sub.txt", "");
                     },
                     any_menu_c::most_sub_menus, "page.txt", [](size_t _bound) { return _bound + 1; }},
        bound_case_t{"menus of a list",
                     [](const add_t& _add, size_t _count) {
                       std::string list;
                       for (size_t i = 0; i < _count; ++i) list += "AddMenu M" + std::to_string(i) + " page.txt\n";
                       _add("list.txt", list);
                       _add("page.txt", button_line);
                     },
                     menu_manager_c::most_menus, "list.txt", [](size_t _bound) { return _bound + 1; }},
        // A tool tip is a control with its own file, though the next
        // replaces it.
        bound_case_t{"tool tips",
                     [](const add_t& _add, size_t _count) {
                       _add("list.txt", "AddMenu Main page.txt\n");
                       _add("page.txt", Repeat(button_line, 8) + Repeat("ToolTip tip.txt\n", _count - 8));
                     },
                     any_menu_c::most_controls, "page.txt", [](size_t _bound) { return _bound + 1; }},
        bound_case_t{"background scenes of a list",
                     [](const add_t& _add, size_t _count) {
                       _add("list.txt", Repeat("BackgroundScene back.lws\n", _count));
                     },
                     menu_manager_c::most_menus, "list.txt", [](size_t _bound) { return _bound + 1; }},
        bound_case_t{"buttons of a tab control",
                     [](const add_t& _add, size_t _count) {
                       _add("list.txt", "AddMenu Main page.txt\n");
                       _add(
                           "page.txt", "TabControl orders orders.txt x=0.1 y=0.8 w=0.2 h=0.05\n");
                       _add(
                           "orders.txt", "BorderFile frame.lws\n" +
                                             Repeat("ButtonControl Attack button.txt x=0.1 y=0.1 w=0.2 h=0.05\n",
                                                    _count));
                     },
                     tab_control_c::most_buttons, "orders.txt", [](size_t _bound) { return _bound + 2; }}),
    [](const ::testing::TestParamInfo<bound_case_t>& _info) {
      std::string name;
      for (const char* c = _info.param.name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// Many small lines under a ceiling: the file whose lines took the memory is
// named, not the file read after it.
class MenuCeiling : public MenuBounds {
protected:
  // The memory ceiling's error of loading the page, "" when it loads.
  std::string CeilingError(const char* _page, size_t _room)
  {
    any_menu_c menu("Main", &renderer, &sound);
    // Counted bytes only: the resident size moves with everything else the
    // test process does.
    const memory_ceiling_c::scope_c ceiling({memory_ceiling_c::GetHeld() + _room, 0});
    try {
      menu.Load(_page, 0);
    } catch (const memory_ceiling_error_c& _error) {
      return _error.what();
    }
    return std::string();
  }
};

TEST_F(MenuCeiling, AStringTableOfManyLinesIsNamedItself)
{
  // 32 KiB of one-letter lines, within the count, whose strings take far
  // more than the ceiling leaves; the tool tip's file is read next.
  AddFile("table.txt", Repeat("a\n", 16000));
  AddFile("page.txt", "StringTableFile table.txt\nToolTip tip.txt\n");
  const std::string error = CeilingError("page.txt", 256u << 10);
  EXPECT_EQ(error.rfind("file \"table.txt\": the game holds too much memory", 0), 0u) << error;
}

TEST_F(MenuCeiling, APageOfManyControlsIsNamedByItsFiles)
{
  // A page at the bound of buttons takes more than this.
  AddFile("page.txt", Repeat(button_line, any_menu_c::most_controls));
  const std::string error = CeilingError("page.txt", 64u << 10);
  // The file as a whole, or the line whose command passed the ceiling.
  const bool named = error.rfind("file \"page.txt\": ", 0) == 0 || error.rfind("file \"button.txt\": ", 0) == 0 ||
                     error.rfind("page.txt:", 0) == 0 || error.rfind("button.txt:", 0) == 0;
  EXPECT_TRUE(named) << error;
  EXPECT_NE(error.find("the game holds too much memory"), std::string::npos) << error;
}

// A caption whose place lies far beyond the int range of the renderer's
// pixels, from a page's rectangle or a control file's caption offset: the
// page loads and draws its other caption, and the far one, nowhere near the
// display, is not drawn.
struct far_case_t {
  const char* name;
  // The far button's line of the page.
  const char* line;
};

void PrintTo(const far_case_t& _far, std::ostream* _out)
{
  *_out << _far.name;
}

class MenuFarPlaces : public MenuBounds,
                      protected velmora_test::fake_renderer_maker_c,
                      public ::testing::WithParamInterface<far_case_t> {};

TEST_P(MenuFarPlaces, LoadAndTheFarCaptionIsNotDrawn)
{
  const far_case_t& far = GetParam();
  // The fixture's button, its caption moved by an infinite offset.
  AddFile("far.txt", "BodyFile body.lws\nEnabled start=0 end=1 loop=1\n"
                     "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n"
                     "Enabled_Charset Color=<1 1 1> DeltaX=0 DeltaY=inf\n");
  AddFile("page.txt", std::string("StringTableFile strings.txt\n") + far.line +
                          "\nButtonControl near button.txt x=0.4 y=0.6 w=0.2 h=0.05 text=0\n");
  // The game's renderer, which the fonts of the menu's controls hold.
  const std::unique_ptr<d3d_renderer_c> game_renderer = MakeRenderer();
  ASSERT_NE(game_renderer->GetDevice(), nullptr);
  any_menu_c menu("Main", game_renderer.get(), &sound);
  ASSERT_EQ(menu.Load("page.txt", 0), 1.0f);
  ASSERT_NE(menu.GetControl("far"), nullptr);
  const velmora_test::usage_recording_c usage;
  menu.Process(0.0f);
  menu.Render();
  EXPECT_EQ(velmora_test::UsageCount("draw", "text"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    FromTheFiles, MenuFarPlaces,
    ::testing::Values(far_case_t{"PageY", "ButtonControl far button.txt x=0.4 y=1e10 w=0.2 h=0.05 text=0"},
                      far_case_t{"PageHeight", "ButtonControl far button.txt x=0.4 y=0.4 w=0.2 h=2147483648 text=0"},
                      far_case_t{"CaptionDeltaY", "ButtonControl far far.txt x=0.4 y=0.4 w=0.2 h=0.05 text=0"}),
    [](const ::testing::TestParamInfo<far_case_t>& _info) { return std::string(_info.param.name); });

} // namespace
} // namespace menu_test
