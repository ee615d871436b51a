#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <utility>

#include "image/image.h"
#include "renderer/d3d_renderer.h"
#include "scene/geometry_def.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"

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

  // One frame of the scene at the time, as the level draws it.
  void DrawFrame(scene_c& _scene, float _time = 0.0f)
  {
    _scene.Clear();
    _scene.Advance(_time, true);
    _scene.Prepare();
    renderer->BeginFrame();
    _scene.Render();
    renderer->EndFrame();
    renderer->Swap();
  }

  // Blue, green, red of a captured pixel.
  static const uint8* Pixel(const image_c& _image, int _x, int _y) { return _image.GetData() + _y * _image.GetPitch() + _x * 4; }

  SDL_Window* window = nullptr;
  std::unique_ptr<d3d_renderer_c> renderer;
};

// A box of the half-sides whose faces, seen from outside, wind clockwise,
// with normals and, where asked, texture coordinates 0 … 1 on every face.
inline geometry_def_c Box(const char* _name, const vector3_c& _half = vector3_c(1.0f, 1.0f, 1.0f),
                          bool _texture_coordinates = true)
{
  geometry_def_c definition(_name);
  definition.format = render_op_t(true, 0, 0, true, false, _texture_coordinates ? 1 : 0);
  auto set = std::make_shared<triangle_set_c>();
  struct face_t {
    vector3_c n, u, v;
  };
  const face_t faces[6] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                           {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  for (const face_t& f : faces) {
    const uint32 first = uint32(set->vertices.size());
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, std::pair{1.0f, -1.0f}, std::pair{-1.0f, 1.0f}, std::pair{1.0f, 1.0f}}) {
      vertex_t vertex;
      const vector3_c p = f.n + f.u * x + f.v * y;
      vertex.position = vector3_c(p.x * _half.x, p.y * _half.y, p.z * _half.z);
      vertex.normal = f.n;
      if (_texture_coordinates)
        vertex.texture_coordinates[0] = vector2_c((x + 1.0f) * 0.5f, (1.0f - y) * 0.5f);
      set->vertices.push_back(vertex);
    }
    set->triangles.push_back({first, first + 2, first + 1});
    set->triangles.push_back({first + 1, first + 2, first + 3});
  }
  definition.primitive_sets.push_back(set);
  return definition;
}

} // namespace velmora_test
