// Leaving the game from the front end: after the exit dialog's "Yes" the
// screen dissolves to black in patches while the menus fade, the black
// spreading with every frame until the application quits.
#include "menu_state_fixture.h"

#include "image/image.h"
#include "scene/renderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using velmora_test::menu_state_fixture;

class StateMenuClosing : public menu_state_fixture {
protected:
  // The share of the shown frame's pixels that are black.
  float BlackShare() const
  {
    image_c frame;
    application->GetRenderer()->CaptureFrame(frame);
    EXPECT_TRUE(frame.IsValid());
    if (!frame.IsValid())
      return 0.0f;
    frame.ChangeFormat(format_e::bgra);
    int black = 0;
    for (int y = 0; y < frame.GetHeight(); ++y)
      for (int x = 0; x < frame.GetWidth(); ++x) {
        const uint8* pixel = frame.GetData() + size_t(y) * size_t(frame.GetPitch()) + size_t(x) * 4;
        black += int(pixel[0]) + pixel[1] + pixel[2] < 12 ? 1 : 0;
      }
    return float(black) / float(frame.GetWidth() * frame.GetHeight());
  }
};

TEST_F(StateMenuClosing, TheScreenDissolvesToBlackBeforeTheApplicationQuits)
{
  Click(0.5f, 0.635f); // "Exit" on the main page
  ASSERT_EQ(menu->GetPage(), state_menu_c::page_exit);
  Run(0.6f);
  const float open = BlackShare();
  Click(0.395f, 0.545f); // "Yes"
  ASSERT_GT(menu->GetQuitTime(), 0.0f);
  std::vector<float> shares;
  while (application->GetStatus() == application_c::status_running &&
         application->GetTime() < menu->GetQuitTime() + 0.5f) {
    Frame();
    shares.push_back(BlackShare());
  }
  ASSERT_GE(shares.size(), 3u);
  for (size_t i = 1; i < shares.size(); ++i)
    EXPECT_GE(shares[i] + 0.01f, shares[i - 1]) << "frame " << i;
  EXPECT_LT(shares.front(), 0.7f);
  EXPECT_GT(shares.back(), open + 0.3f);
  EXPECT_GT(shares.back(), 0.85f);
  Run(0.1f);
  EXPECT_EQ(application->GetStatus(), application_c::status_quit);
}

} // namespace
