/*
 * Loads menus from small text files and drives them frame by frame. Load turns command lines into
 * controls, submenus and a string table; mouse and key calls feed input; Process lets the controls
 * act on it and refreshes the snapshot; the ControlGet calls read that snapshot and Render draws.
 * A value set or a click made is therefore seen by name only after the next Process. Problems come
 * back either as exceptions (missing parameters or files) or as messages collected by the fixture
 * (unknown control names).
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "foundation/command.h"
#include "foundation/file_error.h"
#include "foundation/reading_place.h"
#include "menu/any_menu.h"
#include "menu/board_control.h"
#include "menu/button_control.h"
#include "menu/check_box_control.h"
#include "menu/combo_box_control.h"
#include "menu/drag_control.h"
#include "menu/gfx_button_control.h"
#include "menu/list_box_control.h"
#include "menu/progress_bar_control.h"
#include "menu/slider_control.h"
#include "menu/tab_control.h"
#include "menu/text_box_control.h"
#include "menu/text_window_control.h"
#include "menu/tool_tip.h"
#include "menu_files.h"

namespace menu_test {
namespace {

class Menu : public menu_file_test_c {
protected:
  // Loads the text as menu.txt in a single call: a second argument of 0 reads to the end, so the
  // progress returned must already be 1. Menus that are meant to fail or to load in steps do not
  // go through here.
  std::unique_ptr<any_menu_c> Load(const std::string& _text)
  {
    AddFile("menu.txt", _text);
    auto menu = std::make_unique<any_menu_c>("Main", &renderer, &sound);
    EXPECT_EQ(menu->Load("menu.txt", 0), 1.0f);
    return menu;
  }

  // Finds a control by name and checks its kind through the cast. A wrong kind records a failure
  // and still returns null to the caller, as EXPECT_NE does not end the test.
  template <typename control_t>
  control_t* Get(any_menu_c& _menu, const char* _name)
  {
    auto* control = dynamic_cast<control_t*>(_menu.GetControl(_name));
    EXPECT_NE(control, nullptr) << _name;
    return control;
  }

  // A frame as the manager runs it.
  void Frame(any_menu_c& _menu)
  {
    time += 1.0f;
    _menu.Process(time);
  }

  float time = 0.0f;
};

// A renderer that notes the file named as read whenever a font is made.
class font_naming_renderer_c : public text_renderer_c {
public:
  font_handle_c* AcquireFont(const font_def_c& _definition) override
  {
    named.push_back(reading_place_c::GetFile());
    return text_renderer_c::AcquireFont(_definition);
  }
  std::vector<std::string> named;
};

// What a command of a menu does (a control, its font, its scene) is named
// by the file the command came from: the menu's, one it includes, the
// control's own file. A watchdog names that file when the command does not
// end.
TEST_F(Menu, ACommandsWorkIsNamedByTheFileItCameFrom)
{
  // None of the controls named by Disable exists, so each of these lines posts a message, and the
  // handler notes which file is current. The third entry, menu.txt again, shows that the name is
  // put back once the include ends.
  AddFile("menu.txt", "Disable nothing\n#include more.txt\nDisable none\n"
                      "ButtonControl a button.txt x=0.1 y=0.1 w=0.2 h=0.05\n");
  AddFile("more.txt", "Disable nowhere\n");
  std::vector<std::string> named;
  // The handler holds a reference to the local list, so the fixture's handler is kept and set back
  // before the test ends.
  menu_message_handler_t fixture_handler =
      SetMenuMessageHandler([&named](const char*) { named.push_back(reading_place_c::GetFile()); });
  font_naming_renderer_c fonts;
  any_menu_c menu("Main", &fonts, &sound);
  EXPECT_EQ(menu.Load("menu.txt", 0), 1.0f);
  SetMenuMessageHandler(std::move(fixture_handler));
  EXPECT_EQ(named, (std::vector<std::string>{"menu.txt", "more.txt", "menu.txt"}));
  // The font is asked for while the button's own file is the one named, not the menu's.
  EXPECT_EQ(fonts.named, std::vector<std::string>{"button.txt"});
  EXPECT_EQ(reading_place_c::GetFile(), "");
}

TEST_F(Menu, EveryControlKindIsBuiltInFileOrder)
{
  auto menu = Load(
      "StringTableFile strings.txt\n"
      "TextWindowControl story window.txt x=0.1 y=0.1 w=0.3 h=0.2 TextFile=story.txt\n"
      "GfxButtonControl planet gfx.txt tooltiptext=1\n"
      "CheckBoxControl music box.txt x=0.5 y=0.6 text=0\n"
      "SliderControl scroll slider.txt x=0.9 y=0.1 w=0.02 h=0.5\n"
      "SliderHorizontalControl volume hslider.txt x=0.1 y=0.9 w=0.3 h=0.02\n"
      "TextBoxControl player text_box.txt x=0.1 y=0.5 w=0.3 h=0.05 text=2 tooltiptext=3\n"
      "ComboBoxControl mode combo.txt x1=0.5 y1=0.1 x2=0.8 y2=0.15\n"
      "ListBoxControl missions list.txt x=0.1 y=0.1 w=0.4 h=0.4\n"
      "BoardControl frame board.txt\n"
      "ProgressBarControl loading bar.txt x=0.1 y=0.95 w=0.8 h=0.02\n"
      "ButtonControl quit button.txt x=0.4 y=0.8 w=0.2 h=0.05 text=2\n"
      "DragSquareControl square x=0.7 y=0.7 w=0.1 h=0.1\n"
      "DragItemControl item item.txt x=0.6 y=0.6 w=0.05 h=0.05\n"
      "TabControl orders tab.txt x=0.1 y=0.8 w=0.2 h=0.05 text=1\n");
  const std::type_info* kinds[] = {
      &typeid(text_window_control_c), &typeid(gfx_button_control_c),  &typeid(check_box_control_c),
      &typeid(slider_control_c),      &typeid(slider_horizontal_control_c), &typeid(text_box_control_c),
      &typeid(combo_box_control_c),   &typeid(list_box_control_c),    &typeid(board_control_c),
      &typeid(progress_bar_control_c), &typeid(button_control_c),     &typeid(drag_square_control_c),
      &typeid(drag_item_control_c),   &typeid(tab_control_c)};
  ASSERT_EQ(menu->GetControls().size(), std::size(kinds));
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const any_menu_control_c& control = *menu->GetControls()[i];
    // typeid compares the exact class, so a slider built in place of a horizontal slider fails
    // even if one derives from the other.
    EXPECT_EQ(typeid(control), *kinds[i]) << control.GetName().GetData();
  }
  EXPECT_TRUE(messages.empty());
  // Blank lines are skipped and lines trimmed: text=2 is "Quit".
  EXPECT_EQ(menu->GetStringTable().size(), 4u);
  // Names are matched without regard to case: QUIT finds quit.
  EXPECT_STREQ(Get<button_control_c>(*menu, "QUIT")->GetText().GetData(), "Quit");
  text_box_control_c* player = Get<text_box_control_c>(*menu, "player");
  EXPECT_STREQ(player->GetText().GetData(), "Quit");
  EXPECT_EQ(player->GetCursor(), 4);
  EXPECT_STREQ(player->GetToolTipText(), "Leave the game");
  EXPECT_STREQ(Get<gfx_button_control_c>(*menu, "planet")->GetToolTipText(), "Options");
  const menu_rect_t& combo = Get<combo_box_control_c>(*menu, "mode")->GetRectangle();
  EXPECT_FLOAT_EQ(combo.x2, 0.8f);
  const menu_rect_t& square = Get<drag_square_control_c>(*menu, "square")->GetRectangle();
  EXPECT_FLOAT_EQ(square.x2, 0.8f);
  tab_control_c* tab = Get<tab_control_c>(*menu, "orders");
  EXPECT_FLOAT_EQ(tab->GetHeader().y, 0.8f);
  EXPECT_FLOAT_EQ(tab->GetHeader().w, 0.2f);
  renderer.texts.clear();
  tab->Render();
  ASSERT_EQ(renderer.texts.size(), 1u);
  EXPECT_EQ(renderer.texts[0].text, "Options");
  EXPECT_FALSE(Get<text_window_control_c>(*menu, "story")->GetRows().empty());
}

TEST_F(Menu, TheCornerKeysTakePrecedenceOverPositionAndSize)
{
  auto menu = Load("TextBoxControl a text_box.txt x=0.1 y=0.1 w=0.2 h=0.2 x1=0.5 y1=0.6 x2=0.7 y2=0.8\n"
                   "DragItemControl b item.txt x=0.1 y=0.1 w=0.2 h=0.2\n");
  // Control a gives both sets of keys. From position and size x1 would be 0.1 and y2 0.3; the
  // corner keys make them 0.5 and 0.8.
  const menu_rect_t& a = Get<text_box_control_c>(*menu, "a")->GetRectangle();
  EXPECT_FLOAT_EQ(a.x1, 0.5f);
  EXPECT_FLOAT_EQ(a.y2, 0.8f);
  const menu_rect_t& b = Get<drag_item_control_c>(*menu, "b")->GetRectangle();
  EXPECT_FLOAT_EQ(b.x2, 0.3f);
  EXPECT_FLOAT_EQ(b.y2, 0.3f);
}

TEST_F(Menu, MissingParametersAndFilesPropagate)
{
  struct case_t {
    const char* line;
    bool file_error;
  };
  // A parameter left out throws command_error_c, a file that is not there file_error_c. The combo
  // box line lacks its rectangle as well, and the missing file is still what is reported.
  const case_t cases[] = {
      {"CheckBoxControl music box.txt x=0.5\n", false},
      {"TabControl orders tab.txt x=0.1 y=0.8 w=0.2\n", false},
      {"TextBoxControl player\n", false},
      {"AddItem list\n", false},
      {"AddDialogChain chain sub\n", false},
      {"ComboBoxControl mode missing.txt\n", true},
      {"StringTableFile missing.txt\n", true},
      {"DragItemControl item nothing.txt\n", true},
  };
  for (const case_t& c : cases) {
    AddFile("bad.txt", c.line);
    any_menu_c menu("Bad", &renderer, &sound);
    if (c.file_error)
      EXPECT_THROW(menu.Load("bad.txt", 0), file_error_c) << c.line;
    else
      EXPECT_THROW(menu.Load("bad.txt", 0), command_error_c) << c.line;
  }
}

TEST_F(Menu, CommandsNamingMissingControlsAreReportedAndSkipped)
{
  auto menu = Load("StringTableFile strings.txt\n"
                   "ComboBoxControl mode combo.txt x=0.5 y=0.1 w=0.3 h=0.05\n"
                   "DragItemControl item item.txt x=0.6 y=0.6 w=0.05 h=0.05\n"
                   "DragSquareControl square x=0.7 y=0.7 w=0.1 h=0.1\n"
                   "AddItem mode 1.9\n"
                   "AddItem mode 0\n"
                   "AddItem mode 12\n"
                   "AddItem nothing 0\n"
                   "Disable nothing\n"
                   "Disable mode\n"
                   "AddItemToDragSquare ghost square\n"
                   "AddItemToDragSquare item void\n"
                   "AddItemToDragSquare item square\n"
                   "SomethingElse at all\n");
  // Messages come in file order, one for each line with a name that does not exist. The missing
  // item is named in its message, while the one for the missing square has nothing before the
  // dash.
  EXPECT_EQ(messages, std::vector<std::string>({"Additem - nzla nazwa kontrolik!", "Disable - nzla nazwa kontrolik!",
                                                "ghost - item Not found - (AddItemToDragSquare)",
                                                " - Square Not found - (AddItemToDragSquare)"}));
  combo_box_control_c* mode = Get<combo_box_control_c>(*menu, "mode");
  ASSERT_EQ(mode->GetItems().size(), 2u);
  EXPECT_STREQ(mode->GetItems()[0].GetData(), "Options");
  EXPECT_STREQ(mode->GetItems()[1].GetData(), "Start");
  EXPECT_FALSE(mode->IsDisabled());
  EXPECT_TRUE(Get<drag_square_control_c>(*menu, "square")->GetItems().empty());
}

TEST_F(Menu, LoadsIncrementallyAndAnEmptyFileAtOnce)
{
  AddFile("menu.txt", "StringTableFile strings.txt\n"
                      "ButtonControl a button.txt x=0.1 y=0.1 w=0.2 h=0.05\n"
                      "ButtonControl b button.txt x=0.1 y=0.2 w=0.2 h=0.05\n");
  any_menu_c menu("Main", &renderer, &sound);
  float last = 0.0f;
  int calls = 0;
  for (float progress = 0.0f; progress < 1.0f; ++calls) {
    // A second argument of 1 makes Load return between steps; the same file name is passed again
    // until it answers 1, when the controls and the snapshot are complete.
    progress = menu.Load("menu.txt", 1);
    EXPECT_GT(progress, last);
    last = progress;
    // Ends the test when progress stalls, which the EXPECT above would not do: the loop runs until
    // 1.
    ASSERT_LT(calls, 10);
  }
  EXPECT_EQ(last, 1.0f);
  EXPECT_EQ(menu.GetControls().size(), 2u);
  EXPECT_EQ(menu.GetSnapshot().size(), 2u);  // ready before the first frame

  AddFile("empty.txt", "");
  any_menu_c empty("Empty", &renderer, &sound);
  EXPECT_EQ(empty.Load("empty.txt", 1), 1.0f);
}

TEST_F(Menu, ValuesSetByNameAreReadFromTheNextFrame)
{
  auto menu = Load("StringTableFile strings.txt\n"
                   "TextBoxControl player text_box.txt x=0.1 y=0.5 w=0.3 h=0.05\n"
                   "SliderHorizontalControl volume hslider.txt x=0.1 y=0.9 w=0.3 h=0.02\n"
                   "CheckBoxControl music box.txt x=0.5 y=0.6\n"
                   "TabControl orders tab.txt x=0.1 y=0.8 w=0.2 h=0.05\n");
  menu->ControlSetState("volume", 0.75f);
  menu->ControlSetState("player", string_c("Ace"));
  menu->ControlSetState("music", true);
  menu->ControlSetState("orders", true);
  // The new values are set, but these calls read the snapshot taken before, so the volume is still
  // 0 and the name empty. Frame takes a new one.
  EXPECT_EQ(menu->ControlGetFloat("volume"), 0.0f);
  EXPECT_EQ(menu->ControlGetString("player").GetLength(), 0u);
  Frame(*menu);
  EXPECT_EQ(menu->ControlGetFloat("VOLUME"), 0.75f);
  EXPECT_STREQ(menu->ControlGetString("player").GetData(), "Ace");
  EXPECT_TRUE(menu->ControlGetBool("music"));
  EXPECT_TRUE(menu->ControlGetBool("orders"));
  menu_ret_c ret;
  ret.index = 4;
  menu->ControlGetState("nothing", ret);  // no entry: reset, no box
  EXPECT_EQ(ret.index, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Menu, NameBasedOperationsReportUnknownNames)
{
  auto menu = Load("ButtonControl quit button.txt x=0.4 y=0.8 w=0.2 h=0.05\n");
  menu_ret_c ret;
  struct case_t {
    std::function<void()> call;
    const char* message;
  };
  // The float, int, string and bool overloads report under the name of the menu_ret_c one, so one
  // text serves the five cases.
  const char* set_state = "x Not found! - void any_menu_c::ControlSetState(char *ControlName, menu_ret_c *Ret)";
  const case_t cases[] = {
      {[&] { menu->ControlDisable("x", true); },
       "x Not found! - void any_menu_c::ControlDisable(char *ControlName, bool dis)"},
      {[&] { EXPECT_FALSE(menu->ControlIsDisabled("x")); },
       "x Not found! - bool any_menu_c::ControlIsDisabled(char *ControlName)"},
      {[&] { menu->ControlSetState("x", &ret); }, set_state},
      {[&] { menu->ControlSetState("x", 1.0f); }, set_state},
      {[&] { menu->ControlSetState("x", 1); }, set_state},
      {[&] { menu->ControlSetState("x", string_c("t")); }, set_state},
      {[&] { menu->ControlSetState("x", true); }, set_state},
  };
  for (const case_t& c : cases) {
    messages.clear();
    c.call();
    ASSERT_EQ(messages.size(), 1u) << c.message;
    EXPECT_EQ(messages[0], c.message);
  }
  // Disabling shows at once, without a Frame in between, unlike the values read through the
  // ControlGet calls.
  menu->ControlDisable("quit", false);
  EXPECT_FALSE(menu->ControlIsDisabled("quit"));
  menu->ControlDisable("quit", true);
  EXPECT_TRUE(menu->ControlIsDisabled("quit"));
}

TEST_F(Menu, AHiddenMenuKeepsProcessingButNeitherDrawsNorTakesInput)
{
  auto menu = Load("ButtonControl quit button.txt x=0.4 y=0.8 w=0.2 h=0.05\n");
  menu->Activate(false);
  EXPECT_FALSE(menu->IsActive());
  // The point lies inside the button (x 0.4 to 0.6, y 0.8 to 0.85), so only the hidden menu keeps
  // it from being hovered.
  menu->OnMouseMove(0.5f, 0.82f, 0, 0);
  Frame(*menu);
  // Scenes are still advanced in a hidden menu, so they are up to date when it is shown again.
  EXPECT_EQ(Scene("body.lws")->advanced_to, time);
  EXPECT_EQ(menu->GetControl("quit")->GetControlState(), control_enabled);
  renderer.ClearCalls();
  menu->Render();
  EXPECT_TRUE(renderer.GetOperations().empty());
  menu->Activate(true);
  menu->OnMouseMove(0.5f, 0.82f, 0, 0);
  Frame(*menu);
  EXPECT_EQ(menu->GetControl("quit")->GetControlState(), control_mouse_over);
}

TEST_F(Menu, AButtonClickReadsTwoInTheSnapshotOnce)
{
  auto menu = Load("ButtonControl quit button.txt x=0.4 y=0.8 w=0.2 h=0.05\n");
  menu->OnMouseMove(0.5f, 0.82f, 0, 0);
  Frame(*menu);
  menu->OnClick();
  Frame(*menu);
  // 2 marks a click and stands for one frame only; the next Process puts 0 back. Code that polls
  // must look after each frame or it misses the click.
  EXPECT_EQ(menu->ControlGetInt("quit"), 2);
  Frame(*menu);
  EXPECT_EQ(menu->ControlGetInt("quit"), 0);
}

TEST_F(Menu, APressedControlUnderThePointerFollowsItAloneAndTakesTheKeys)
{
  // name and over cover the same rectangle, so a point in it hovers both; other lies elsewhere and
  // shows that the keys go to one control.
  auto menu = Load("TextBoxControl name text_box.txt x=0.1 y=0.1 w=0.3 h=0.1\n"
                   "ButtonControl over button.txt x=0.1 y=0.1 w=0.3 h=0.1\n"
                   "TextBoxControl other text_box.txt x=0.5 y=0.5 w=0.3 h=0.1\n");
  auto* name = Get<text_box_control_c>(*menu, "name");
  auto* other = Get<text_box_control_c>(*menu, "other");
  // Keys without a control in action are dropped.
  menu->OnChar('A');
  EXPECT_EQ(menu->ControlGetInt("name"), 0);

  menu->OnMouseMove(0.2f, 0.15f, 0, 0);
  Frame(*menu);
  ASSERT_EQ(name->GetControlState(), control_mouse_over);
  ASSERT_EQ(menu->GetControl("over")->GetControlState(), control_mouse_over);
  name->OnClick();  // editing, without clicking the button too
  ASSERT_TRUE(name->IsEditing());

  // The hovered button loses its hover; only the text box follows.
  menu->OnMouseMove(0.25f, 0.15f, 0, 0);
  Frame(*menu);
  EXPECT_EQ(menu->GetControl("over")->GetControlState(), control_enabled);

  for (int code : {'A', 'C', 'E'}) {
    menu->OnKeyDown(code);
    menu->OnChar(code);
  }
  // "ACE" and not "AACE": the A sent before any control was in action was not kept for later.
  EXPECT_STREQ(name->GetText().GetData(), "ACE");
  EXPECT_EQ(other->GetText().GetLength(), 0u);

  // Drawn last while pressed.
  scene_log.clear();
  renderer.texts.clear();
  menu->Render();
  ASSERT_FALSE(renderer.texts.empty());
  // The box comes before the button in the file, so a last text of "|" means that the drawing
  // order was changed for it.
  EXPECT_EQ(renderer.texts.back().text, "|");
}

TEST_F(Menu, RenderClearsOnlyTheDepthOverTheWholeDisplay)
{
  auto menu = Load("ButtonControl quit button.txt x=0.4 y=0.8 w=0.2 h=0.05\n");
  renderer.ClearCalls();
  menu->Render();
  const std::vector<std::string> operations = renderer.GetOperations();
  ASSERT_FALSE(operations.empty());
  EXPECT_EQ(operations[0], "SetViewport");
  EXPECT_EQ(operations[1], "Fill");
  EXPECT_EQ(renderer.GetViewportWidth(), 800);
  EXPECT_EQ(renderer.GetViewportHeight(), 1600);
}

TEST_F(Menu, TheToolTipShowsAfterTheDelayAndFadesIn)
{
  auto menu = Load("StringTableFile strings.txt\nToolTip tip.txt\n"
                   "ButtonControl quit button.txt x=0.4 y=0.8 w=0.2 h=0.05 tooltiptext=3\n");
  tool_tip_c* tip = menu->GetToolTip();
  ASSERT_NE(tip, nullptr);
  menu->OnMouseMove(0.5f, 0.82f, 0, 0);
  menu->Process(10.0f);  // hover starts
  // Dissolve runs from 1, hidden, to 0, fully shown. The hover starts at 10, the delay is 0.5 and
  // the fade-in 0.25: 10.4 is too early, 10.625 is half way through the fade, and 11.0 is past its
  // end at 10.75.
  EXPECT_EQ(tip->GetDissolve(), 1.0f);
  menu->Process(10.4f);
  EXPECT_EQ(tip->GetDissolve(), 1.0f);
  menu->Process(10.625f);  // 0.125 past the delay of a 0.25 fade-in
  EXPECT_FLOAT_EQ(tip->GetDissolve(), 0.5f);
  menu->Process(11.0f);
  EXPECT_EQ(tip->GetDissolve(), 0.0f);
  renderer.texts.clear();
  menu->Render();
  ASSERT_FALSE(renderer.texts.empty());
  EXPECT_EQ(renderer.texts.back().text, "Leave the game");
  // Once shown, moving over the control keeps it shown.
  menu->OnMouseMove(0.45f, 0.82f, 0, 0);
  menu->Process(11.1f);
  EXPECT_EQ(tip->GetDissolve(), 0.0f);

  // Off the control and back: input during the wait starts it again.
  menu->OnMouseMove(0.9f, 0.1f, 0, 0);
  menu->Process(19.0f);
  menu->OnMouseMove(0.5f, 0.82f, 0, 0);
  menu->Process(20.0f);
  menu->OnMouseMove(0.51f, 0.82f, 0, 0);  // at 20
  // The move made after the frame at 20 is taken up here, so the wait counts from 20.3 and the
  // delay ends at 20.8.
  menu->Process(20.3f);
  menu->Process(20.6f);
  EXPECT_EQ(tip->GetDissolve(), 1.0f);  // waited 0.3 since 20.3, not 0.6
  menu->Process(20.9f);
  // 0.6 after 20.3 is 0.1 past the delay: 1 - 0.1 / 0.25 = 0.6. The tolerance is wide because
  // floats near 20 are about 2e-6 apart, and dividing by 0.25 enlarges that.
  EXPECT_NEAR(tip->GetDissolve(), 0.6f, 1e-4f);
}

TEST_F(Menu, ToolTipTextsSurviveALaterStringTable)
{
  AddFile("other.txt", "One\nTwo\nThree\nFour\n");
  auto menu = Load("StringTableFile strings.txt\nToolTip tip.txt\n"
                   "ButtonControl quit button.txt x=0.4 y=0.8 w=0.2 h=0.05 tooltiptext=3\n"
                   "StringTableFile other.txt\n"
                   "ButtonControl next button.txt x=0.4 y=0.6 w=0.2 h=0.05 tooltiptext=3 text=0\n");
  EXPECT_STREQ(menu->GetControl("quit")->GetToolTipText(), "Leave the game");
  EXPECT_STREQ(menu->GetControl("next")->GetToolTipText(), "Four");
  EXPECT_STREQ(Get<button_control_c>(*menu, "next")->GetText().GetData(), "One");
}

TEST_F(Menu, GoTimesFadesAndVolumesReachTheControls)
{
  auto menu = Load("BoardControl a board.txt\nButtonControl b button.txt x=0.4 y=0.8 w=0.2 h=0.05\n"
                   "FullScreenMenu\n");
  EXPECT_TRUE(menu->IsFullScreen());
  EXPECT_EQ(menu->GetGoInTime(), 2.0f);
  EXPECT_EQ(menu->GetGoOutTime(), 1.0f);
  menu->SetAlpha(0.25f);
  for (const auto& control : menu->GetControls()) EXPECT_EQ(control->GetFade(), 0.25f);
  menu->GoIn();
  // The state changes within GoIn itself; no Process is needed.
  EXPECT_EQ(menu->GetControl("a")->GetControlState(), control_go_in);
}

TEST_F(Menu, DialogChainsHoldInactiveSubMenusThatShowOneAtATime)
{
  AddFile("sub1.txt", "ButtonControl s1 button.txt x=0.1 y=0.1 w=0.2 h=0.05\n");
  AddFile("sub2.txt", "ButtonControl s2 button.txt x=0.1 y=0.1 w=0.2 h=0.05\n");
  // pages and PAGES name the same chain, so the second line adds to it instead of starting
  // another.
  auto menu = Load("AddDialogChain pages first sub1.txt\nAddDialogChain PAGES second sub2.txt\n");
  dialog_chain_c* chain = menu->GetDialogChain("pages");
  ASSERT_NE(chain, nullptr);
  ASSERT_EQ(chain->menus.size(), 2u);
  EXPECT_FALSE(chain->menus[0]->IsActive());
  EXPECT_FALSE(chain->menus[1]->IsActive());
  chain->Show("SECOND");
  EXPECT_FALSE(chain->menus[0]->IsActive());
  EXPECT_TRUE(chain->menus[1]->IsActive());
  // The parent hands the cursor and the frames on.
  menu->OnMouseMove(0.2f, 0.12f, 0, 0);
  Frame(*menu);
  EXPECT_EQ(chain->menus[1]->GetControl("s2")->GetControlState(), control_mouse_over);
  chain->Show("third");
  EXPECT_EQ(messages, std::vector<std::string>({"Wrong!"}));
  // An unknown name posts the message and still hides the menu that was showing.
  EXPECT_FALSE(chain->menus[1]->IsActive());
}

} // namespace
} // namespace menu_test
