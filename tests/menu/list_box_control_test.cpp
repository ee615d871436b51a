/*
 * Checks the list box from its control file to what it draws, selects and reports. The tests set a
 * rectangle, add items, run a frame and compare the recorded texts and scenes with the expected
 * rows. A frame has to come between a pointer move and a click, since Process is what turns the
 * stored pointer into hover. The slider's value picks the first visible row, and the number of
 * rows that do not fit decides both whether the slider is on and how fast it scrolls.
 */
#include <gtest/gtest.h>

#include "control_fixture.h"
#include "foundation/command.h"
#include "foundation/file_error.h"
#include "menu/list_box_control.h"

namespace menu_test {
namespace {

class ListBox : public control_test_c {
protected:
  ListBox()
  {
    // The list's own scenes and the slider's have different names, so a test can count the renders
    // of each part separately.
    for (const char* scene : {"border.lws", "mark.lws", "up.lws", "down.lws", "bar.lws"}) AddScene(scene);
    AddFile("slider.txt", "ArrowUpFile up.lws\nArrowDownFile down.lws\nBarFile bar.lws\nSpeed 3\n");
    AddFile("list.txt",
            "BorderFile border.lws\n"
            "MarkFile mark.lws\n"
            "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n"
            "DefaultCharsetColor <1 1 1>\n"
            "SelectedCharsetColor <1 1 0>\n"
            "SliderFile slider.txt\n"
            "LeftMargin 0.01\n"
            "Disabled start=5 end=6 loop=0\n"
            "Enabled start=0 end=1 loop=0 sound=select.wav\n");
  }

  // Rows 0.01 high: 4.5 fit, so 4 are visible. Border 0.1..0.49.
  std::unique_ptr<list_box_control_c> Make(int _items, const char* _file = "list.txt")
  {
    auto list = std::make_unique<list_box_control_c>("missions", _file, &renderer, &sound, nullptr);
    list->SetRectangle({0.1f, 0.1f, 0.5f, 0.145f});
    // Items are named after their index, so a drawn text shows at once which row it came from.
    for (int i = 0; i < _items; ++i) list->AddItem(std::string("i").append(std::to_string(i)).c_str());
    return list;
  }

  // A frame, then the list drawn.
  void Show(list_box_control_c& _list, float _time)
  {
    // The time is set before Process, as animations take their origin from the last process time.
    // The texts are cleared so that only those of this frame are compared.
    _list.SetLastProcessTime(_time);
    _list.Process(_time);
    renderer.texts.clear();
    _list.Render();
  }

  std::vector<std::string> Drawn()
  {
    std::vector<std::string> texts;
    for (const auto& text : renderer.texts) texts.push_back(text.text);
    return texts;
  }

  // Move, frame, click: without the frame in between the list is not hovered and the click does
  // nothing.
  void ClickAt(list_box_control_c& _list, float _x, float _y, float _time)
  {
    _list.OnMouseMove(_x, _y, 0, 0);
    Show(_list, _time);
    _list.OnClick();
  }

