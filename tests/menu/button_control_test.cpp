/*
 * Drives the push button, the option button and the scene-picked button through hover, click,
 * disable and drawing, and checks states, sounds, scenes and captions. OnMouseMove supplies the
 * pointer position, and the following Frame turns it into a hover. OnClick acts on a hovered
 * button, and GetState later reports the click and moves the button on to its next state. Tests
 * therefore keep the order move, frame, click, frame, read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "control_fixture.h"
#include "foundation/command.h"
#include "foundation/file_error.h"
#include "menu/button_control.h"
#include "menu/gfx_button_control.h"

namespace menu_test {
namespace {

class Button : public control_test_c {
protected:
  Button()
  {
    AddScene("button.lws");
    AddScene("border.lws");
    AddScene("tick.lws");
    // Each state has its own start frame, and its own caption colour or shift, so one recorded
    // value is enough to identify the look in use.
    AddFile("button.txt",
            "BodyFile button.lws\n"
            "Disabled start=40 end=41 loop=0\n"
            "Enabled start=0 end=10 loop=1\n"
            "MouseOver start=10 end=20 loop=1 sound=over.wav\n"
            "Action start=20 end=21 loop=0 sound=click.wav\n"
            "Charset name=Arial height=12 bold=1 italic=0 underline=0 strikeout=0\n"
            "Enabled_Charset Color=<1 1 1> DeltaX=0 DeltaY=0\n"
            "MouseOver_Charset Color=<1 0 0> DeltaX=0.01 DeltaY=0.02\n"
            "Disabled_Charset Color=<0.5 0.5 0.5> DeltaX=0 DeltaY=0\n"
            "Action_Charset Color=<0 0 1> DeltaX=0.005 DeltaY=0.005\n");
    // The embedded check box reads its own control file, which withbox.txt names below.
    AddFile("box.txt",
            "BorderFile border.lws\nCheckFile tick.lws\nSize x=0.02 y=0.02\n"
            "Border_Enabled start=0 end=1 loop=0\nBorder_Disabled start=5 end=6 loop=0\n"
            "Check_ON start=1 end=2 loop=0\nCheck_OFF start=2 end=3 loop=0\nCheck_Disabled start=3 end=4 loop=0\n");
  }

  // Gives the button a rectangle 0.2 wide and 0.1 high and a four-glyph caption. The rectangle
  // matters: without one the button neither hovers nor draws.
  std::unique_ptr<button_control_c> Make(const char* _file = "button.txt")
  {
    auto button = std::make_unique<button_control_c>("ok", _file, &renderer, &sound, nullptr);
    button->SetRectangle({0.1f, 0.1f, 0.3f, 0.2f});
    button->SetText("abcd");
    return button;
  }


  // Reading is not passive. Once the action is over, this call returns 2 and also takes the button
  // out of control_action, so a second read gives 0.
  static int Read(any_menu_control_c& _control)
  {
    menu_ret_c ret;
    _control.GetState(ret);
    return ret.index;
  }
};

TEST_F(Button, HoverThenClickReportsTheClickOnceAfterTheAction)
{
  auto button = Make();
  recording_scene_c* body = Scene("button.lws");
  EXPECT_EQ(body->start, 0.0f);  // Enabled
  EXPECT_EQ(body->near_plane, 1.0f);
  EXPECT_FALSE(body->depth_test);
  EXPECT_EQ(sound.log, std::vector<std::string>({"create over.wav 2", "create click.wav 2"}));

  // The pointer has not been placed and no frame has run, so the click is ignored.
  button->OnClick();  // not yet hovered: nothing
  EXPECT_EQ(button->GetControlState(), control_enabled);

  button->OnMouseMove(0.2f, 0.15f, 0, 0);
  Frame(*button, 1.0f);
  EXPECT_EQ(button->GetControlState(), control_mouse_over);
  EXPECT_EQ(button->GetHoverStartTime(), 1.0f);
  EXPECT_EQ(body->start, 10.0f);
  EXPECT_EQ(body->origin, 1.0f);
  EXPECT_EQ(sound.log.back(), "play over.wav");

  button->OnClick();
  EXPECT_EQ(button->GetControlState(), control_action);
  // The press is stamped with the time of the last frame, since OnClick has no time of its own.
  EXPECT_EQ(button->GetLastPressTime(), 1.0f);
  EXPECT_EQ(body->start, 20.0f);
  EXPECT_EQ(sound.log.back(), "play click.wav");
  button->OnClick();  // a second click does not restart the action
  EXPECT_EQ(std::count(sound.log.begin(), sound.log.end(), "play click.wav"), 1);

  // Pressed at 1 with an Action block one unit long, the button still reads 1 at 1.5, meaning
  // pressed but not finished. At 2 the block has run its length and the read gives 2.
  Frame(*button, 1.5f);
  EXPECT_EQ(Read(*button), 1);
  Frame(*button, 2.0f);
  EXPECT_EQ(Read(*button), 2);
  // The pointer never left, so the read returns the button to the hover look. That block gets
  // origin 0, unlike a hover begun by a frame, whose origin is the frame time.
  EXPECT_EQ(button->GetControlState(), control_mouse_over);
  EXPECT_EQ(body->start, 10.0f);
  EXPECT_EQ(body->origin, 0.0f);
  EXPECT_EQ(Read(*button), 0);
}

TEST_F(Button, AClickReadWithThePointerGoneReturnsToEnabled)
{
  // Start equals end, so the action has no length and can finish without the clock moving on.
  AddFile("instant.txt", "Action start=5 end=5 loop=0\n");
  auto button = Make("instant.txt");
  button->OnMouseMove(0.2f, 0.15f, 0, 0);
  Frame(*button, 1.0f);
  button->OnClick();
  EXPECT_EQ(Read(*button), 1);
  button->OnMouseMove(0.9f, 0.9f, 0, 0);
  // The time is still 1, but this frame takes in the new pointer position outside the rectangle.
  // The finished click is still reported as 2, and the button goes to enabled and not back to
  // hover.
  Frame(*button, 1.0f);
  EXPECT_EQ(Read(*button), 2);
  EXPECT_EQ(button->GetControlState(), control_enabled);
}

TEST_F(Button, LeavingTheRectangleEndsTheHover)
{
  auto button = Make();
  // (0.3, 0.2) is exactly the rectangle's lower right corner.
  button->OnMouseMove(0.3f, 0.2f, 0, 0);  // bounds included
  Frame(*button, 1.0f);
  EXPECT_EQ(button->GetControlState(), control_mouse_over);
  button->OnMouseMove(0.31f, 0.2f, 0, 0);
  Frame(*button, 2.0f);
  EXPECT_EQ(button->GetControlState(), control_enabled);
  EXPECT_EQ(Scene("button.lws")->start, 0.0f);
  EXPECT_EQ(Scene("button.lws")->origin, 2.0f);
}

TEST_F(Button, AZeroRectangleParksThePointerAndDrawsNothing)
{
  // SetRectangle is deliberately not called. The point (0, 0) would pass an inclusive test against
  // a rectangle of zeros, so an empty rectangle has to be refused separately.
  button_control_c button("zero", "button.txt", &renderer, &sound, nullptr);
  button.OnMouseMove(0.0f, 0.0f, 0, 0);
  Frame(button, 1.0f);
  EXPECT_EQ(button.GetControlState(), control_enabled);
  EXPECT_FALSE(button.IsInside(0.0f, 0.0f));
  button.Render();
  EXPECT_EQ(Scene("button.lws")->renders, 0);
  EXPECT_TRUE(renderer.texts.empty());
}

TEST_F(Button, CaptionIsCentredAndShiftedByTheStateStyle)
{
  auto button = Make();
  struct case_t {
    std::function<void()> step;
    int x, y;
    float blue;
  };
  // Centred: x = 0.1 + (0.2 - 0.04) / 2 = 0.18, y = 0.1 + (0.1 - 0.01) / 2 = 0.145.
  const case_t cases[] = {
      {[] {}, 144, 232, 1.0f},
      {[&] { button->OnMouseMove(0.2f, 0.15f, 0, 0); Frame(*button, 1.0f); }, 152, 264, 0.0f},
      {[&] { button->OnClick(); }, 148, 240, 1.0f},
      {[&] { button->Disable(false); }, 144, 232, 0.5f},
  };
  for (const case_t& c : cases) {
    c.step();
    // Texts accumulate in the renderer, so they are cleared to leave just this step's caption.
    renderer.texts.clear();
    button->Render();
    ASSERT_EQ(renderer.texts.size(), 1u);
    EXPECT_EQ(renderer.texts[0].text, "abcd");
    EXPECT_EQ(renderer.texts[0].x, c.x);
    EXPECT_EQ(renderer.texts[0].y, c.y);
    EXPECT_NEAR(renderer.texts[0].color.z, c.blue, 0.003f);
  }
}

TEST_F(Button, DeltaTextPosReplacesTheCentring)
{
  // DeltaTextPos is measured from the rectangle's top left corner, and the state's DeltaX is still
  // added on top.
  AddFile("placed.txt",
          "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n"
          "Enabled_Charset Color=<1 1 1> DeltaX=0.01 DeltaY=0\n"
          "DeltaTextPos x=0.02 y=0.03\n");
  auto button = Make("placed.txt");
  button->SetAlpha(0.25f);
  button->Render();
  ASSERT_EQ(renderer.texts.size(), 1u);
  EXPECT_EQ(renderer.texts[0].x, 104);  // (0.1 + 0.02 + 0.01) × 800
  EXPECT_EQ(renderer.texts[0].y, 208);  // (0.1 + 0.03) × 1600
  EXPECT_EQ(renderer.texts[0].dissolve, 0.25f);
}

TEST_F(Button, WithoutCharsetOnlyTheBodyAndWithoutBodyOnlyTheCaption)
{
  AddFile("bodyonly.txt", "BodyFile button.lws\n");
  auto body_only = Make("bodyonly.txt");
  body_only->Render();
  EXPECT_EQ(Scene("button.lws")->renders, 1);
  EXPECT_TRUE(renderer.texts.empty());

  AddFile("textonly.txt", "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n");
  // With no BodyFile line the button has no scene, yet Render must still draw the caption.
  auto text_only = Make("textonly.txt");
  text_only->Render();
  EXPECT_EQ(renderer.texts.size(), 1u);
}

TEST_F(Button, FadeSizeShrinksTheBodyTowardItsCentre)
{
  AddFile("fade.txt", "BodyFile button.lws\nFadeSize\n");
  auto button = Make("fade.txt");
  recording_scene_c* body = Scene("button.lws");
  // With FadeSize, alpha drives the size and not the dissolve: 1 is fully shrunk and 0 is full
  // size. The shrunk viewport starts at the rectangle's centre, (0.1 + 0.3) / 2 = 0.2 and (0.1 +
  // 0.2) / 2 = 0.15, and keeps a small non-zero size.
  button->SetAlpha(1.0f);
  Frame(*button, 1.0f);
  EXPECT_NEAR(body->viewport[0], 0.2f, 1e-6f);
  EXPECT_NEAR(body->viewport[1], 0.15f, 1e-6f);
  EXPECT_EQ(body->viewport[2], 0.0051f);
  EXPECT_EQ(body->viewport[3], 0.0051f);
  EXPECT_EQ(body->dissolve, -1.0f);  // untouched
  button->SetAlpha(0.0f);
  Frame(*button, 2.0f);
  // A FadeSize body has 3 / 4 worked into its aspect, 0.5 × 0.75 = 0.375. The plain button below
  // uses height over width alone, 0.5.
  EXPECT_NEAR(body->aspect, (0.1f * 3) / (0.2f * 4), 1e-5f);

  auto plain = Make();
  plain->SetAlpha(0.4f);
  Frame(*plain, 1.0f);
  // Looked up again because the second button has loaded the same scene file since.
  recording_scene_c* plain_body = Scene("button.lws");
  EXPECT_EQ(plain_body->dissolve, 0.4f);
  EXPECT_NEAR(plain_body->aspect, 0.5f, 1e-5f);
  EXPECT_EQ(plain_body->advanced_to, 1.0f);
}

TEST_F(Button, DisablingShowsTheDisabledLookAndStopsTheHover)
{
  auto button = Make();
  button->SetLastProcessTime(3.0f);
  // The argument works the opposite way to the method's name: false disables and true enables.
  // IsDisabled follows the same sense and returns false for a disabled button.
  button->Disable(false);
  EXPECT_FALSE(button->IsDisabled());
  EXPECT_EQ(Scene("button.lws")->start, 40.0f);
  EXPECT_EQ(Scene("button.lws")->origin, 3.0f);
  // Neither a hover nor a click may move a disabled button out of its state.
  button->OnMouseMove(0.2f, 0.15f, 0, 0);
  Frame(*button, 4.0f);
  button->OnClick();
  EXPECT_EQ(button->GetControlState(), control_disabled);
  button->Disable(true);
  EXPECT_TRUE(button->IsDisabled());
  EXPECT_EQ(button->GetControlState(), control_enabled);
}

TEST_F(Button, SoundVolumeReachesBothSounds)
{
  auto button = Make();
  button->SetSoundVolume(-6.0f);
  // The click sound is set first and the hover sound last, so the two newest log entries are read
  // from the end.
  EXPECT_EQ(sound.log.end()[-2], "volume click.wav -6");
  EXPECT_EQ(sound.log.end()[-1], "volume over.wav -6");
  // Without a sound engine the button must still hover, click and accept a volume; it just stays
  // silent.
  button_control_c silent("s", "button.txt", &renderer, nullptr, nullptr);
  silent.SetRectangle({0.1f, 0.1f, 0.3f, 0.2f});
  silent.OnMouseMove(0.2f, 0.15f, 0, 0);
  Frame(silent, 1.0f);
  silent.OnClick();
  silent.SetSoundVolume(-6.0f);
  EXPECT_EQ(silent.GetControlState(), control_action);
}

TEST_F(Button, EmbeddedCheckBoxFollowsTheButton)
{
  AddFile("withbox.txt", "BodyFile button.lws\nCheckBoxControl tick box.txt x=0.01 y=0.02\n");
  auto button = Make("withbox.txt");
  check_box_control_c* box = button->GetCheckBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetName(), "tick");
  // The box sits at the button's corner plus the x and y of its line, 0.1 + 0.01 and 0.1 + 0.02.
  // The same frame also passes the time on to the box's scenes.
  Frame(*button, 2.0f);
  EXPECT_NEAR(box->GetX(), 0.11f, 1e-6f);
  EXPECT_NEAR(box->GetY(), 0.12f, 1e-6f);
  EXPECT_EQ(Scene("tick.lws")->advanced_to, 2.0f);
  button->Disable(false);
  // False means that the box was disabled along with its button.
  EXPECT_FALSE(box->IsDisabled());
  button->Render();
  EXPECT_EQ(Scene("border.lws")->renders, 1);
}

TEST_F(Button, BadControlFilesRaise)
{
  // In order, these lack loop, DeltaY, y, the box's y, and the box's file with its position.
  const char* files[] = {
      "MouseOver start=1 end=2\n",
      "Enabled_Charset Color=<1 1 1> DeltaX=0\n",
      "DeltaTextPos x=0.1\n",
      "CheckBoxControl tick box.txt x=0.1\n",
      "CheckBoxControl tick\n",
  };
  for (const char* file : files) {
    AddFile("bad.txt", file);
    EXPECT_THROW(button_control_c("b", "bad.txt", &renderer, &sound, nullptr), command_error_c) << file;
  }
  AddFile("noscene.txt", "BodyFile nothere.lws\n");
  EXPECT_THROW(button_control_c("b", "noscene.txt", &renderer, &sound, nullptr), file_error_c);
}

TEST_F(Button, OptionButtonShowsItsChosenElement)
{
  option_button_control_c option("opt", "button.txt", &renderer, nullptr, nullptr);
  option.SetRectangle({0.1f, 0.1f, 0.5f, 0.2f});
  option.label = "Detail";
  Frame(option, 1.0f);
  // The text is rebuilt from label and chosen element during the frame. With nothing chosen, the
  // separator remains with nothing after it.
  EXPECT_EQ(option.GetText(), "Detail > ");
  auto element = std::make_unique<button_control_c>("high", "button.txt", &renderer, nullptr, nullptr);
  element->SetText("High");
  // The raw pointer must be taken before the move below empties the unique_ptr. It stays valid
  // because the element itself doesn't move; the elements list then owns it.
  option.chosen = element.get();
  option.elements.push_back(std::move(element));
  Frame(option, 2.0f);
  EXPECT_EQ(option.GetText(), "Detail > High");
}

class GfxButton : public control_test_c {
protected:
  GfxButton()
  {
    AddScene("gfx.lws");
    // No rectangle is set in these tests: what counts as inside comes from picking objects in the
    // scene.
    AddFile("gfx.txt",
            "BodyFile gfx.lws\n"
            "ObjToRayTestName Door\n"
            "Disabled start=40 end=41 loop=0\n"
            "Enabled start=0 end=10 loop=1\n"
            "GoIn start=50 end=52 loop=0\n"
            "GoOut start=60 end=61 loop=0\n"
            "MouseOver start=10 end=20 loop=1 sound=over.wav\n"
            "Action start=20 end=21 loop=0 sound=click.wav\n");
  }
};

TEST_F(GfxButton, ThePointerIsInsideWhenThePickHitsTheNamedObject)
{
  gfx_button_control_c button("g", "gfx.txt", &renderer, &sound, nullptr);
  recording_scene_c* body = Scene("gfx.lws");
  EXPECT_NE(body->near_plane, 1.0f);  // clip planes left as loaded
  // Each entry is a screen area and an object name. The control file says Door and the scene says
  // door, so the match must ignore case.
  body->objects = {{0.0f, 0.0f, 0.5f, 0.5f, "door"}, {0.5f, 0.5f, 1.0f, 1.0f, "Wall"}};
  struct case_t {
    float x, y;
    bool inside;
  };
  const case_t cases[] = {{0.2f, 0.2f, true}, {0.7f, 0.7f, false}, {0.7f, 0.2f, false}};
  for (const case_t& c : cases) {
    button.OnMouseMove(c.x, c.y, 0, 0);
    // The (0, 0) arguments have no influence; the answer depends on the position last given to
    // OnMouseMove.
    EXPECT_EQ(button.IsInside(0, 0), c.inside) << c.x << " " << c.y;
  }
  // Without ObjToRayTestName a hit on any object counts, while empty space is still outside.
  AddFile("any.txt", "BodyFile gfx.lws\n");
  gfx_button_control_c any("a", "any.txt", &renderer, &sound, nullptr);
  Scene("gfx.lws")->objects = {{0.5f, 0.5f, 1.0f, 1.0f, "Wall"}};
  any.OnMouseMove(0.7f, 0.7f, 0, 0);
  EXPECT_TRUE(any.IsInside(0, 0));
  any.OnMouseMove(0.2f, 0.2f, 0, 0);
  EXPECT_FALSE(any.IsInside(0, 0));
}

TEST_F(GfxButton, ClickIsReportedAfterTheAction)
{
  gfx_button_control_c button("g", "gfx.txt", &renderer, &sound, nullptr);
  Scene("gfx.lws")->objects = {{0.0f, 0.0f, 0.5f, 0.5f, "Door"}};
  button.OnMouseMove(0.2f, 0.2f, 0, 0);
  Frame(button, 1.0f);
  EXPECT_EQ(button.GetControlState(), control_mouse_over);
  EXPECT_EQ(sound.log.back(), "play over.wav");
  button.OnClick();
  EXPECT_EQ(sound.log.back(), "play click.wav");
  menu_ret_c ret;
  // Same timing as the plain button: clicked at 1, action one unit long, so 1.5 reads as pressed
  // and 2 as finished.
  Frame(button, 1.5f);
  button.GetState(ret);
  EXPECT_EQ(ret.index, 1);
  Frame(button, 2.0f);
  button.GetState(ret);
  EXPECT_EQ(ret.index, 2);
  EXPECT_EQ(button.GetControlState(), control_mouse_over);
}

TEST_F(GfxButton, GoingInRestoresTheRestingLookAfterTheBlock)
{
  gfx_button_control_c button("g", "gfx.txt", &renderer, &sound, nullptr);
  recording_scene_c* body = Scene("gfx.lws");
  EXPECT_EQ(button.GetGoInTime(), 2.0f);
  EXPECT_EQ(button.GetGoOutTime(), 1.0f);
  button.SetLastProcessTime(1.0f);
  button.GoIn();
  EXPECT_EQ(button.GetControlState(), control_go_in);
  EXPECT_EQ(body->start, 50.0f);
  // Started at 1 with a length of 2, the block is exactly used up at 3 but not yet passed. The
  // next frame, at 3.5, ends it.
  Frame(button, 3.0f);
  EXPECT_EQ(button.GetControlState(), control_go_in);
  Frame(button, 3.5f);
  EXPECT_EQ(button.GetControlState(), control_enabled);
  EXPECT_EQ(body->start, 0.0f);

  // As with the plain button, false disables and true enables.
  button.Disable(false);
  EXPECT_FALSE(button.IsDisabled());
  EXPECT_EQ(body->start, 40.0f);
  button.Disable(true);
  EXPECT_TRUE(button.IsDisabled());
}

} // namespace
} // namespace menu_test
