/*
 * Checks that one line of a menu file becomes the right kind of control with its keys applied.
 * Create parses the line as a command and passes it to CreateMenuControl together with the string
 * table, and the tests cast the result to see which class was built. Lines that declare no control
 * give null, while incomplete lines and missing files throw. Keys such as text and tooltiptext are
 * indexes into the string table, not the words themselves.
 */
#include <gtest/gtest.h>

#include <functional>

#include "control_fixture.h"
#include "foundation/command.h"
#include "foundation/file_error.h"
#include "menu/board_control.h"
#include "menu/button_control.h"
#include "menu/check_box_control.h"
#include "menu/gfx_button_control.h"
#include "menu/list_box_control.h"
#include "menu/menu_control_factory.h"
#include "menu/progress_bar_control.h"
#include "menu/slider_control.h"
#include "menu/text_window_control.h"

namespace menu_test {
namespace {

class MenuControlFactory : public control_test_c {
protected:
  MenuControlFactory()
  {
    // The order matters: the tests refer to these entries by index, 0 to 3.
    string_table = {string_c("Start"), string_c("Options"), string_c("Quit"), string_c("Leave the game")};
    // An empty control file is enough for most kinds, which keeps these tests about the line and
    // not about the file.
    AddFile("empty.txt", "");
    AddFile("font.txt", "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n");
    AddFile("story.txt", "Once upon a time\n");
  }

  std::unique_ptr<any_menu_control_c> Create(const char* _line)
  {
    return CreateMenuControl(command_c(_line), &renderer, &sound, &string_table);
  }
};

TEST_F(MenuControlFactory, BuildsEachKindWithItsKeys)
{
  auto button = Create("ButtonControl quit empty.txt x=0.1 y=0.2 w=0.3 h=0.1 text=2 tooltiptext=3");
  auto* as_button = dynamic_cast<button_control_c*>(button.get());
  ASSERT_NE(as_button, nullptr);
  EXPECT_EQ(as_button->GetName(), "quit");
  EXPECT_EQ(as_button->GetText(), "Quit");
  EXPECT_STREQ(as_button->GetToolTipText(), "Leave the game");
  // Width and height become the far corner: x2 = 0.1 + 0.3 = 0.4 and y2 = 0.2 + 0.1 = 0.3.
  EXPECT_NEAR(as_button->GetRectangle().x2, 0.4f, 1e-6f);
  EXPECT_NEAR(as_button->GetRectangle().y2, 0.3f, 1e-6f);

  // When a line has both forms, the corners win over x, y, w and h, which would have given x2 =
  // 0.9 + 0.1 = 1.
  auto both = Create("ButtonControl b empty.txt x=0.9 y=0.9 w=0.1 h=0.1 x1=0.1 y1=0.2 x2=0.5 y2=0.6");
  EXPECT_EQ(static_cast<button_control_c*>(both.get())->GetRectangle().x2, 0.5f);

  // A check box takes only a position, with no width or height on its line.
  auto box = Create("CheckBoxControl invert empty.txt x=0.3 y=0.4 text=1 tooltiptext=0");
  auto* as_box = dynamic_cast<check_box_control_c*>(box.get());
  ASSERT_NE(as_box, nullptr);
  EXPECT_EQ(as_box->GetX(), 0.3f);
  EXPECT_EQ(as_box->GetText(), "Options");
  EXPECT_STREQ(as_box->GetToolTipText(), "Start");

  auto window = Create("TextWindowControl story font.txt x1=0.1 y1=0.1 x2=0.9 y2=0.5 TextFile=story.txt");
  auto* as_window = dynamic_cast<text_window_control_c*>(window.get());
  ASSERT_NE(as_window, nullptr);
  ASSERT_EQ(as_window->GetRows().size(), 1u);
  // The line's end is kept as a trailing space in the row.
  EXPECT_EQ(as_window->GetRows()[0], "Once upon a time ");

  // Each kind has its own check because the factory returns only the base class; a failure prints
  // the line that was being built.
  struct case_t {
    const char* line;
    std::function<bool(any_menu_control_c*)> is_kind;
  };
  const case_t kinds[] = {
      {"GfxButtonControl g empty.txt tooltiptext=1",
       [](any_menu_control_c* _c) { return dynamic_cast<gfx_button_control_c*>(_c) != nullptr; }},
      {"SliderControl s empty.txt x=0.9 y=0.1 w=0.05 h=0.5",
       [](any_menu_control_c* _c) {
         auto* slider = dynamic_cast<slider_control_c*>(_c);
         // The plain slider must not turn out to be the horizontal kind, so both casts are needed
         // to tell them apart.
         return slider != nullptr && dynamic_cast<slider_horizontal_control_c*>(_c) == nullptr &&
                slider->GetRectangle().x1 == 0.9f;
       }},
      {"SliderHorizontalControl s empty.txt",
       [](any_menu_control_c* _c) { return dynamic_cast<slider_horizontal_control_c*>(_c) != nullptr; }},
      {"ListBoxControl l empty.txt x=0.1 y=0.1 w=0.5 h=0.5",
       [](any_menu_control_c* _c) {
         auto* list = dynamic_cast<list_box_control_c*>(_c);
         return list != nullptr && list->GetRectangle().x2 == 0.6f;
       }},
      {"BoardControl b empty.txt tooltiptext=1",
       [](any_menu_control_c* _c) {
         // A board ignores tooltiptext, even though index 1 is in the table.
         return dynamic_cast<board_control_c*>(_c) != nullptr && _c->GetToolTipText() == nullptr;
       }},
      {"progressbarcontrol p empty.txt x=0 y=0 w=1 h=0.1",
       [](any_menu_control_c* _c) {
         auto* bar = dynamic_cast<progress_bar_control_c*>(_c);
         return bar != nullptr && bar->GetRectangle().y2 == 0.1f;
       }},
  };
  for (const case_t& c : kinds) {
    auto control = Create(c.line);
    EXPECT_TRUE(c.is_kind(control.get())) << c.line;
  }
  // These are valid menu commands but not controls, so null here means "not mine" and is not an
  // error.
  EXPECT_EQ(Create("StringTableFile strings.txt"), nullptr);
  EXPECT_EQ(Create("FullScreenMenu"), nullptr);
}

TEST_F(MenuControlFactory, IndexesOutsideTheStringTableAreIgnored)
{
  // The table has entries 0 to 3, so 9 is past its end and -1 is before its start. The button is
  // still built, with an empty text and a null tool tip.
  auto button = Create("ButtonControl b empty.txt text=9 tooltiptext=-1");
  EXPECT_EQ(static_cast<button_control_c*>(button.get())->GetText().GetLength(), 0u);
  EXPECT_EQ(button->GetToolTipText(), nullptr);
}

TEST_F(MenuControlFactory, MissingParametersRaise)
{
  // Name and control file are required, and for a check box both x and y as well. The other tests
  // build buttons and horizontal sliders without any position.
  const char* lines[] = {
      "ButtonControl",
      "ButtonControl onlyname",
      "CheckBoxControl c empty.txt x=0.1",
      "CheckBoxControl c empty.txt y=0.1",
  };
  for (const char* line : lines) EXPECT_THROW(Create(line), command_error_c) << line;
  // The lines themselves are complete here, so the error is about the file: first the control
  // file, then the text file of a text window.
  EXPECT_THROW(Create("ButtonControl b missing.txt"), file_error_c);
  EXPECT_THROW(Create("TextWindowControl t empty.txt TextFile=missing.txt"), file_error_c);
}

} // namespace
} // namespace menu_test
