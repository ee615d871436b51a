#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "image/image.h"
#include "renderer/d3d_renderer.h"
#include "scene/font.h"
#include "support/graphics_libraries.h"

namespace {

// A renderer on the OpenGL device in a hidden window; skipped where no
// OpenGL device can be made.
class D3dRendererGl : public ::testing::Test {
protected:
  static constexpr int size = 64;

  void SetUp() override
  {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("renderer", 0, 0, size, size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
      GTEST_SKIP() << "no window: " << SDL_GetError();
    renderer = std::make_unique<d3d_renderer_c>(d3d_render_config_c());
    if (!renderer->CreateDevice(window, true))
      GTEST_SKIP() << "no OpenGL device";
    velmora_test::KeepGraphicsLibrariesLoaded();
    renderer->SetViewport(0, 0, size, size, 1.0f);
  }
  void TearDown() override
  {
    renderer.reset();
    if (window)
      SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Blue, green, red of a captured pixel.
  static const uint8* Pixel(const image_c& _image, int _x, int _y) { return _image.GetData() + _y * _image.GetPitch() + _x * 4; }

  // The captured frame of white text, about 30 pixels high, on the
  // background, with the font's shadow kind.
  image_c DrawWhiteText(const vector3_c& _background, const char16_t* _text, int _shadow)
  {
    font_def_c definition("Arial", 240.0f);
    definition.quality = 1;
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

  SDL_Window* window = nullptr;
  std::unique_ptr<d3d_renderer_c> renderer;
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
    EXPECT_NEAR(pixel[1], 127, 1);
    EXPECT_EQ(pixel[2], 255);
  }

  // A smaller viewport clears and captures only itself.
  renderer->SetViewport(8, 8, 16, 16, 1.0f);
  renderer->Clear(vector3_c(0.0f, 0.0f, 1.0f), 0, true, false, false, false);
  renderer->Swap();
  renderer->CaptureFrame(image);
  ASSERT_EQ(image.GetWidth(), 16);
  EXPECT_EQ(Pixel(image, 0, 0)[0], 255);
  EXPECT_EQ(Pixel(image, 15, 15)[2], 0);
}

TEST_F(D3dRendererGl, TextLeavesGlyphsOnTheFrame)
{
  image_c image = DrawWhiteText(vector3_c(0, 0, 0), u"IH", 0);
  ASSERT_EQ(image.GetWidth(), size);
  int lit = CountGreen(image, [](uint8 _green) { return _green > 200; });
  EXPECT_GT(lit, 20);
  EXPECT_LT(lit, size * size / 2);
}

TEST_F(D3dRendererGl, ShadowDarkensBesideTheGlyphs)
{
  image_c image = DrawWhiteText(vector3_c(0.5f, 0.5f, 0.5f), u"L", 2);
  ASSERT_EQ(image.GetWidth(), size);
  EXPECT_GT(CountGreen(image, [](uint8 _green) { return _green > 200; }), 10);
  EXPECT_GT(CountGreen(image, [](uint8 _green) { return _green < 100; }), 10);
}