  // Reading has a side effect: GetState reports a change of selection once and then clears it, so
  // a second Read gives a false flag. The value starts at 3 to prove that GetState writes 0 over
  // it.
  menu_ret_c Read(list_box_control_c& _list)
  {
    menu_ret_c ret;
    ret.value = 3.0f;
    _list.GetState(ret);
    EXPECT_EQ(ret.value, 0.0f);
    return ret;
  }
};

TEST_F(ListBox, AnEmptyListDrawsBorderAndSliderOnly)
{
  auto list = Make(0);
  Show(*list, 1.0f);
  EXPECT_TRUE(renderer.texts.empty());
  EXPECT_EQ(Scene("border.lws")->renders, 1);
  EXPECT_EQ(Scene("bar.lws")->renders, 1);
  // The mark belongs to a selected row, and nothing is selected here.
  EXPECT_EQ(Scene("mark.lws")->renders, 0);
  EXPECT_FALSE(list->GetSlider()->IsDisabled());  // disabled: everything fits
  menu_ret_c ret = Read(*list);
  EXPECT_EQ(ret.index, -1);
  EXPECT_EQ(ret.text.GetLength(), 0u);
  EXPECT_FALSE(ret.flag);
}

TEST_F(ListBox, TheSliderPicksTheFirstRow)
{
  auto list = Make(10);
  // A slider at 1 means the end of the list. Of ten rows 4 are visible, so 6 are hidden and the
  // first row is 1 * 6 = 6.
  EXPECT_EQ(list->GetSlider()->GetValue(), 1.0f);
  Show(*list, 1.0f);
  EXPECT_EQ(list->GetVisibleRows(), 4);
  EXPECT_TRUE(list->GetSlider()->IsDisabled());  // enabled: rows do not fit
  EXPECT_EQ(Drawn(), std::vector<std::string>({"i6", "i7", "i8", "i9"}));
  menu_ret_c half;
  half.value = 0.5f;
  list->GetSlider()->SetState(&half);
  Show(*list, 2.0f);
  // Half of the 6 hidden rows: 0.5 * 6 = 3.
  EXPECT_EQ(list->GetFirstRow(), 3);
  EXPECT_EQ(Drawn(), std::vector<std::string>({"i3", "i4", "i5", "i6"}));
  EXPECT_EQ(renderer.texts[0].x, 88);   // x1 + left margin
  EXPECT_EQ(renderer.texts[1].y, 176);  // one row down: 0.11
  // A held arrow scrolls by the base speed in rows per second.
  EXPECT_FLOAT_EQ(list->GetSlider()->GetSpeed(), 3.0f / 6.0f);
  // Outside 0..1 the slider's value is held to the rows there are.
  half.value = 7.0f;
  list->GetSlider()->SetState(&half);
  Show(*list, 3.0f);
  EXPECT_EQ(Drawn(), std::vector<std::string>({"i6", "i7", "i8", "i9"}));

  // With three items no row is hidden, so even a slider value of 7 leaves the first row at 0.
  auto fits = Make(3);
  fits->GetSlider()->SetState(&half);
  Show(*fits, 1.0f);
  EXPECT_EQ(Drawn(), std::vector<std::string>({"i0", "i1", "i2"}));
}

TEST_F(ListBox, AClickSelectsTheRowUnderThePointer)
{
  auto list = Make(3);
  // Rows start at 0.1 and are 0.01 high: (0.115 - 0.1) / 0.01 = 1.5, which is row 1.
  ClickAt(*list, 0.3f, 0.115f, 1.0f);
  EXPECT_EQ(list->GetSelected(), 1);
  EXPECT_EQ(sound.log.back(), "play select.wav");
  menu_ret_c ret = Read(*list);
  EXPECT_EQ(ret.index, 1);
  EXPECT_EQ(ret.text, "i1");
  EXPECT_TRUE(ret.flag);
  EXPECT_FALSE(Read(*list).flag);  // reported once

  Show(*list, 2.0f);
  recording_scene_c* mark = Scene("mark.lws");
  // The mark covers the selected row: it starts after the left margin (0.1 + 0.01), one row down
  // (0.1 + 0.01), and is as wide as the 0.39 border less that margin.
  EXPECT_NEAR(mark->viewport[0], 0.11f, 1e-6f);
  EXPECT_NEAR(mark->viewport[1], 0.11f, 1e-6f);
  EXPECT_NEAR(mark->viewport[2], 0.39f - 0.01f, 1e-6f);
  EXPECT_NEAR(mark->viewport[3], 0.01f, 1e-6f);
  EXPECT_EQ(mark->renders, 1);
  ASSERT_EQ(renderer.texts.size(), 3u);
  EXPECT_EQ(renderer.texts[1].color.z, 0.0f);  // selected colour
  EXPECT_EQ(renderer.texts[0].color.z, 1.0f);

  // The same row again: no change, no sound.
  sound.log.clear();
  ClickAt(*list, 0.3f, 0.115f, 3.0f);
  EXPECT_FALSE(Read(*list).flag);
  EXPECT_TRUE(sound.log.empty());

  // Below the last item: nothing selected, a change.
  ClickAt(*list, 0.3f, 0.135f, 4.0f);
  ret = Read(*list);
  EXPECT_EQ(ret.index, -1);
  EXPECT_TRUE(ret.flag);
  EXPECT_EQ(ret.text.GetLength(), 0u);
}

TEST_F(ListBox, ClicksOutsideTheRowsOrWithoutHoverSelectNothing)
{
  auto list = Make(3);
  list->OnMouseMove(0.3f, 0.115f, 0, 0);
  list->OnClick();  // no frame yet: not hovered
  EXPECT_EQ(list->GetSelected(), -1);
  // In turn: right of the border, which ends at 0.49, then exactly on the left, top and bottom
  // edges. The edges themselves do not count as inside; otherwise the second point would select
  // row 1 and the third row 0.
  const float points[][2] = {{0.495f, 0.115f}, {0.1f, 0.115f}, {0.3f, 0.1f}, {0.3f, 0.145f}};
  for (const auto& point : points) {
    ClickAt(*list, point[0], point[1], 1.0f);
    EXPECT_EQ(list->GetSelected(), -1) << point[0] << " " << point[1];
  }
}

// An item's text is split at "|" into columns, and a column's space is its offset from the left
// edge of the list. The space set for column 5 has no effect on a list of two columns.
TEST_F(ListBox, ColumnsAreClippedBetweenTheirSpaces)
{
  AddFile("columns.txt",
          "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n"
          "SliderFile slider.txt\n"
          "RightMargin 0.02\n"
          "ColumnsNo 2\n"
          "SetColumnSpace 1 0.1\n"
          "SetColumnSpace 5 0.3\n");
  auto list = std::make_unique<list_box_control_c>("scores", "columns.txt", &renderer, &sound, nullptr);
  list->SetRectangle({0.1f, 0.1f, 0.3f, 0.145f});
  list->AddItem("abcdefghijklmnop|xyz");
  list->AddItem("whole row");
  Show(*list, 1.0f);
  // Column 0: 0.1 wide, so 7 letters and "...". Column 1: 0.2 .. 0.28; the
  // second row has nothing in it.
  ASSERT_EQ(Drawn(), std::vector<std::string>({"abcdefg...", "xyz", "whole row"}));
  // Places are recorded in pixels, 800 across: 0.1 gives 80 and 0.2 gives 160.
  EXPECT_EQ(renderer.texts[0].x, 80);
  EXPECT_EQ(renderer.texts[1].x, 160);
}

TEST_F(ListBox, TextsThatDoNotFitAreShortened)
{
  AddFile("narrow.txt",
          "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\nSliderFile slider.txt\n");
  auto list = std::make_unique<list_box_control_c>("n", "narrow.txt", &renderer, &sound, nullptr);
  // A letter takes 0.01, so "ab" fits in 0.025. The three dots alone need 0.03, which leaves no
  // room for any letter of the longer text, yet they are still drawn.
  list->SetRectangle({0.1f, 0.1f, 0.125f, 0.145f});  // room for two letters
  list->AddItem("abcdef");
  list->AddItem("ab");
  Show(*list, 1.0f);
  EXPECT_EQ(Drawn(), std::vector<std::string>({"...", "ab"}));
}

TEST_F(ListBox, SetStateSelectsByTextOrIndex)
{
  auto list = Make(3);
  struct case_t {
    const char* text;
    int index;
    int selected;
  };
  // The cases share one list and run in order, so "unchanged" means the 2 selected by the case
  // before it. A text that is not empty takes precedence over the index.
  const case_t cases[] = {
      {"I2", 0, 2},    // case ignored
      {"none", 0, 2},  // no match: unchanged
      {"", 1, 1},
      {"", -1, -1},
      {"", 3, -1},     // past the items: nothing
  };
  for (const case_t& c : cases) {
    menu_ret_c ret;
    ret.text = c.text;
    ret.index = c.index;
    list->SetState(&ret);
    EXPECT_EQ(list->GetSelected(), c.selected) << c.text << " " << c.index;
  }
  // A null state has to be accepted without a crash.
  list->SetState(nullptr);
}

TEST_F(ListBox, RemovingItems)
{
  auto list = Make(3);
  menu_ret_c ret;
  ret.index = 1;
  list->SetState(&ret);
  // The name is not looked up: any non-null name removes the selected item, here i1, and clears
  // the selection. Null empties the whole list.
  list->RemoveItem("anything");
  ASSERT_EQ(list->GetItems().size(), 2u);
  EXPECT_EQ(list->GetItems()[1], "i2");
  EXPECT_EQ(list->GetSelected(), -1);
  list->RemoveItem("anything");  // nothing selected: nothing removed
  EXPECT_EQ(list->GetItems().size(), 2u);
  list->RemoveItem(nullptr);
  EXPECT_TRUE(list->GetItems().empty());
}

TEST_F(ListBox, DisablingReachesTheSlider)
{
  auto list = Make(10);
  // Disable(false) turns the list off and Disable(true) turns it on, as the block starts of 5 and
  // 0 below show.
  list->Disable(false);
  EXPECT_FALSE(list->IsDisabled());
  EXPECT_FALSE(list->GetSlider()->IsDisabled());
  EXPECT_EQ(Scene("border.lws")->start, 5.0f);
  // Ten rows do not fit, which would turn the slider on in this frame if the list itself were on.
  Show(*list, 1.0f);
  EXPECT_FALSE(list->GetSlider()->IsDisabled());  // a disabled list keeps it off
  list->Disable(true);
  EXPECT_TRUE(list->GetSlider()->IsDisabled());
  EXPECT_EQ(Scene("border.lws")->start, 0.0f);
  sound.log.clear();
  list->SetSoundVolume(-4.0f);
  EXPECT_EQ(sound.log, std::vector<std::string>({"volume select.wav -4"}));
}

TEST_F(ListBox, WithoutASliderTheListStillWorks)
{
  AddFile("noslider.txt", "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n");
  auto list = Make(6, "noslider.txt");
  Show(*list, 1.0f);
  // With no slider to give a position the list starts at its first row, not at its end.
  EXPECT_EQ(Drawn(), std::vector<std::string>({"i0", "i1", "i2", "i3"}));
  ClickAt(*list, 0.3f, 0.105f, 2.0f);
  EXPECT_EQ(list->GetSelected(), 0);
  // These calls are passed on to the slider when there is one, so they must cope with its absence.
  list->OnMouseDown();
  list->OnMouseUp();
  list->Disable(false);
}

TEST_F(ListBox, BadControlFilesRaise)
{
  // In turn: a block without its loop value, a slider file that does not exist, and a column space
  // without its width. The missing file raises a file error, the incomplete lines a command error.
  AddFile("bad.txt", "Enabled start=0 end=1\n");
  EXPECT_THROW(list_box_control_c("l", "bad.txt", &renderer, &sound, nullptr), command_error_c);
  AddFile("bad2.txt", "SliderFile missing.txt\n");
  EXPECT_THROW(list_box_control_c("l", "bad2.txt", &renderer, &sound, nullptr), file_error_c);
  AddFile("bad3.txt", "SetColumnSpace 1\n");
  EXPECT_THROW(list_box_control_c("l", "bad3.txt", &renderer, &sound, nullptr), command_error_c);
}

} // namespace
} // namespace menu_test
