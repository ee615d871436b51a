/*
 * Drives a tab control with scripted pointer moves, clicks and frames, then checks its layout,
 * sounds, scenes, state and messages. The fixture registers control files and scenes by name, Make
 * builds a closed tab from them, and Open and OpenBoard bring it to the two states many of the
 * tests start from. Frame advances one shared clock. Input has to come in order: pointer move, a
 * frame for the hover, the click, then the frames in which the tab reads its buttons.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "control_fixture.h"
#include "foundation/command.h"
#include "menu/check_box_control.h"
#include "menu/tab_control.h"

namespace menu_test {
namespace {

constexpr float eps = 1e-5f;

// GoogleTest builds a new fixture for each test, so the clock, the recorded texts and the messages
// start afresh and no test depends on another.
class Tab : public control_test_c {
protected:
  Tab()
  {
    // These are the scene names that the control files below refer to. A test finds the recording
    // again by the same name, as in Scene("check.lws").
    for (const char* scene : {"border.lws", "check.lws", "body.lws", "frame.lws", "tick.lws"}) AddScene(scene);
    // Captions are picked by position: text=0 gives "Formation" and text=6 gives "Attack".
    // Reordering this table changes the texts the tests expect.
    string_table = {"Formation", "Wedge", "Line", "Column", "Echelon", "Box", "Attack"};
    // Buttons whose click reads at the first frame after it.
    AddFile("button.txt", "BodyFile body.lws\nAction start=0 end=0 loop=0\n");
    // Files nest here: tab.txt names element.txt for its options, and element.txt names this one
    // for its tick box.
    AddFile("box.txt", "BorderFile frame.lws\nCheckFile tick.lws\nSize x=0.02 y=0.02\n");
    AddFile("element.txt", "BodyFile body.lws\nAction start=0 end=0 loop=0\nCheckBoxControl tick box.txt x=0 y=0\n");
    // The start values differ from state to state, so Scene(...)->start tells which animation was
    // chosen last: 3 is Check_ON, 4 Check_OFF, 7 Check_Disabled and 9 Border_Disabled.
    // OptionsControl Formation has to come before its AddOptionsElement lines, because an element
    // whose option is unknown is reported with a message.
    AddFile("tab.txt",
            "BorderFile border.lws\nCheckFile check.lws\n"
            "Border_Disabled start=9 end=10 loop=0\nBorder_Enabled start=0 end=1 loop=0\n"
            "Border_MouseOver start=1 end=2 loop=0 sound=over.wav\n"
            "Check_Disabled start=7 end=8 loop=0\n"
            "Check_ON start=3 end=4 loop=0 sound=on.wav\nCheck_OFF start=4 end=5 loop=0 sound=off.wav\n"
            "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\nCharsetColor <1 1 1>\n"
            "ButtonControl Attack button.txt x=0 y=0 w=0.2 h=0.05 text=6\n"
            "ButtonControl Defend button.txt x=0 y=0 w=0.2 h=0.05\n"
            "ButtonControl Kamikaze button.txt x=0 y=0 w=0.2 h=0.05\n"
            "OptionsControl Formation button.txt x=0 y=0 w=0.2 h=0.05 text=0\n"
            "OptionsBoard Board button.txt x=0 y=0 w=0.22 h=0.3\n"
            "HideButtonControl Hide button.txt x=0 y=0 w=0.02 h=0.02\n"
            "AddOptionsElement Formation Wedge element.txt text=1\n"
            "AddOptionsElement Formation Line element.txt text=2\n"
            "AddOptionsElement Formation Column element.txt text=3\n"
            "AddOptionsElement Formation Echelon element.txt text=4\n"
            "AddOptionsElement Formation Box element.txt text=5\n");
  }

  // The base rectangle is given as left, top, width and height, so the closed header covers 0.1 to
  // 0.3 across and 0.8 to 0.85 down. The tab is given the addresses of the fixture's renderer,
  // sound and string table, and being a local of the test it is destroyed before them.
  std::unique_ptr<tab_control_c> Make(const char* _file = "tab.txt")
  {
    auto tab = std::make_unique<tab_control_c>("orders", _file, &renderer, &sound, &string_table);
    tab->SetBaseRectangle(0.1f, 0.8f, 0.2f, 0.05f);
    tab->SetCaption("Orders");
    return tab;
  }

  // Moves the shared clock one whole unit and passes the same time to both calls. A unit is as
  // long as the longest animation range in the files above, such as 3 to 4.
  void Frame(tab_control_c& _tab)
  {
    time += 1.0f;
    _tab.SetLastProcessTime(time);
    _tab.Process(time);
  }

  // Pointer onto the point, a frame to hover, a click, two frames for the
  // click to be read.
  void ClickAt(tab_control_c& _tab, float _x, float _y)
  {
    _tab.OnMouseMove(_x, _y, 0, 0);
    Frame(_tab);
    _tab.OnClick();
    Frame(_tab);
    Frame(_tab);
  }

  // A zero rectangle gives the point (0, 0), so the control has to be laid out before its centre
  // is worth clicking.
  static void Centre(const menu_rect_t& _r, float& _x, float& _y)
  {
    _x = (_r.x1 + _r.x2) * 0.5f;
    _y = (_r.y1 + _r.y2) * 0.5f;
  }

  // Expects a closed tab: the same click on an open one would close it.
  void Open(tab_control_c& _tab)
  {
    Frame(_tab);
    // Middle of the closed header: 0.1 + 0.2 / 2 and 0.8 + 0.05 / 2. Once the tab is open the
    // header has moved up, and this point no longer serves to close it.
    _tab.OnMouseMove(0.2f, 0.825f, 0, 0);
    Frame(_tab);
    _tab.OnClick();
    Frame(_tab);
  }

  // Opens the tab and then the option's board.
  void OpenBoard(tab_control_c& _tab)
  {
    Open(_tab);
    float x, y;
    Centre(_tab.FindOption("Formation")->GetRectangle(), x, y);
    ClickAt(_tab, x, y);
    Frame(_tab);
  }

  // Takes two corners, unlike SetBaseRectangle, which takes a corner and a size. The tolerance
  // absorbs float rounding in the summed offsets.
  static void ExpectRect(const menu_rect_t& _r, float _x1, float _y1, float _x2, float _y2)
  {
    EXPECT_NEAR(_r.x1, _x1, eps);
    EXPECT_NEAR(_r.y1, _y1, eps);
    EXPECT_NEAR(_r.x2, _x2, eps);
    EXPECT_NEAR(_r.y2, _y2, eps);
  }

  // Never reset within a test, so successive frames see increasing times.
  float time = 0.0f;
};

TEST_F(Tab, ClosedOnlyTheHeaderIsDrawnAndHitTested)
{
  auto tab = Make();
  Frame(*tab);
  EXPECT_TRUE(tab->FindOrder("attack")->GetRectangle().IsZero());
  EXPECT_TRUE(tab->FindOption("formation")->GetRectangle().IsZero());
  // IsInside is passed (0, 0) both times and still answers differently, so the result follows the
  // last OnMouseMove and not the arguments.
  tab->OnMouseMove(0.2f, 0.7f, 0, 0);
  EXPECT_FALSE(tab->IsInside(0, 0));
  // The bottom right corner, 0.1 + 0.2 and 0.8 + 0.05, so the edges count as inside.
  tab->OnMouseMove(0.3f, 0.85f, 0, 0);
  EXPECT_TRUE(tab->IsInside(0, 0));
  // Drops what was recorded earlier, so the exact comparison below covers this one Render. A
  // button drawn in spite of its zero rectangle would add a body.lws entry.
  scene_log.clear();
  renderer.texts.clear();
  tab->Render();
  EXPECT_EQ(scene_log, std::vector<std::string>({"border.lws render", "check.lws render"}));
  ASSERT_EQ(renderer.texts.size(), 1u);
  EXPECT_EQ(renderer.texts[0].text, "Orders");
  EXPECT_EQ(renderer.texts[0].x, 88);  // (0.1 + 0.01) × 800
}

TEST_F(Tab, OpenedTheHeaderMovesUpAndTheOrdersAndOptionsStackUnderIt)
{
  auto tab = Make();
  Open(*tab);
  ASSERT_TRUE(tab->IsOpen());
  EXPECT_EQ(sound.log.back(), "play on.wav");
  EXPECT_EQ(Scene("check.lws")->start, 3.0f);
  // Three orders and one option of 0.05: up by 0.2 + 0.007.
  EXPECT_NEAR(tab->GetWholeRectangle().y, 0.593f, eps);
  // Header height plus the rise: 0.05 + 0.207. The bottom edge stays at 0.85, where it is when
  // closed.
  EXPECT_NEAR(tab->GetWholeRectangle().h, 0.257f, eps);
  EXPECT_NEAR(tab->GetHeader().y, 0.586f, eps);
  // The orders start one header height below the top, 0.593 + 0.05, and follow each other without
  // gaps. The option comes after a gap of 0.007, from 0.793 to 0.8, and ends on the old bottom
  // edge.
  ExpectRect(tab->FindOrder("Attack")->GetRectangle(), 0.1f, 0.643f, 0.3f, 0.693f);
  ExpectRect(tab->FindOrder("Defend")->GetRectangle(), 0.1f, 0.693f, 0.3f, 0.743f);
  ExpectRect(tab->FindOrder("Kamikaze")->GetRectangle(), 0.1f, 0.743f, 0.3f, 0.793f);
  ExpectRect(tab->FindOption("Formation")->GetRectangle(), 0.1f, 0.8f, 0.3f, 0.85f);
  EXPECT_STREQ(tab->FindOrder("Attack")->GetText().GetData(), "Attack");

  // A disabled order leaves the stack (and keeps its old place).
  tab->FindOrder("Defend")->Disable(false);
  // The stack is rebuilt during the frame. With one row less everything above the gap drops by
  // 0.05, so Attack moves from 0.643 to 0.693 while Kamikaze stays.
  Frame(*tab);
  ExpectRect(tab->FindOrder("Attack")->GetRectangle(), 0.1f, 0.693f, 0.3f, 0.743f);
  ExpectRect(tab->FindOrder("Kamikaze")->GetRectangle(), 0.1f, 0.743f, 0.3f, 0.793f);
  ExpectRect(tab->FindOrder("Defend")->GetRectangle(), 0.1f, 0.693f, 0.3f, 0.743f);
  EXPECT_NEAR(tab->GetWholeRectangle().y, 0.643f, eps);

  // A second click on the header closes it.
  tab->OnMouseMove(0.2f, 0.65f, 0, 0);  // the header's place while open
  Frame(*tab);
  tab->OnClick();
  // No frame is needed here: the header toggles within OnClick, whereas orders and options are
  // read in later frames.
  EXPECT_FALSE(tab->IsOpen());
  EXPECT_EQ(sound.log.back(), "play off.wav");
}

TEST_F(Tab, AnOptionWithFiveElementsOpensABoardOfThreeRows)
{
  auto tab = Make();
  OpenBoard(*tab);
  ASSERT_EQ(tab->GetOpenOption(), tab->FindOption("Formation"));
  // Board 0.22 wide, rows of 0.11, above the header and the stack.
  ExpectRect(tab->GetBoard()->GetRectangle(), 0.1f, 0.246f, 0.32f, 0.586f);
  // Element size follows from the board width: about 0.0752 wide and 0.1 high for a board of 0.22.
  const float w = 0.22f * 0.34176349965823644f;
  const float h = 0.22f * 0.45454545454545453f;
  const char* names[] = {"Wedge", "Line", "Column", "Echelon", "Box"};
  // Elements fill two columns row by row. Columns and rows are both 0.11 apart and begin 0.01
  // inside the board's corner at (0.1, 0.246). Five elements need three rows, which gives the
  // board height 3 × 0.11 + 0.01 = 0.34.
  const float xs[] = {0.11f, 0.22f, 0.11f, 0.22f, 0.11f};
  const float ys[] = {0.256f, 0.256f, 0.366f, 0.366f, 0.476f};
  option_button_control_c* option = tab->FindOption("Formation");
  int k = 0;
  for (const auto& element : option->elements) {
    EXPECT_STREQ(element->GetName().GetData(), names[k]);
    ExpectRect(element->GetRectangle(), xs[k], ys[k], xs[k] + w, ys[k] + h);
    ++k;
  }
  // The hide button ends at the board's right edge, 0.32, and sits 0.008 below its top.
  ExpectRect(tab->GetHideButton()->GetRectangle(), 0.29f, 0.254f, 0.32f, 0.274f);
  // The opened tab's top, 0.593, raised by the board height of 0.34.
  EXPECT_NEAR(tab->GetWholeRectangle().y, 0.253f, eps);
}

TEST_F(Tab, ChoosingAnElementTicksItAloneNamesItAndClosesTheBoard)
{
  auto tab = Make();
  OpenBoard(*tab);
  option_button_control_c* option = tab->FindOption("Formation");
  button_control_c* column = nullptr;
  for (const auto& element : option->elements)
    if (element->GetName() == "Column") column = element.get();
  ASSERT_NE(column, nullptr);
  float x, y;
  Centre(column->GetRectangle(), x, y);
  ClickAt(*tab, x, y);
  EXPECT_EQ(tab->GetOpenOption(), nullptr);
  // Reading the change clears it, so the second call returns false. The lower case name also shows
  // that lookup ignores case.
  EXPECT_TRUE(tab->IsOptionChanged("formation"));
  EXPECT_FALSE(tab->IsOptionChanged("formation"));
  for (const auto& element : option->elements)
    EXPECT_EQ(element->GetCheckBox()->IsOn(), element.get() == column) << element->GetName().GetData();
  EXPECT_STREQ(tab->GetChosenElement("Formation"), "Column");
  // The caption and the folded rectangles are checked after one more frame.
  Frame(*tab);
  EXPECT_STREQ(option->GetText().GetData(), "Formation > Column");
  // Folded away, the board and its elements can no longer be reached.
  EXPECT_TRUE(column->GetRectangle().IsZero());
}

TEST_F(Tab, TheHideButtonClosesTheBoardWithoutChanging)
{
  auto tab = Make();
  // A choice made by code is not reported as a change: IsOptionChanged is still false below, while
  // the chosen element stays "Line".
  tab->ChooseOptionElement("Formation", "Line");
  OpenBoard(*tab);
  float x, y;
  Centre(tab->GetHideButton()->GetRectangle(), x, y);
  ClickAt(*tab, x, y);
  EXPECT_EQ(tab->GetOpenOption(), nullptr);
  EXPECT_FALSE(tab->IsOptionChanged("Formation"));
  EXPECT_STREQ(tab->GetChosenElement("Formation"), "Line");
  // A null element name clears the choice.
  tab->ChooseOptionElement("Formation", nullptr);
  EXPECT_EQ(tab->GetChosenElement("Formation"), nullptr);
  EXPECT_EQ(tab->FindOption("Formation")->chosen, nullptr);
}

TEST_F(Tab, FoldingWithTheBoardOpenLeavesNothingToClickUnseen)
{
  auto tab = Make();
  OpenBoard(*tab);
  menu_ret_c closed;
  // The flag in the state record is the open flag, so this folds the tab without a click on the
  // header while the board is still open.
  tab->SetState(&closed);
  Frame(*tab);
  EXPECT_TRUE(tab->GetBoard()->GetRectangle().IsZero());
  EXPECT_TRUE(tab->GetHideButton()->GetRectangle().IsZero());
  const option_button_control_c* option = tab->FindOption("Formation");
  const menu_rect_t first = option->elements.front()->GetRectangle();
  EXPECT_TRUE(first.IsZero());
  // A click where the first element was chooses nothing.
  ClickAt(*tab, 0.12f, 0.26f);
  EXPECT_FALSE(tab->IsOptionChanged("Formation"));
  EXPECT_EQ(tab->GetChosenElement("Formation"), nullptr);
}

TEST_F(Tab, KamikazeNeverHoversAndAnOrderClickIsReadOnce)
{
  auto tab = Make();
  Open(*tab);
  float x, y;
  Centre(tab->FindOrder("Kamikaze")->GetRectangle(), x, y);
  tab->OnMouseMove(x, y, 0, 0);
  Frame(*tab);
  // The pointer is on its centre and a frame has passed, which is enough to make other buttons
  // hover.
  EXPECT_EQ(tab->FindOrder("Kamikaze")->GetControlState(), control_enabled);

  Centre(tab->FindOrder("Attack")->GetRectangle(), x, y);
  ClickAt(*tab, x, y);
  // The first read consumes the click. Case is ignored here as well.
  EXPECT_TRUE(tab->IsOrderClicked("ATTACK"));
  EXPECT_FALSE(tab->IsOrderClicked("ATTACK"));
}

TEST_F(Tab, OwnOperationsReportUnknownNamesAndChangeNothing)
{
  auto tab = Make();
  struct case_t {
    std::function<void()> call;
    const char* message;
  };
  // Message texts are compared exactly, including their differing capitals and the leading blank
  // in the last one.
  const case_t cases[] = {
      {[&] { tab->EnableOrder("Retreat"); }, "Order Not Found!"},
      {[&] { tab->EnableOption("Speed"); }, "option Not Found!"},
      {[&] { tab->EnableOptionElement("Speed", "Wedge"); }, "option Not Found!"},
      {[&] { tab->EnableOptionElement("Formation", "Circle"); }, "Elem Not Found!"},
      {[&] { EXPECT_FALSE(tab->IsOrderClicked("Retreat")); }, "order not found!"},
      {[&] { tab->ChooseOptionElement("Speed", "Wedge"); }, "option Not Found!"},
      {[&] { EXPECT_EQ(tab->GetChosenElement("Speed"), nullptr); }, " option not found!"},
  };
  for (const case_t& c : cases) {
    // Cleared for each case, so the size check proves that one call gives one message.
    messages.clear();
    c.call();
    ASSERT_EQ(messages.size(), 1u) << c.message;
    EXPECT_EQ(messages[0], c.message);
  }
  messages.clear();
  // The exception among these calls: an unknown option gives false and no message.
  EXPECT_FALSE(tab->IsOptionChanged("Speed"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(Tab, DisableAllThenEnableOne)
{
  auto tab = Make();
  tab->DisableAll();
  // IsDisabled returns the enabled flag: false after DisableAll, true once something is enabled.
  // Disable takes the same flag, so Disable(false) turns a control off.
  EXPECT_FALSE(tab->IsDisabled());
  EXPECT_FALSE(tab->FindOrder("Attack")->IsDisabled());
  EXPECT_FALSE(tab->FindOption("Formation")->elements.front()->IsDisabled());
  EXPECT_EQ(Scene("border.lws")->start, 9.0f);
  EXPECT_EQ(Scene("check.lws")->start, 7.0f);
  // Enabling an element also enables the option that holds it, but leaves the tab itself off.
  tab->EnableOptionElement("Formation", "Wedge");
  EXPECT_TRUE(tab->FindOption("Formation")->IsDisabled());
  EXPECT_TRUE(tab->FindOption("Formation")->elements.front()->IsDisabled());
  EXPECT_FALSE(tab->IsDisabled());  // only the order and option operations enable the tab
  tab->EnableOrder("Attack");
  EXPECT_TRUE(tab->IsDisabled());
  EXPECT_EQ(Scene("check.lws")->start, 4.0f);  // closed: Check_OFF

  // The caption of a disabled tab is drawn at half the fade.
  tab->Disable(false);
  tab->SetAlpha(0.6f);
  renderer.texts.clear();
  tab->Render();
  ASSERT_EQ(renderer.texts.size(), 1u);
  EXPECT_FLOAT_EQ(renderer.texts[0].dissolve, 0.3f);
}

TEST_F(Tab, StateIsTheOpenFlag)
{
  auto tab = Make();
  menu_ret_c ret;
  ret.flag = true;
  tab->SetState(&ret);
  EXPECT_TRUE(tab->IsOpen());
  EXPECT_EQ(Scene("check.lws")->start, 3.0f);
  ret.Reset();
  // A planted value: GetState has to overwrite the whole record, so the index comes back as 0 and
  // not 5.
  ret.index = 5;
  tab->GetState(ret);
  EXPECT_TRUE(ret.flag);
  EXPECT_EQ(ret.index, 0);
}

TEST_F(Tab, BadControlFiles)
{
  AddFile("bad.txt", "AddOptionsElement Nothing Wedge element.txt\n");
  auto tab = Make("bad.txt");
  // An unknown option is reported and construction goes on. Missing parameters, as in the two
  // files below (no loop, then nothing after the name), throw instead.
  EXPECT_EQ(messages, std::vector<std::string>({"Options not found!"}));
  AddFile("bad2.txt", "Check_ON start=1 end=2 sound=on.wav\n");
  EXPECT_THROW(Make("bad2.txt"), command_error_c);
  AddFile("bad3.txt", "ButtonControl Attack\n");
  EXPECT_THROW(Make("bad3.txt"), command_error_c);
}

} // namespace
} // namespace menu_test
