/*
 * Draws through a renderer backed by OpenGL and judges the result by the pixels it captures back.
 * The frame tests clear or draw, swap, then capture, and compare single pixels or count bright and
 * dark ones, since exact glyph shapes are not fixed here. The last test leaves pixels aside and
 * follows the adapter instead: who shares it, and when the context it probed with passes to a
 * device.
 */
#include <gtest/gtest.h>

#include "platform/graphics/gl_adapter.h"
#include "scene/font.h"
#include "gl_renderer_fixture.h"

namespace {

class D3dRendererGl : public velmora_test::gl_renderer_test_c {
protected:
  // The captured frame of white text, about 30 pixels high, on the
  // background, with the font's shadow kind.
  image_c DrawWhiteText(const vector3_c& _background, const char16_t* _text, int _shadow)
  {
    font_def_c definition("Arial", 240.0f);
    definition.quality = 1;
    // The shadow kind travels in reserved_flag; the callers here pass 0 for none and 2 for the
    // dark one.
    definition.reserved_flag = _shadow;
    font_c font(definition, renderer.get());
    renderer->Clear(_background, 0, true, true, false, false);
    const vector3_c white(1, 1, 1);
    renderer->DrawText(font, 2, 2, size, size, _text, &white, 0.0f);
    renderer->Swap();
    image_c image;
    renderer->CaptureFrame(image);
    return image;
  }
  template <class test_t>
  static int CountGreen(const image_c& _image, test_t _test)
  {
    int count = 0;
    for (int y = 0; y < _image.GetHeight(); ++y)
      for (int x = 0; x < _image.GetWidth(); ++x)
        count += _test(Pixel(_image, x, y)[1]);
    return count;
  }
};

} // namespace

TEST_F(D3dRendererGl, ClearedFrameIsPresentedAndCaptured)
{
  EXPECT_EQ(renderer->GetDisplayWidth(), size);
  renderer->Clear(vector3_c(1.0f, 0.5f, 0.0f), 0, true, true, false, false);
  renderer->BeginFrame();
  renderer->EndFrame();
  renderer->Swap();
  image_c image;
  renderer->CaptureFrame(image);
  ASSERT_EQ(image.GetWidth(), size);
  ASSERT_EQ(image.GetHeight(), size);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{size - 1, size - 1}, std::pair{31, 17}}) {
    const uint8* pixel = Pixel(image, x, y);
    EXPECT_EQ(pixel[0], 0);
    // 0.5 * 255 is 127.5, which may land on 127 or 128, hence the tolerance of 1. Red 1.0 shows up
    // in byte 2 and blue 0 in byte 0, so pixels are stored blue first.
    EXPECT_NEAR(pixel[1], 127, 1);
    EXPECT_EQ(pixel[2], 255);
  }

  // A smaller viewport clears and captures only itself.
  renderer->SetViewport(8, 8, 16, 16, 1.0f);
  renderer->Clear(vector3_c(0.0f, 0.0f, 1.0f), 0, true, false, false, false);
  renderer->Swap();
  renderer->CaptureFrame(image);
  ASSERT_EQ(image.GetWidth(), 16);
  // Blue is byte 0 and red byte 2: the old orange had 255 in byte 2, so a 0 there shows the new
  // clear reached the last corner.
  EXPECT_EQ(Pixel(image, 0, 0)[0], 255);
  EXPECT_EQ(Pixel(image, 15, 15)[2], 0);
}

TEST_F(D3dRendererGl, TextLeavesGlyphsOnTheFrame)
{
  image_c image = DrawWhiteText(vector3_c(0, 0, 0), u"IH", 0);
  ASSERT_EQ(image.GetWidth(), size);
  int lit = CountGreen(image, [](uint8 _green) { return _green > 200; });
  // The lower bound shows that glyphs were drawn at all, the upper one that they are not a filled
  // box.
  EXPECT_GT(lit, 20);
  EXPECT_LT(lit, size * size / 2);
}

TEST_F(D3dRendererGl, ShadowDarkensBesideTheGlyphs)
{
  image_c image = DrawWhiteText(vector3_c(0.5f, 0.5f, 0.5f), u"L", 2);
  ASSERT_EQ(image.GetWidth(), size);
  EXPECT_GT(CountGreen(image, [](uint8 _green) { return _green > 200; }), 10);
  // The background is about 127, so it falls in neither count: above 200 is glyph, below 100 is
  // shadow.
  EXPECT_GT(CountGreen(image, [](uint8 _green) { return _green < 100; }), 10);
}

// Start-up opens OpenGL once: every holder of the adapter shares it, and the
// first device takes over the context the adapter probed with.
TEST_F(D3dRendererGl, OneAdapterAndOneProbeServeEveryHolder)
{
  auto* adapter = dynamic_cast<gl_adapter_c*>(renderer->GetAdapter());
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(d3d_renderer_c::CreateAdapter().get(), renderer->GetAdapter());
  EXPECT_FALSE(adapter->HoldsProbe());

  // The old renderer has to go first. While it holds the adapter, CreateAdapter returns that same
  // one, whose probe is already taken.
  renderer.reset();
  std::shared_ptr<gfx_adapter_c> fresh = d3d_renderer_c::CreateAdapter();
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(static_cast<gl_adapter_c&>(*fresh).HoldsProbe());
  // The full-screen renderer switches the display and makes its device with
  // the one adapter.
  d3d_render_config_c config;
  fullscreen_d3d_renderer_c full_screen(window, config, d3d_display_config_c());
  EXPECT_EQ(full_screen.GetAdapter(), fresh.get());
  EXPECT_FALSE(static_cast<gl_adapter_c&>(*fresh).HoldsProbe());
  ASSERT_NE(full_screen.GetDevice(), nullptr);
}
