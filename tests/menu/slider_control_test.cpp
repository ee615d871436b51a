/*
 * Checks the slider with its two arrows and the bar between them, upright and lying. Mouse calls
 * tell the slider where the pointer is and whether it is pressed; Process then moves the value
 * with the time it is given. The value runs from 0 to 1, rising toward the down or right arrow.
 * Scenes and sounds are recorded, so a test can tell the look of a part from the start of its play
 * range and the sounds from a log. The arrows are 0.05 long, which fixes the positions used
 * throughout.
 */
#include <gtest/gtest.h>

#include "control_fixture.h"
#include "foundation/command.h"
#include "menu/slider_control.h"

namespace menu_test {
namespace {

class Slider : public control_test_c {
protected:
  Slider()
  {
    for (const char* scene : {"up.lws", "down.lws", "right.lws", "left.lws", "bar.lws"}) AddScene(scene);
    // Each state starts at a number of its own, so the start of a scene's range tells which look
    // is set: 0 to 3 for the arrows, 5 and 10 for the bar.
    const std::string blocks =
        "BarFile bar.lws\n"
        "Arrow_Disabled start=0 end=1 loop=0\n"
        "Arrow_Enabled start=1 end=2 loop=0\n"
        "Arrow_MouseOver start=2 end=3 loop=0 sound=over.wav\n"
        "Arrow_Action start=3 end=4 loop=0 sound=press.wav\n"
        "Bar_Disabled start=5 end=6 loop=0\n"
        "Bar_Action start=10 end=20 loop=0\n"
        "Speed 0.4\n";
    AddFile("vertical.txt", "ArrowUpFile up.lws\nArrowDownFile down.lws\n" + blocks);
    // The up arrow's key is put in on purpose, to show that the lying slider does not read it.
    AddFile("horizontal.txt", "ArrowRightFile right.lws\nArrowLeftFile left.lws\nArrowUpFile up.lws\n" + blocks);
  }

