/*
 * Checks the check box, which holds a flag toggled by clicks, and the progress bar, which turns a
 * value into a frame of its scene. The check box needs a pointer move and a frame before a click
 * counts, then switches its tick scene and sound at once. The progress bar takes its value through
 * SetState and shows it at the next Process. Both report through GetState, which also resets the
 * index they don't use.
 */
#include <gtest/gtest.h>

#include "control_fixture.h"
#include "foundation/command.h"
#include "menu/check_box_control.h"
#include "menu/progress_bar_control.h"

namespace menu_test {
namespace {

class CheckBox : public control_test_c {
protected:
  CheckBox()
  {
    AddScene("border.lws");
    AddScene("tick.lws");
    // Border and tick are separate scenes with separate blocks, so hover shows in the border's
    // start frame and the flag in the tick's.
    AddFile("box.txt",
            "BorderFile border.lws\n"
            "CheckFile tick.lws\n"
            "Size x=0.02 y=0.02\n"
            "Border_Disabled start=5 end=6 loop=0\n"
            "Border_Enabled start=0 end=1 loop=0\n"
            "Border_MouseOver start=1 end=2 loop=1 sound=over.wav\n"
            "Check_ON start=10 end=11 loop=0 sound=on.wav\n"
            "Check_OFF start=20 end=21 loop=0 sound=off.wav\n"
            "Check_Disabled start=30 end=31 loop=0\n"
            "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n"
            "CharsetColor <255 0 0>\n");
  }

