#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>

#include "image/image.h"
#include "renderer/d3d_renderer.h"
#include "support/graphics_libraries.h"

namespace velmora_test {

// A renderer on the OpenGL device in a hidden window of size x size pixels,
// the whole display as viewport; skipped where no OpenGL device can be made.
class gl_renderer_test_c : public ::testing::Test {
protected:
  static constexpr int size = 64;

  void SetUp() override
  {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("renderer", 0, 0, size, size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
      GTEST_SKIP() << "no window: " << SDL_GetError();
    d3d_render_config_c config;
    config.SetFlags(Flags());
    renderer = std::make_unique<d3d_renderer_c>(config);
    if (!renderer->CreateDevice(window, true))
      GTEST_SKIP() << "no OpenGL device";
    KeepGraphicsLibrariesLoaded();
    renderer->SetViewport(0, 0, size, size, 1.0f);
  }
  void TearDown() override
  {
    renderer.reset();
    if (window)
      SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // The quality flags of the renderer.
  virtual uint32 Flags() const { return 0; }

  // Blue, green, red of a captured pixel.
  static const uint8* Pixel(const image_c& _image, int _x, int _y) { return _image.GetData() + _y * _image.GetPitch() + _x * 4; }

  SDL_Window* window = nullptr;
  std::unique_ptr<d3d_renderer_c> renderer;
};

} // namespace velmora_test