  // s = 0.05: up arrow 0.1..0.15, bar 0.15..0.55, down arrow 0.55..0.6.
  std::unique_ptr<slider_control_c> Vertical()
  {
    auto slider = std::make_unique<slider_control_c>("scroll", "vertical.txt", &renderer, &sound, nullptr);
    slider->SetRectangle({0.9f, 0.1f, 0.95f, 0.6f});
    return slider;
  }
  // s = 0.05: left arrow 0.1..0.15, bar 0.15..0.55, right arrow 0.55..0.6.
  std::unique_ptr<slider_control_c> Horizontal()
  {
    auto slider =
        std::make_unique<slider_horizontal_control_c>("volume", "horizontal.txt", &renderer, &sound, nullptr);
    slider->SetRectangle({0.1f, 0.9f, 0.6f, 0.95f});
    return slider;
  }
};

TEST_F(Slider, DraggingFollowsThePointerUntilRelease)
{
  auto slider = Vertical();
  slider->OnMouseMove(0.92f, 0.35f, 0, 0);
  slider->OnMouseDown();
  slider->Process(1.0f);
  EXPECT_TRUE(slider->IsDragging());
  // The bar spans 0.15 to 0.55, so y = 0.35 gives (0.35 - 0.15) / 0.4 = 0.5. The bar's scene then
  // stands at half of its 10 s action range.
  EXPECT_NEAR(slider->GetValue(), 0.5f, 1e-5f);
  EXPECT_NEAR(Scene("bar.lws")->advanced_to, 5.0f, 1e-4f);
  slider->OnMouseMove(0.3f, 0.9f, 0, 0);  // far outside: still dragging
  slider->Process(1.1f);
  // Only y counts during a drag, and positions past the ends of the bar are held to 1 and 0.
  EXPECT_EQ(slider->GetValue(), 1.0f);
  slider->OnMouseMove(0.3f, 0.0f, 0, 0);
  slider->Process(1.2f);
  EXPECT_EQ(slider->GetValue(), 0.0f);
  slider->OnMouseUp();
  slider->OnMouseMove(0.92f, 0.35f, 0, 0);
  // The pointer is back at the middle, but after the release it no longer moves the value.
  slider->Process(1.3f);
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_EQ(slider->GetValue(), 0.0f);
}

TEST_F(Slider, APressOutsideDoesNotDrag)
{
  auto slider = Vertical();
  // Left of the slider. A drag must begin inside, so coming onto the bar with the button already
  // down starts nothing.
  slider->OnMouseMove(0.5f, 0.35f, 0, 0);
  slider->OnMouseDown();
  slider->OnMouseMove(0.92f, 0.35f, 0, 0);
  slider->Process(1.0f);
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_EQ(slider->GetValue(), 0.0f);
}

TEST_F(Slider, HoldingTheDownArrowRaisesTheValueAtItsSpeed)
{
  auto slider = Vertical();
  recording_scene_c* down = Scene("down.lws");
  slider->OnMouseMove(0.92f, 0.57f, 0, 0);
  slider->Process(0.5f);
  EXPECT_EQ(slider->GetSecondArrowState(), slider_control_c::arrow_over);
  EXPECT_EQ(down->start, 2.0f);
  EXPECT_EQ(sound.log.back(), "play over.wav");
  slider->OnMouseDown();
  slider->Process(1.0f);  // only starts the pressed look
  EXPECT_EQ(slider->GetSecondArrowState(), slider_control_c::arrow_pressed);
  EXPECT_EQ(down->start, 3.0f);
  EXPECT_EQ(sound.log.back(), "play press.wav");
  EXPECT_EQ(slider->GetValue(), 0.0f);
  // The value follows the time since the last frame: 0.5 s at speed 0.4 adds 0.2. The frame at 1.0
  // came first and had no time to count.
  slider->Process(1.5f);
  EXPECT_NEAR(slider->GetValue(), 0.2f, 1e-5f);
  slider->Process(2.0f);
  EXPECT_NEAR(slider->GetValue(), 0.4f, 1e-5f);
  // Off the pressed down arrow: it rests and the value stops.
  slider->OnMouseMove(0.92f, 0.7f, 0, 0);
  slider->Process(2.5f);
  EXPECT_EQ(slider->GetSecondArrowState(), slider_control_c::arrow_enabled);
  EXPECT_EQ(down->start, 1.0f);
  EXPECT_NEAR(slider->GetValue(), 0.4f, 1e-5f);
}

TEST_F(Slider, HoldingTheUpArrowLowersTheValueAndKeepsItsLookOffTheArrow)
{
  auto slider = Vertical();
  menu_ret_c ret;
  ret.value = 0.5f;
  slider->SetState(&ret);
  slider->OnMouseMove(0.92f, 0.12f, 0, 0);
  slider->Process(1.0f);
  slider->OnMouseDown();
  slider->Process(1.0f);
  slider->Process(1.5f);
  EXPECT_NEAR(slider->GetValue(), 0.3f, 1e-5f);
  // Half a second upward lowered 0.5 to 0.3. Leaving the arrow stops the value, but unlike the
  // down arrow the up arrow keeps its pressed look until the release.
  slider->OnMouseMove(0.92f, 0.08f, 0, 0);  // off the arrow, off the slider
  slider->Process(2.0f);
  EXPECT_NEAR(slider->GetValue(), 0.3f, 1e-5f);
  EXPECT_EQ(slider->GetFirstArrowState(), slider_control_c::arrow_pressed);
  slider->OnMouseUp();
  EXPECT_EQ(slider->GetFirstArrowState(), slider_control_c::arrow_enabled);
  EXPECT_EQ(Scene("up.lws")->start, 1.0f);
}

TEST_F(Slider, ReleasingOverAPressedArrowReturnsToItsHoverLook)
{
  auto slider = Vertical();
  slider->OnMouseMove(0.92f, 0.57f, 0, 0);
  slider->Process(1.0f);
  slider->OnMouseDown();
  slider->Process(1.1f);
  slider->OnMouseUp();
  // The look changes in the release itself, with no frame needed in between.
  EXPECT_EQ(slider->GetSecondArrowState(), slider_control_c::arrow_over);
  EXPECT_EQ(Scene("down.lws")->start, 2.0f);
}

TEST_F(Slider, AClickOnAnArrowMovesTheValueHoweverQuickItIs)
{
  // At speed 0.4 a click moves the value at least 0.04; every case starts at 0.5.
  const struct {
    const char* what;
    bool horizontal;
    float x, y;
    int clicks;
    int frames_held;  // frames that run between the press and its release
    float release_x, release_y;
    // A tap adds the least step, 0.5 + 0.04 = 0.54, and three taps give 0.62. Three held frames
    // cover 0.5 s and add 0.4 * 0.5 = 0.2, which already exceeds the step, so the result is 0.7
    // and not 0.74. A release off the arrow adds nothing.
    float expected;
  } cases[] = {
      {"tap on the right arrow", true, 0.57f, 0.92f, 1, 0, 0.57f, 0.92f, 0.54f},
      {"three taps", true, 0.57f, 0.92f, 3, 0, 0.57f, 0.92f, 0.62f},
      {"tap on the left arrow", true, 0.12f, 0.92f, 1, 0, 0.12f, 0.92f, 0.46f},
      {"tap on the down arrow", false, 0.92f, 0.57f, 1, 0, 0.92f, 0.57f, 0.54f},
      {"tap on the up arrow", false, 0.92f, 0.12f, 1, 0, 0.92f, 0.12f, 0.46f},
      {"press seen by one frame", true, 0.57f, 0.92f, 1, 1, 0.57f, 0.92f, 0.54f},
      {"held past the click's step", true, 0.57f, 0.92f, 1, 3, 0.57f, 0.92f, 0.7f},
      {"released off the arrow", true, 0.57f, 0.92f, 1, 0, 0.57f, 0.8f, 0.5f},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    auto slider = test.horizontal ? Horizontal() : Vertical();
    menu_ret_c start;
    start.value = 0.5f;
    slider->SetState(&start);
    float time = 1.0f;
    for (int click = 0; click < test.clicks; ++click) {
      slider->OnMouseMove(test.x, test.y, 0, 0);
      slider->Process(time);
      // Drops the hover sound, so the log holds just what this click caused.
      sound.log.clear();
      slider->OnMouseDown();
      for (int frame = 0; frame < test.frames_held; ++frame)
        slider->Process(time + 0.25f * float(frame));
      slider->OnMouseMove(test.release_x, test.release_y, 0, 0);
      slider->OnMouseUp();
      time += 1.0f;
      // The press must sound once per click even when no frame ran while it was held. The case
      // released off the arrow, the one that stays at 0.5, is not checked for sound.
      if (test.expected != 0.5f) {
        EXPECT_EQ(std::vector<std::string>{"play press.wav"}, sound.log);
      }
    }
    EXPECT_NEAR(slider->GetValue(), test.expected, 1e-5f);
  }
}

TEST_F(Slider, ADisabledSliderCannotBeDraggedOrMoved)
{
  auto slider = Vertical();
  // The argument says whether the slider is enabled, so false switches it off, and IsDisabled
  // returns false for this disabled slider.
  slider->Disable(false);
  EXPECT_FALSE(slider->IsDisabled());
  EXPECT_EQ(Scene("bar.lws")->start, 5.0f);
  EXPECT_EQ(Scene("up.lws")->start, 0.0f);
  // The bar, the down arrow and the up arrow in turn.
  for (float y : {0.35f, 0.57f, 0.12f}) {
    slider->OnMouseMove(0.92f, y, 0, 0);
    slider->OnMouseDown();
    slider->Process(1.0f);
    slider->Process(2.0f);
    slider->OnMouseUp();
  }
  EXPECT_EQ(slider->GetValue(), 0.0f);
  EXPECT_EQ(slider->GetControlState(), control_disabled);
  slider->Disable(true);
  EXPECT_EQ(slider->GetFirstArrowState(), slider_control_c::arrow_enabled);
  EXPECT_EQ(Scene("bar.lws")->start, 10.0f);
}

TEST_F(Slider, SetStateKeepsValuesOutsideTheRangeUntilTheNextMove)
{
  auto slider = Vertical();
  menu_ret_c ret;
  // SetState stores the value as given, beyond 1 too; the first move afterwards brings it back
  // into the range, as the end of this test shows.
  ret.value = 1.7f;
  slider->SetState(&ret);
  menu_ret_c read;
  // Set to something else beforehand to show that GetState writes the index and does not leave it
  // alone.
  read.index = 3;
  slider->GetState(read);
  EXPECT_EQ(read.value, 1.7f);
  EXPECT_EQ(read.index, 0);
  slider->OnMouseMove(0.92f, 0.57f, 0, 0);
  slider->Process(1.0f);
  slider->OnMouseDown();
  slider->Process(1.0f);
  slider->Process(1.1f);
  EXPECT_EQ(slider->GetValue(), 1.0f);
}

TEST_F(Slider, HorizontalRightArrowRaisesAndDragFollowsX)
{
  auto slider = Horizontal();
  EXPECT_EQ(Scene("up.lws"), nullptr);  // the vertical keys are not read
  slider->OnMouseMove(0.57f, 0.92f, 0, 0);  // the right arrow
  slider->Process(1.0f);
  slider->OnMouseDown();
  slider->Process(1.0f);
  slider->Process(1.5f);
  // Again 0.5 s * 0.4 = 0.2. The viewport checks below confirm the layout: arrows at 0.55 and 0.1,
  // and a bar 0.4 wide.
  EXPECT_NEAR(slider->GetValue(), 0.2f, 1e-5f);
  EXPECT_NEAR(Scene("right.lws")->viewport[0], 0.55f, 1e-6f);
  EXPECT_NEAR(Scene("left.lws")->viewport[0], 0.1f, 1e-6f);
  EXPECT_NEAR(Scene("bar.lws")->viewport[2], 0.4f, 1e-6f);
  slider->OnMouseUp();

  slider->OnMouseMove(0.12f, 0.92f, 0, 0);  // the left arrow lowers
  slider->Process(2.0f);
  slider->OnMouseDown();
  slider->Process(2.0f);
  slider->Process(2.25f);
  EXPECT_NEAR(slider->GetValue(), 0.1f, 1e-5f);
  slider->OnMouseUp();

  slider->OnMouseMove(0.45f, 0.93f, 0, 0);
  slider->OnMouseDown();
  slider->Process(3.0f);
  // A drag reads x here: (0.45 - 0.15) / 0.4 = 0.75, whatever the value was before.
  EXPECT_NEAR(slider->GetValue(), 0.75f, 1e-5f);
}

TEST_F(Slider, HoverAndSounds)
{
  auto slider = Vertical();
  slider->OnMouseMove(0.92f, 0.3f, 0, 0);
  slider->Process(4.0f);
  EXPECT_EQ(slider->GetControlState(), control_mouse_over);
  // The hover counts from the frame that noticed the pointer, not from the mouse call.
  EXPECT_EQ(slider->GetHoverStartTime(), 4.0f);
  slider->OnMouseMove(0.5f, 0.3f, 0, 0);
  slider->Process(5.0f);
  EXPECT_EQ(slider->GetControlState(), control_enabled);
  sound.log.clear();
  slider->SetSoundVolume(-1.0f);
  // Both arrows share the two sounds, so each sound gets the new volume once.
  EXPECT_EQ(sound.log, std::vector<std::string>({"volume press.wav -1", "volume over.wav -1"}));
  slider->Render();
  EXPECT_EQ(Scene("bar.lws")->renders, 1);
  EXPECT_EQ(Scene("up.lws")->renders, 1);
}

TEST_F(Slider, AnEmptyBarDoesNotDivideByZero)
{
  auto slider = Vertical();
  // The height of 0.1 is used up by the two arrows, so the bar has length 0 and the pointer's
  // place on it cannot be found by division. The value must stay 0.
  slider->SetRectangle({0.9f, 0.1f, 0.95f, 0.2f});  // two arrows, no bar
  slider->OnMouseMove(0.92f, 0.15f, 0, 0);
  slider->OnMouseDown();
  slider->Process(1.0f);
  EXPECT_EQ(slider->GetValue(), 0.0f);
}

TEST_F(Slider, MissingBlockKeysRaise)
{
  // The loop key is missing here and the number after Speed below; both raise the command error
  // from the constructor, so no half-read slider comes into being.
  AddFile("bad.txt", "Arrow_Action start=1 end=2\n");
  EXPECT_THROW(slider_control_c("s", "bad.txt", &renderer, &sound, nullptr), command_error_c);
  AddFile("bad2.txt", "Speed\n");
  EXPECT_THROW(slider_control_c("s", "bad2.txt", &renderer, &sound, nullptr), command_error_c);
}

} // namespace
} // namespace menu_test
