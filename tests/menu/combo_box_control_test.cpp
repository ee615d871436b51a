/*
 * Exercises the combo box closed and open: layout of the list and its slider, choosing by click,
 * closing, highlighting, and control file errors. The Open helper hovers, clicks and runs one more
 * frame, because the list is laid out in a frame and not by the click itself. Rows are then
 * addressed by screen position, so the expected numbers follow from the box's rectangle and the
 * 0.01 line height. GetState reports the selection together with a flag for a change since the
 * last read.
 */
#include <gtest/gtest.h>

#include <string>

#include "control_fixture.h"
#include "foundation/command.h"
#include "foundation/file_error.h"
#include "menu/combo_box_control.h"

namespace menu_test {
namespace {

// On the fixture's display a glyph is 0.01 wide and a line 0.01 high.
class ComboBox : public control_test_c {
protected:
  ComboBox()
  {
    for (const char* scene : {"main.lws", "select.lws", "mark.lws", "down.lws", "up.lws", "arrow.lws", "bar.lws"})
      AddScene(scene);
    AddFile("slider.txt", "ArrowUpFile up.lws\nArrowDownFile arrow.lws\nBarFile bar.lws\nSpeed 3\n");
    // MaxItems is kept out of Body so that a test can build its own control file from the same
    // text with a different last line.
    AddFile("combo.txt", std::string(Body) + "MaxItems 5\n");
  }

  static constexpr const char* Body =
      "MainBorderFile main.lws\nSelectBorderFile select.lws\nMarkFile mark.lws\nButtonDownFile down.lws\n"
      "LeftMargin 0.01\nRightMargin 0.01\n"
      "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n"
      "DefaultCharsetColor <1 1 1>\nSelectedCharsetColor <1 1 0>\n"
      "SliderFile slider.txt\n"
      "MainBorder_Disabled start=8 end=9 loop=0\nMainBorder_Enabled start=0 end=1 loop=0\n"
      "MainBorder_MouseOver start=1 end=2 loop=0 sound=over.wav\n"
      "MainBorder_Action start=2 end=3 loop=0 sound=pick.wav\n";

  // Items are named item0, item1 and so on, so a drawn text reveals its index. With no items the
  // box starts empty and the test adds its own.
  std::unique_ptr<combo_box_control_c> Make(int _items, menu_rect_t _box = {0.1f, 0.1f, 0.4f, 0.15f},
                                            const char* _file = "combo.txt")
  {
    auto combo = std::make_unique<combo_box_control_c>("combo", _file, &renderer, &sound, nullptr);
    combo->SetRectangle(_box);
    for (int i = 0; i < _items; ++i) combo->AddItem(("item" + std::to_string(i)).c_str());
    return combo;
  }

  // Hides the fixture's Frame and keeps its own clock, one unit per frame. That is as long as the
  // MainBorder_Action block, 3 - 2 = 1.
  void Frame(combo_box_control_c& _combo)
  {
    time += 1.0f;
    _combo.SetLastProcessTime(time);
    _combo.Process(time);
  }

  // Pointer onto the box, a frame to hover, a click, a frame to lay out.
  void Open(combo_box_control_c& _combo)
  {
    // Aims at the centre of the box, so that it works for whatever rectangle the test chose.
    const menu_rect_t& box = _combo.GetRectangle();
    _combo.OnMouseMove((box.x1 + box.x2) * 0.5f, (box.y1 + box.y2) * 0.5f, 0, 0);
    Frame(_combo);
    _combo.OnMouseDown();
    _combo.OnMouseUp();
    _combo.OnClick();
    Frame(_combo);
  }

  // A press and release at the point, with a click.
  static void ClickAt(combo_box_control_c& _combo, float _x, float _y)
  {
    _combo.OnMouseMove(_x, _y, 0, 0);
    _combo.OnMouseDown();
    _combo.OnMouseUp();
    _combo.OnClick();
  }

