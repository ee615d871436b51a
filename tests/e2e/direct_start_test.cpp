// A mission started from the command line, played by the real program: its
// title, subtitle and result stand in the middle of the screen, and the
// career stored before it is still there after a win.
#include "played_run.h"

#include "captured_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using velmora_test::ExpectCleanEnd;
using velmora_test::played_run_c;
using velmora_test::run_limit;
using velmora_test::run_settings;

const char* const dogfight = "data\\missions\\mission02.lua";

using colour_test_t = velmora_test::captured_frame_c::test_t;

// The texts' pixels: dark blue titles, dark green results of a win.
bool IsTitleText(int _r, int _g, int _b)
{
  return std::max({_r, _g, _b}) <= 100 && _b >= _r + 30 && _b >= _g + 20;
}

bool IsGreenText(int _r, int _g, int _b)
{
  return _g >= 50 && _g <= 110 && _g > _r + 40 && _g > _b + 30;
}

// Text that a player reads on the sky at a glance stands out from it at
// least this much (the web's guidelines ask 4.5:1 of body text, 3:1 of
// large text).
constexpr float readable_contrast = 3.0f;

struct display_case_t {
  int width;
  int height;
};

class direct_start : public ::testing::TestWithParam<display_case_t> {};

// A pilot whose career has reached the ground base plays the dogfight
// straight from the command line, at the display size the settings hold (a
// headless display offers only its desktop's), and wins it on the career
// test's course: the throttle back, round in a tight circle, the rockets
// firing. The title and subtitle as it opens, the count of the fighters
// down and the result at its end stand in the middle of the screen,
// readable against the sky behind them, and the career keeps what it had.
TEST_P(direct_start, TextsStandInTheMiddleAndAWinKeepsTheCareer)
{
  played_run_c run;
  run.StoreSettings(GetParam().width, GetParam().height, 0.7f, 3);
  run.SetArguments({dogfight});
  run.Run(std::string(run_settings) +
              "0 wait message Dogfight\n"
              "15 capture title.png\n"
              "5 key press Tab\n"
              "0 key down Z\n"
              "0 key down Left\n"
              "0 key down Left Ctrl\n"
              "0 wait message Fighter down\n"
              "5 capture fighter_down.png\n"
              "0 wait message All fighters down\n"
              "0 key up Left Ctrl\n"
              "0 key up Left\n"
              "0 key up Z\n"
              "5 capture result.png\n"
              "0 wait page main\n"
              "5 quit\n",
          run_limit);
  ExpectCleanEnd(run);
  ASSERT_TRUE(run.HasEventsInOrder({"state level", "mission 0", "message Dogfight", "message Three fighters",
                                    "captured title.png", "message Fighter down", "captured fighter_down.png",
                                    "message All fighters down", "captured result.png",
                                    "state menu", "page main"}));
  EXPECT_FALSE(run.HasEventsInOrder({"progress 1"}));
  EXPECT_EQ(run.ReadStoredProgress(), 3);

  struct text_t {
    const char* frame;
    float top, bottom;
    colour_test_t test;
  } const texts[] = {
      {"title.png", 0.29f, 0.335f, IsTitleText},          // "Dogfight"
      {"title.png", 0.34f, 0.385f, IsTitleText},          // its subtitle
      {"fighter_down.png", 0.29f, 0.335f, IsGreenText},   // "Fighter down: 2 left"
      {"result.png", 0.39f, 0.435f, IsGreenText},         // "All fighters down. Well flown!"
  };
  for (const text_t& text : texts) {
    SCOPED_TRACE(testing::Message() << text.frame << " rows " << text.top << " to " << text.bottom);
    const velmora_test::captured_frame_c frame(run.GetPath(text.frame));
    ASSERT_TRUE(frame.IsValid());
    EXPECT_GE(frame.FindTextContrast({0.25f, text.top, 0.75f, text.bottom}), readable_contrast);
    const auto span = frame.FindSpan({0.0f, text.top, 1.0f, text.bottom}, text.test);
    EXPECT_GT(span.count, 50);
    if (span.count > 50) {
      EXPECT_NEAR(span.centre, float(span.width) * 0.5f, 4.0f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, direct_start, ::testing::Values(display_case_t{1024, 768}, display_case_t{800, 600}),
                         [](const ::testing::TestParamInfo<display_case_t>& _info) {
                           return std::to_string(_info.param.width) + "x" + std::to_string(_info.param.height);
                         });

} // namespace
