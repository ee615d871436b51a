/*
 * Checks what menu controls inherit from any_menu_control_c, together with the helpers around
 * them: animation blocks, the scene loader, the rectangle keys of a control line and the screen
 * ratios. A kind that overrides only OnMouseMove is driven directly, without a menu. Misuse shows
 * as messages that the fixture collects, so a test clears them before a call and compares
 * afterwards. The rectangle and ratio tests need no fixture.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "control_fixture.h"
#include "foundation/command.h"
#include "foundation/file_error.h"
#include "menu/any_menu_control.h"
#include "menu/board_control.h"
#include "menu/menu_rect.h"
#include "support/recording_renderer.h"

namespace menu_test {
namespace {

// A control kind that provides nothing of its own.
class bare_control_c : public any_menu_control_c {
public:
  using any_menu_control_c::any_menu_control_c;
  // Last x handed to OnMouseMove, through which the test sees GoIn move the pointer away.
  float hover_moves_x = 0;
  void OnMouseMove(float _x, float, int, int) override { hover_moves_x = _x; }
};

using ControlBase = control_test_c;

TEST_F(ControlBase, SlotsAKindDoesNotProvideReportTheMisuse)
{
  bare_control_c control("bare", nullptr, &renderer, nullptr, nullptr);
  menu_ret_c ret;
  struct case_t {
    std::function<void()> call;
    const char* message;
  };
  // The texts are compared whole, spelling included, so a change to a message in the control has
  // to be made here too. The slots that answer a bool give false besides reporting.
  const case_t cases[] = {
      {[&] { control.Render(); }, "void any_menu_control_c::Render() -  Virtual!"},
      {[&] { control.Process(1.0f); }, "void any_menu_control_c::Process(float Time) - Virtal!"},
      {[&] { control.ProcessScript(); }, "void any_menu_control_c::ProcessScript() - Virtal!"},
      {[&] { control.AddItem("x"); },
       "void any_menu_control_c::AddItem(char *ItemName)- Nieprawidlowa nazwa kontroliki w additem ??"},
      {[&] { control.RemoveItem("x"); },
       "void any_menu_control_c::RemoveItem(char *ItemName)- Nieprawidlowa nazwa kontroliki??"},
      {[&] { control.Disable(false); }, "void any_menu_control_c::Disable(bool Dis = true) -  virtual!"},
      {[&] { EXPECT_FALSE(control.IsDisabled()); }, "bool any_menu_control_c::IsDisabled() - virtual!"},
      {[&] { control.GetState(ret); }, "void any_menu_control_c::GetState(menu_ret_c &Ret) - virtual!"},
      {[&] { control.SetState(&ret); }, "void any_menu_control_c::SetState(menu_ret_c *Ret) - virtual!"},
      {[&] { EXPECT_FALSE(control.IsInside(0.5f, 0.5f)); }, "any_menu_control_c::IsInside(float x, float y)"},
  };
  for (const case_t& c : cases) {
    messages.clear();
    c.call();
    ASSERT_EQ(messages.size(), 1u) << c.message;
    EXPECT_EQ(messages[0], c.message);
  }
  // The quiet slots.
  messages.clear();
  control.SetSoundVolume(-3.0f);
  control.OnMouseDown();
  control.OnMouseUp();
  control.OnClick();
  control.OnKeyDown(13);
  control.OnKeyUp(13);
  control.OnChar(13);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(control.GetGoInTime(), 0.0f);
  EXPECT_EQ(control.GetGoOutTime(), 0.0f);
  EXPECT_EQ(control.GetControlState(), control_enabled);
  // A control that was never pressed reads as pressed far in the past, so at time 0 no press looks
  // recent.
  EXPECT_EQ(control.GetLastPressTime(), -10000000.0f);
}

TEST_F(ControlBase, GoingInOrOutDropsTheHoverAndRestartsTheHoverTime)
{
  bare_control_c control("bare", nullptr, &renderer, nullptr, nullptr);
  control.SetLastProcessTime(4.5f);
  // Set to 0.3 beforehand so that -1, a place off the 0 to 1 screen, can only come from GoIn. The
  // hover time then restarts at the last process time, 4.5, not at zero.
  control.hover_moves_x = 0.3f;
  control.GoIn();
  EXPECT_EQ(control.hover_moves_x, -1.0f);
  EXPECT_EQ(control.GetHoverStartTime(), 4.5f);
  control.SetLastProcessTime(7.0f);
  control.GoOut();
  EXPECT_EQ(control.GetHoverStartTime(), 7.0f);
  control.SetAlpha(0.25f);
  EXPECT_EQ(control.GetFade(), 0.25f);
}

TEST_F(ControlBase, StringTableLinesOutsideTheTableAreNone)
{
  string_table = {string_c("zero"), string_c("one")};
  bare_control_c control("bare", nullptr, &renderer, nullptr, &string_table);
  EXPECT_STREQ(control.GetStringTableLine(1), "one");
  // With two lines the valid numbers are 0 and 1, so 2 is the first past the end.
  EXPECT_EQ(control.GetStringTableLine(2), nullptr);
  EXPECT_EQ(control.GetStringTableLine(-1), nullptr);
  bare_control_c without("bare", nullptr, &renderer, nullptr, nullptr);
  EXPECT_EQ(without.GetStringTableLine(0), nullptr);
}

TEST_F(ControlBase, AnAnimationBlockPlaysItsRangeFromTheTime)
{
  AddScene("s.lws");
  std::unique_ptr<control_scene_c> scene = LoadControlScene("s.lws", &renderer);
  control_animation_t block;
  block.Set(10.0f, 30.0f, 1);
  block.Play(scene.get(), 2.5f);
  // The cast relies on the fixture's loader making recording_scene_c objects.
  auto* recorded = static_cast<recording_scene_c*>(scene.get());
  EXPECT_EQ(recorded->origin, 2.5f);
  EXPECT_EQ(recorded->start, 10.0f);
  EXPECT_EQ(recorded->end, 30.0f);
  EXPECT_TRUE(recorded->loop);
  EXPECT_EQ(block.start_time, 2.5f);
  EXPECT_EQ(block.GetLength(), 20.0f);
  // Without a scene only the time is kept.
  block.Play(nullptr, 6.0f);
  EXPECT_EQ(block.start_time, 6.0f);
}

TEST_F(ControlBase, ScenesCannotLoadWithoutAReader)
{
  SetControlSceneLoader(nullptr);
  EXPECT_THROW(LoadControlScene("any.lws", &renderer), file_error_c);
  // A loader that answers nothing is a failure too, never a null scene.
  SetControlSceneLoader([](const char*, renderer_c*) { return std::unique_ptr<control_scene_c>(); });
  // Callers can therefore use a returned scene without testing it for null.
  EXPECT_THROW(LoadControlScene("any.lws", &renderer), file_error_c);
}

TEST(MenuRectangle, KeysOfAControlLine)
{
  struct case_t {
    const char* line;
    bool found;
    menu_rect_t expected;
  };
  // x2 is x + w and y2 is y + h, and the corner keys win when both sets are given. A set with one
  // key missing counts as not found.
  const case_t cases[] = {
      {"ButtonControl b f x=0.1 y=0.2 w=0.3 h=0.4", true, {0.1f, 0.2f, 0.1f + 0.3f, 0.2f + 0.4f}},
      {"ButtonControl b f x1=0.1 y1=0.2 x2=0.5 y2=0.6", true, {0.1f, 0.2f, 0.5f, 0.6f}},
      {"ButtonControl b f x=0.9 y=0.9 w=0.1 h=0.1 x1=0.1 y1=0.2 x2=0.5 y2=0.6", true, {0.1f, 0.2f, 0.5f, 0.6f}},
      {"ButtonControl b f x=0.1 y=0.2 w=0.3", false, {7, 7, 7, 7}},
      {"ButtonControl b f x1=0.1 y1=0.2 x2=0.5", false, {7, 7, 7, 7}},
  };
  for (const case_t& c : cases) {
    command_c line(c.line);
    // 7 cannot come from any of the lines, so it shows that the rectangle is left untouched when
    // nothing is found.
    menu_rect_t rectangle{7, 7, 7, 7};
    EXPECT_EQ(ReadMenuRectangle(line, rectangle), c.found) << c.line;
    EXPECT_FLOAT_EQ(rectangle.x1, c.expected.x1) << c.line;
    EXPECT_FLOAT_EQ(rectangle.y1, c.expected.y1) << c.line;
    EXPECT_FLOAT_EQ(rectangle.x2, c.expected.x2) << c.line;
    EXPECT_FLOAT_EQ(rectangle.y2, c.expected.y2) << c.line;
  }
}

TEST(MenuRectangle, AspectIsNeverBelowTheEpsilon)
{
  // Height over width: 0.2 / 0.4 is 0.5. A zero width, a zero height or a negative one gives the
  // epsilon instead, so the result can itself serve as a divisor.
  EXPECT_FLOAT_EQ(ViewportAspect(0.4f, 0.2f), 0.5f);
  EXPECT_EQ(ViewportAspect(0.0f, 0.2f), FLT_EPSILON);
  EXPECT_EQ(ViewportAspect(0.0f, 0.0f), FLT_EPSILON);
  EXPECT_EQ(ViewportAspect(0.5f, 0.0f), FLT_EPSILON);
  EXPECT_EQ(ViewportAspect(0.5f, -1.0f), FLT_EPSILON);
}

// How much a screen made for 4:3 widens a pixel of the display beyond the
// display's own shape.
TEST(MenuRectangle, ScreenStretchIsTheDisplaysShapeAgainst4To3)
{
  EXPECT_EQ(GetScreenStretch(nullptr), 1.0f);
  // The stretch is 4/3 over the monitor's ratio: 1920 x 1080 gives 4 * 1080 / (3 * 1920) = 0.75.
  // The display size changes nothing in these rows: 1024 x 768 on that monitor also gives 0.75,
  // and zero sizes on a 4:3 one give 1.
  struct case_t {
    int width, height, monitor_width, monitor_height;
    float stretch;
  } const cases[] = {
      {800, 600, 800, 600, 1.0f},      {1920, 1080, 1920, 1080, 0.75f}, {1280, 1024, 1280, 1024, 4096.0f / 3840.0f},
      {1024, 768, 1920, 1080, 0.75f},  {1280, 1024, 4, 3, 1.0f},        {0, 0, 4, 3, 1.0f},
      {640, 0, 640, 480, 1.0f},
  };
  for (const case_t& c : cases) {
    velmora_test::recording_renderer_c renderer;
    renderer.ChangeDisplaySize(c.width, c.height, c.monitor_width, c.monitor_height);
    EXPECT_FLOAT_EQ(GetScreenStretch(&renderer), c.stretch) << c.width << "x" << c.height;
  }
}

} // namespace
} // namespace menu_test