  float time = 0.0f;
};

TEST_F(ComboBox, ShowsTheFirstItemAndOpensAListOfAtMostMaxItemsRows)
{
  struct case_t {
    int items;
    float list_height;
    bool slider_drawn;
  };
  // Three items give 3 × 0.01 = 0.03. Eight are cut to MaxItems, 5 × 0.01 = 0.05, and that is when
  // the slider is needed.
  for (const case_t& c : {case_t{3, 0.03f, false}, case_t{8, 0.05f, true}}) {
    auto combo = Make(c.items);
    renderer.texts.clear();
    combo->Render();
    ASSERT_EQ(renderer.texts.size(), 1u);
    EXPECT_EQ(renderer.texts[0].text, "item0");

    Open(*combo);
    ASSERT_TRUE(combo->IsOpen());
    EXPECT_EQ(sound.log.back(), "play pick.wav");
    const combo_box_control_c::list_rect_t& list = combo->GetListRectangle();
    EXPECT_FLOAT_EQ(list.x, 0.1f);
    EXPECT_FLOAT_EQ(list.y, 0.15f);
    EXPECT_FLOAT_EQ(list.w, 0.3f);
    EXPECT_FLOAT_EQ(list.h, c.list_height);
    const menu_rect_t& slider = combo->GetSlider()->GetRectangle();
    EXPECT_FLOAT_EQ(slider.x1, 0.4f);
    // The slider column starts at the box's right edge and is always MaxItems high here, 0.15 +
    // 0.05 = 0.2, even for three items, when it isn't drawn.
    EXPECT_FLOAT_EQ(slider.y2, 0.2f);

    renderer.texts.clear();
    scene_log.clear();
    combo->Render();
    // One text for the box itself, plus one for each visible row.
    EXPECT_EQ(renderer.texts.size(), 1u + std::min(c.items, 5)) << c.items;
    const bool slider_drawn = std::find(scene_log.begin(), scene_log.end(), "bar.lws render") != scene_log.end();
    EXPECT_EQ(slider_drawn, c.slider_drawn) << c.items;
  }
}

TEST_F(ComboBox, OpensUpwardNearTheBottomOrWhenForcedAndStaysOnTheDisplay)
{
  AddFile("up.txt", std::string(Body) + "ForceUp\n");
  struct case_t {
    menu_rect_t box;
    const char* file;
    float list_x, list_y;
  };
  // Opening upward puts the list's bottom on the box's top: 0.97 - 0.03 = 0.94 and 0.5 - 0.03 =
  // 0.47. In the third case the list is 0.2 wide, so it moves left to 1 - 0.2 = 0.8. In the last,
  // 0.9 + 0.1 fits, but another 0.01 would not, so it moves to 1 - 0.1 - 0.01 = 0.89.
  const case_t cases[] = {
      {{0.1f, 0.97f, 0.4f, 0.99f}, "combo.txt", 0.1f, 0.94f},  // 3 rows would pass the bottom
      {{0.1f, 0.5f, 0.4f, 0.55f}, "up.txt", 0.1f, 0.47f},
      {{0.85f, 0.5f, 1.05f, 0.55f}, "combo.txt", 0.8f, 0.55f},  // fewer rows than MaxItems: right edge at 1
      {{0.9f, 0.5f, 1.0f, 0.55f}, "combo.txt", 0.89f, 0.55f},   // within the display, but not with a line more
  };
  for (const case_t& c : cases) {
    auto combo = Make(3, c.box, c.file);
    Open(*combo);
    const combo_box_control_c::list_rect_t& list = combo->GetListRectangle();
    EXPECT_FLOAT_EQ(list.x, c.list_x) << c.box.y1;
    EXPECT_FLOAT_EQ(list.y, c.list_y) << c.box.y1;
    EXPECT_LE(list.x + list.w, 1.0f + 1e-6f);
  }
  // With a slider column the list leaves one line for it.
  auto combo = Make(8, {0.8f, 0.5f, 1.0f, 0.55f});
  // Eight items exceed MaxItems, so the slider is in use and its 0.01 column must fit between the
  // list and the display's edge.
  Open(*combo);
  const combo_box_control_c::list_rect_t& list = combo->GetListRectangle();
  EXPECT_FLOAT_EQ(list.x + list.w, 0.99f);
}

TEST_F(ComboBox, AWideItemWidensTheListAndIsShortenedInTheBox)
{
  auto combo = Make(0);
  // 40 glyphs are 0.4 wide, more than the box. The room inside is 0.3 less the two 0.01 margins,
  // and the three dots take up three of its 28 glyphs.
  const std::string wide(40, 'w');
  combo->AddItem(wide.c_str());
  combo->AddItem("x");
  renderer.texts.clear();
  combo->Render();
  ASSERT_EQ(renderer.texts.size(), 1u);
  // 0.28 of room: 25 glyphs and "...".
  EXPECT_EQ(renderer.texts[0].text, std::string(25, 'w') + "...");
  Open(*combo);
  // The list widens to the full item plus both margins, 0.4 + 0.02.
  EXPECT_FLOAT_EQ(combo->GetListRectangle().w, 0.42f);
}

TEST_F(ComboBox, ARowClickChoosesAndClosesAndASecondBoxClickOrAnOutsidePressCloses)
{
  auto combo = Make(3);
  Open(*combo);
  // Rows are 0.01 high from the list's top at 0.15, so row 1 spans 0.16 to 0.17.
  ClickAt(*combo, 0.2f, 0.165f);  // row 1
  EXPECT_FALSE(combo->IsOpen());
  menu_ret_c ret;
  combo->GetState(ret);
  EXPECT_EQ(ret.index, 1);
  // The flag says that the selection changed. Reading clears it, so the second read returns false
  // with the index kept.
  EXPECT_TRUE(ret.flag);
  EXPECT_STREQ(ret.text.GetData(), "item1");
  combo->GetState(ret);
  EXPECT_FALSE(ret.flag);

  // The same row again: no change.
  Frame(*combo);
  Open(*combo);
  ClickAt(*combo, 0.2f, 0.165f);
  combo->GetState(ret);
  EXPECT_FALSE(ret.flag);

  // The list's bottom edge belongs to it: the last row, not past it.
  Frame(*combo);
  Open(*combo);
  // (0.18 - 0.15) / 0.01 gives 3, one past the last index, so the result has to be held at 2.
  ClickAt(*combo, 0.2f, 0.18f);
  combo->GetState(ret);
  EXPECT_EQ(ret.index, 2);

  Frame(*combo);
  Open(*combo);
  ClickAt(*combo, 0.2f, 0.125f);  // on the box
  EXPECT_FALSE(combo->IsOpen());
  combo->GetState(ret);
  EXPECT_EQ(ret.index, 2);

  Frame(*combo);
  Open(*combo);
  combo->OnMouseMove(0.7f, 0.7f, 0, 0);
  // The press alone closes the list, before any release or click, and leaves the selection as it
  // was.
  combo->OnMouseDown();
  EXPECT_FALSE(combo->IsOpen());
  combo->GetState(ret);
  EXPECT_EQ(ret.index, 2);
  EXPECT_FALSE(ret.flag);
}

TEST_F(ComboBox, TheRowUnderThePointerIsHighlighted)
{
  auto combo = Make(3);
  Open(*combo);
  combo->OnMouseMove(0.2f, 0.175f, 0, 0);  // row 2
  renderer.texts.clear();
  combo->Render();
  // The first text is the box's own, so row 2 is the fourth entry.
  ASSERT_EQ(renderer.texts.size(), 4u);
  EXPECT_EQ(renderer.texts[3].text, "item2");
  EXPECT_EQ(renderer.texts[3].color.z, 0.0f);  // selected colour
  EXPECT_EQ(renderer.texts[2].color.z, 1.0f);
  recording_scene_c* mark = Scene("mark.lws");
  EXPECT_EQ(mark->renders, 1);
  // The mark lies on the highlighted row: 0.15 + 2 × 0.01 = 0.17.
  EXPECT_FLOAT_EQ(mark->viewport[1], 0.17f);
}

TEST_F(ComboBox, AnIndexPastTheItemsShowsNoTextAndClearingSelectsNone)
{
  auto combo = Make(3);
  menu_ret_c ret;
  // SetState keeps an index beyond the three items as given. Drawing and reading must then cope
  // with an index that has no item.
  ret.index = 9;
  combo->SetState(&ret);
  renderer.texts.clear();
  combo->Render();
  EXPECT_TRUE(renderer.texts.empty());
  combo->GetState(ret);
  EXPECT_EQ(ret.index, 9);
  EXPECT_EQ(ret.text.GetLength(), 0u);
  // Passing a name leaves the three items in place. Null empties the list and sets the selection
  // to -1.
  combo->RemoveItem("item0");
  EXPECT_EQ(combo->GetItems().size(), 3u);
  combo->RemoveItem(nullptr);
  EXPECT_TRUE(combo->GetItems().empty());
  EXPECT_EQ(combo->GetSelected(), -1);
}

TEST_F(ComboBox, DisableAndTheSliderSpeed)
{
  auto combo = Make(8);
  // The speed depends on the number of items, so it is read after a frame has run: the slider
  // file's Speed is divided by the rows that don't fit.
  Frame(*combo);
  EXPECT_FLOAT_EQ(combo->GetSlider()->GetSpeed(), 1.0f);  // 3 / (8 - 5)
  // False disables, as with the other controls, and a pointer over the box must not bring it back
  // to hover.
  combo->Disable(false);
  EXPECT_FALSE(combo->IsDisabled());
  EXPECT_EQ(Scene("main.lws")->start, 8.0f);
  combo->OnMouseMove(0.2f, 0.125f, 0, 0);
  Frame(*combo);
  EXPECT_EQ(combo->GetControlState(), control_disabled);
  combo->Disable(true);
  EXPECT_TRUE(combo->IsDisabled());
}

TEST_F(ComboBox, BadControlFiles)
{
  AddFile("bad.txt", "MainBorder_Action start=1 end=2\n");
  // The constructor throws, so the empty rectangle passed here is never used.
  EXPECT_THROW(Make(0, {}, "bad.txt"), command_error_c);
  // The missing file is the slider's own control file, and its error comes out through the combo
  // box's constructor.
  AddFile("bad2.txt", "SliderFile missing.txt\n");
  EXPECT_THROW(Make(0, {}, "bad2.txt"), file_error_c);
}

} // namespace
} // namespace menu_test
