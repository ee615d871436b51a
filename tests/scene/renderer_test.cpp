#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "support/recording_renderer.h"

using velmora_test::recording_renderer_c;

namespace {

struct viewport_case_t {
  int display_width, display_height;
  int x, y, width, height;
  int expected_x, expected_y, expected_width, expected_height;
};

class ViewportClamp : public ::testing::TestWithParam<viewport_case_t> {};

TEST_P(ViewportClamp, KeepsTheRectangleInsideTheDisplay)
{
  const viewport_case_t& c = GetParam();
  recording_renderer_c renderer;
  renderer.ChangeDisplaySize(c.display_width, c.display_height);
  renderer.ClearCalls();

  renderer.SetViewport(c.x, c.y, c.width, c.height, 1.25f);

  EXPECT_EQ(renderer.GetViewportX(), c.expected_x);
  EXPECT_EQ(renderer.GetViewportY(), c.expected_y);
  EXPECT_EQ(renderer.GetViewportWidth(), c.expected_width);
  EXPECT_EQ(renderer.GetViewportHeight(), c.expected_height);
  EXPECT_FLOAT_EQ(renderer.GetViewportAspect(), 1.25f);
  // The implementation sees exactly the clamped rectangle, once.
  ASSERT_EQ(renderer.calls.size(), 1u);
  EXPECT_EQ(renderer.calls[0].operation, "SetViewport");
  EXPECT_EQ(renderer.calls[0].arguments,
            std::to_string(c.expected_x) + " " + std::to_string(c.expected_y) + " " +
                std::to_string(c.expected_width) + " " + std::to_string(c.expected_height));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewportClamp,
    ::testing::Values(
        viewport_case_t{640, 480, -10, 5, 100, 50, 0, 5, 90, 50},
        viewport_case_t{640, 480, 600, 470, 100, 100, 600, 470, 40, 10},
        viewport_case_t{640, 480, 700, 10, 100, 100, 640, 10, 0, 100},  // wholly right of the display
        viewport_case_t{640, 480, 10, 500, 100, 100, 10, 480, 100, 0},   // wholly below
        viewport_case_t{640, 480, -200, -300, 100, 100, 0, 0, 0, 0},     // wholly left and above
        viewport_case_t{640, 480, 0, 0, 640, 480, 0, 0, 640, 480},       // exactly the display
        viewport_case_t{640, 480, 10, 10, -5, -5, 10, 10, 0, 0},         // negative size
        viewport_case_t{640, 480, -2147483647, 0, 2147483647, 10, 0, 0, 0, 10},
        viewport_case_t{640, 480, 5, 5, 2147483647, 2147483647, 5, 5, 635, 475},  // no overflow
        viewport_case_t{0, 0, 10, 10, 10, 10, 0, 0, 0, 0}));                     // no display

struct relative_case_t {
  int display_width, display_height;
  float x, y, width, height;
  int expected_x, expected_y, expected_width, expected_height;
};

class RelativeViewport : public ::testing::TestWithParam<relative_case_t> {};

TEST_P(RelativeViewport, TruncatesFractionsOfTheDisplay)
{
  const relative_case_t& c = GetParam();
  recording_renderer_c renderer;
  renderer.ChangeDisplaySize(c.display_width, c.display_height);

  renderer.SetRelativeViewport(c.x, c.y, c.width, c.height, 1.0f);

  EXPECT_EQ(renderer.GetViewportX(), c.expected_x);
  EXPECT_EQ(renderer.GetViewportY(), c.expected_y);
  EXPECT_EQ(renderer.GetViewportWidth(), c.expected_width);
  EXPECT_EQ(renderer.GetViewportHeight(), c.expected_height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeViewport,
    ::testing::Values(relative_case_t{800, 600, 0, 0, 1, 1, 0, 0, 800, 600},
                      relative_case_t{800, 600, 0.5f, 0.5f, 0.5f, 0.5f, 400, 300, 400, 300},
                      relative_case_t{800, 600, 0.0f, 0.0f, 0.3339f, 0.999f, 0, 0, 267, 599},
                      relative_case_t{800, 600, -0.1f, 0, 0.2f, 1, 0, 0, 80, 600},
                      // Fractions far out of range, or not numbers, saturate
                      // and clamp rather than converting out of the int range.
                      relative_case_t{800, 600, 0, 0, 1e30f, NAN, 0, 0, 800, 0},
                      relative_case_t{800, 600, -1e30f, 0, 1e30f, 1, 0, 0, 0, 600}));

TEST(RendererDisplaySize, SetsSizeAndAspectAndPassesTheArgumentsOn)
{
  struct case_t {
    int width, height;
    float aspect;
    int stored_width, stored_height;
  };
  const case_t cases[] = {
      {800, 600, 1.0f, 800, 600},
      {1280, 1024, 4096.0f / 3840.0f, 1280, 1024},
      {0, 600, 1.0f, 0, 600},
      {-5, 600, 1.0f, 0, 600},
      {640, -1, 1.0f, 640, 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    recording_renderer_c renderer;
    renderer.ChangeDisplaySize(c.width, c.height);
    EXPECT_EQ(renderer.GetDisplayWidth(), c.stored_width);
    EXPECT_EQ(renderer.GetDisplayHeight(), c.stored_height);
    EXPECT_FLOAT_EQ(renderer.GetDisplayAspect(), c.aspect);
    ASSERT_EQ(renderer.calls.size(), 1u);
    // The implementation gets the unclamped arguments.
    EXPECT_EQ(renderer.calls[0].arguments, std::to_string(c.width) + " " + std::to_string(c.height));
  }
}

// The display aspect is the shape of a pixel of the surface shown over a
// monitor of the given proportions: square on a monitor of the surface's
// own shape, whatever that shape is.
TEST(RendererDisplaySize, TakesThePixelShapeFromTheMonitorProportions)
{
  struct case_t {
    int width, height, monitor_width, monitor_height;
    float aspect;
  };
  const case_t cases[] = {
      {1920, 1080, 1920, 1080, 1.0f},
      {1280, 1024, 1280, 1024, 1.0f},
      {1024, 768, 1024, 768, 1.0f},
      {1920, 1080, 16, 9, 1.0f},
      // A 4:3 mode over a wide monitor: pixels a third wider than high.
      {1024, 768, 1920, 1080, 4.0f / 3.0f},
      // On a 4:3 monitor the same as without proportions.
      {1280, 1024, 4, 3, 4096.0f / 3840.0f},
      {1280, 720, 0, 1024, 1.0f},
      {1280, 720, 1280, -1, 1.0f},
      {0, 720, 1280, 720, 1.0f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " + std::to_string(c.monitor_width) +
                 ":" + std::to_string(c.monitor_height));
    recording_renderer_c renderer;
    renderer.ChangeDisplaySize(c.width, c.height, c.monitor_width, c.monitor_height);
    EXPECT_EQ(renderer.GetDisplayWidth(), c.width);
    EXPECT_EQ(renderer.GetDisplayHeight(), c.height);
    EXPECT_FLOAT_EQ(renderer.GetDisplayAspect(), c.aspect);
  }
}

TEST(RendererBase, StartsWithTheDocumentedState)
{
  recording_renderer_c renderer;
  EXPECT_EQ(renderer.GetDisplayWidth(), 0);
  EXPECT_EQ(renderer.GetDisplayHeight(), 0);
  EXPECT_EQ(renderer.GetDisplayAspect(), 1.0f);
  EXPECT_EQ(renderer.GetViewportWidth(), 0);
  EXPECT_EQ(renderer.GetViewportAspect(), 1.0f);
  EXPECT_EQ(renderer.GetBrightness(), 0.0f);
  EXPECT_EQ(renderer.GetContrast(), 0.0f);
  EXPECT_EQ(renderer.GetGamma(), 1.0f);
  EXPECT_EQ(renderer.GetLevels(), 1.0f);
  EXPECT_FALSE(renderer.GetInvert());
  EXPECT_FALSE(renderer.IsGammaRampChanged());
  EXPECT_EQ(renderer.GetLog().GetLength(), 0u);
}

TEST(RendererLog, TakesLinesUntilTheLimitIsReached)
{
  recording_renderer_c renderer;
  renderer.Log("first");
  renderer.Log(nullptr);
  EXPECT_STREQ(renderer.GetLog().GetData(), "first\n\n");

  // Lines go in while the log is shorter than the limit, so the last one
  // may carry it past; after that nothing more is taken.
  const std::string line(1000, 'x');
  while (renderer.GetLog().GetLength() < renderer_c::log_limit) renderer.Log(line.c_str());
  const uint full = renderer.GetLog().GetLength();
  EXPECT_GT(full, renderer_c::log_limit);
  EXPECT_LT(full, renderer_c::log_limit + line.size() + 1);
  renderer.Log("dropped");
  EXPECT_EQ(renderer.GetLog().GetLength(), full);
}

// Scene tests read the frame state off the recorder's log, so it must
// follow the frame rules: 2D operations open the frame, Clear and Swap
// close it, a second BeginFrame changes nothing.
TEST(RecordingRenderer, NotesTheFrameStateOfEachCall)
{
  recording_renderer_c renderer;
  const vector3_c black(0, 0, 0);
  renderer.Clear(black, 0, true, true, false, false);
  renderer.Blend(black, 0.5f, false, false);
  renderer.EndFrame();
  renderer.BeginFrame();
  renderer.BeginFrame();
  renderer.Glow(1.0f);
  renderer.Swap();
  renderer.Fill(black, 0, true, false, false);

  struct expected_t {
    const char* operation;
    bool in_frame;
  };
  const expected_t expected[] = {{"Clear", false},     {"Blend", true},      {"EndFrame", true},
                                 {"BeginFrame", false}, {"BeginFrame", true}, {"Glow", true},
                                 {"Swap", false},      {"Fill", true}};
  ASSERT_EQ(renderer.calls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(renderer.calls[i].operation, expected[i].operation) << i;
    EXPECT_EQ(renderer.calls[i].in_frame, expected[i].in_frame) << i;
    EXPECT_FALSE(renderer.calls[i].in_3d) << i;
  }
  EXPECT_EQ(renderer.calls[0].arguments, "0 0 0 0 1 1 0 0");
}

} // namespace