  std::unique_ptr<check_box_control_c> Make(const char* _file = "box.txt")
  {
    auto box = std::make_unique<check_box_control_c>("InvertY", _file, &renderer, &sound, nullptr);
    box->SetPosition(0.1f, 0.1f);
    box->SetText("abcd");
    return box;
  }
  // Fills the structure with leftovers first, to prove that GetState clears the index, value and
  // text as well as setting the flag. Unlike a button's, this read can be repeated without
  // changing the answer.
  static bool Read(any_menu_control_c& _control)
  {
    menu_ret_c ret;
    ret.index = 5;
    ret.value = 2.0f;
    ret.text = "old";
    _control.GetState(ret);
    EXPECT_EQ(ret.index, 0);
    EXPECT_EQ(ret.value, 0.0f);
    EXPECT_EQ(ret.text.GetLength(), 0u);
    return ret.flag;
  }
};

TEST_F(CheckBox, EachClickWhileHoveredTogglesOnce)
{
  auto box = Make();
  EXPECT_EQ(Scene("tick.lws")->start, 20.0f);  // off
  EXPECT_EQ(Scene("border.lws")->start, 0.0f);
  box->OnClick();  // not hovered yet
  EXPECT_FALSE(Read(*box));

  box->OnMouseMove(0.11f, 0.11f, 0, 0);
  Frame(*box, 1.0f);
  EXPECT_EQ(box->GetControlState(), control_mouse_over);
  EXPECT_EQ(Scene("border.lws")->start, 1.0f);
  EXPECT_EQ(sound.log.back(), "play over.wav");

  // The flag flips within OnClick, with no action to wait for. The tick's origin is the time of
  // the last frame, 1.
  box->OnClick();
  EXPECT_TRUE(Read(*box));
  EXPECT_EQ(Scene("tick.lws")->start, 10.0f);
  EXPECT_EQ(Scene("tick.lws")->origin, 1.0f);
  EXPECT_EQ(sound.log.back(), "play on.wav");
  box->OnClick();
  EXPECT_FALSE(Read(*box));
  EXPECT_EQ(sound.log.back(), "play off.wav");
  // The box stays hovered after a click, so the next click toggles again without another move.
  EXPECT_EQ(box->GetControlState(), control_mouse_over);
}

TEST_F(CheckBox, TheCaptionBesideTheBoxIsClickable)
{
  auto box = Make();
  struct case_t {
    float x, y;
    bool inside;
  };
  // Box 0.1..0.12, caption 0.04 wide after it.
  const case_t cases[] = {
      {0.1f, 0.1f, true}, {0.155f, 0.12f, true}, {0.17f, 0.11f, false}, {0.11f, 0.125f, false}, {0.09f, 0.11f, false},
  };
  for (const case_t& c : cases) {
    box->OnMouseMove(c.x, c.y, 0, 0);
    EXPECT_EQ(box->IsInside(0, 0), c.inside) << c.x << " " << c.y;
  }
  AddFile("placed.txt",
          "Size x=0.02 y=0.02\nDeltaTextPos x=0.03 y=0\n"
          "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n");
  auto placed = Make("placed.txt");
  // x = 0.13 would fall on a caption in the default place. Once DeltaTextPos positions the
  // caption, that point is no longer clickable.
  placed->OnMouseMove(0.13f, 0.11f, 0, 0);
  EXPECT_FALSE(placed->IsInside(0, 0));
}

TEST_F(CheckBox, SetStateOnADisabledBoxShowsOffUntilEnabled)
{
  auto box = Make();
  // False disables, and IsDisabled then returns false.
  box->Disable(false);
  EXPECT_FALSE(box->IsDisabled());
  EXPECT_EQ(Scene("tick.lws")->start, 30.0f);
  EXPECT_EQ(Scene("border.lws")->start, 5.0f);
  menu_ret_c on;
  on.flag = true;
  // The flag is stored although the box is disabled, but the tick shows the Check_OFF block at 20.
  // Enabling the box picks the block from the stored flag, so Check_ON at 10 appears.
  box->SetState(&on);
  EXPECT_TRUE(Read(*box));
  EXPECT_EQ(Scene("tick.lws")->start, 20.0f);
  box->Disable(true);
  EXPECT_EQ(Scene("tick.lws")->start, 10.0f);
  // Null is accepted and leaves the flag as it was.
  box->SetState(nullptr);
  EXPECT_TRUE(Read(*box));
}

TEST_F(CheckBox, DrawsScenesThenCaption)
{
  auto box = Make();
  box->SetAlpha(0.4f);
  Frame(*box, 1.0f);
  EXPECT_NEAR(Scene("border.lws")->viewport[0], 0.1f, 1e-6f);
  EXPECT_NEAR(Scene("tick.lws")->viewport[2], 0.02f, 1e-6f);
  EXPECT_EQ(Scene("tick.lws")->dissolve, 0.4f);
  EXPECT_NEAR(Scene("tick.lws")->aspect, 1.0f, 1e-5f);
  // Cleared so that the log holds just the order of drawing.
  scene_log.clear();
  box->Render();
  EXPECT_EQ(scene_log, std::vector<std::string>({"border.lws render", "tick.lws render"}));
  ASSERT_EQ(renderer.texts.size(), 1u);
  EXPECT_EQ(renderer.texts[0].x, 96);   // x + w = 0.12
  EXPECT_EQ(renderer.texts[0].y, 168);  // y + h / 2 - line / 2 = 0.105
  EXPECT_EQ(renderer.texts[0].dissolve, 0.4f);
  // The control file gives red as 255, and it reaches the renderer as 1.
  EXPECT_EQ(renderer.texts[0].color.x, 1.0f);
  box->Disable(false);
  renderer.texts.clear();
  box->Render();
  // A disabled box draws its caption at half the alpha, 0.4 / 2.
  EXPECT_EQ(renderer.texts[0].dissolve, 0.2f);

  AddFile("inverse.txt", "BorderFile border.lws\nCheckFile tick.lws\nInverseRenderOrder\n");
  auto inverse = Make("inverse.txt");
  scene_log.clear();
  inverse->Render();
  EXPECT_EQ(scene_log, std::vector<std::string>({"tick.lws render", "border.lws render"}));
}

TEST_F(CheckBox, SoundVolumeAndBadFiles)
{
  auto box = Make();
  // Loading the sounds also writes to the log, so it is emptied to compare the volume calls alone.
  sound.log.clear();
  box->SetSoundVolume(-2.0f);
  EXPECT_EQ(sound.log, std::vector<std::string>({"volume on.wav -2", "volume off.wav -2", "volume over.wav -2"}));
  // Missing here are y, end and x.
  const char* files[] = {"Size x=1\n", "Check_ON start=1 loop=0\n", "DeltaTextPos y=1\n"};
  for (const char* file : files) {
    AddFile("bad.txt", file);
    EXPECT_THROW(check_box_control_c("b", "bad.txt", &renderer, &sound, nullptr), command_error_c) << file;
  }
}

class ProgressBar : public control_test_c {
protected:
  ProgressBar()
  {
    AddScene("bar.lws");
    // The Bar_Action block is 20 frames long, so a value is shown at value × 20 frames past the
    // origin.
    AddFile("bar.txt", "BarFile bar.lws\nBar_Disabled start=0 end=1 loop=0\nBar_Action start=10 end=30 loop=0\n");
  }
};

TEST_F(ProgressBar, ShowsTheFrameOfItsValue)
{
  progress_bar_control_c bar("progress", "bar.txt", &renderer, nullptr, nullptr);
  bar.SetRectangle({0.1f, 0.8f, 0.9f, 0.85f});
  recording_scene_c* scene = Scene("bar.lws");
  EXPECT_EQ(scene->start, 10.0f);
  EXPECT_EQ(scene->origin, 0.0f);
  menu_ret_c ret;
  struct case_t {
    float value, advanced;
  };
  // 0.5 × 20 = 10 and 1.5 × 20 = 30, so a value above 1 runs beyond the block.
  const case_t cases[] = {{0.5f, 10.0f}, {0.0f, 0.0f}, {1.5f, 30.0f}};  // no clamping
  for (const case_t& c : cases) {
    ret.value = c.value;
    bar.SetState(&ret);
    // The time passed in does not affect the picture: the scene advances to the value's frame, not
    // to 7.
    bar.Process(7.0f);
    EXPECT_EQ(scene->advanced_to, c.advanced) << c.value;
    menu_ret_c read;
    read.index = 4;
    bar.GetState(read);
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.index, 0);
  }
  EXPECT_NEAR(scene->aspect, 0.05f / 0.8f, 1e-5f);
  EXPECT_NEAR(scene->viewport[1], 0.8f, 1e-6f);
}

TEST_F(ProgressBar, NeverTakesThePointerAndSwitchesLooks)
{
  progress_bar_control_c bar("progress", "bar.txt", &renderer, nullptr, nullptr);
  // The rectangle covers the whole display, so the refusal can't be due to the point lying
  // outside.
  bar.SetRectangle({0.0f, 0.0f, 1.0f, 1.0f});
  EXPECT_FALSE(bar.IsInside(0.5f, 0.5f));
  // False selects the Bar_Disabled block at 0, and true brings back Bar_Action at 10.
  bar.Disable(false);
  EXPECT_FALSE(bar.IsDisabled());
  EXPECT_EQ(Scene("bar.lws")->start, 0.0f);
  bar.Disable(true);
  EXPECT_TRUE(bar.IsDisabled());
  EXPECT_EQ(Scene("bar.lws")->start, 10.0f);
  bar.Render();
  EXPECT_EQ(Scene("bar.lws")->renders, 1);
  EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace menu_test
