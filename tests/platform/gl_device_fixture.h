#pragma once

// A small OpenGL device on a hidden window for pixel read-back tests:
// 16 x 16 A8R8G8B8 back buffer with a D24S8 depth-stencil buffer, shared by
// the tests of a suite and reset to its start state before each test.

#include "platform/graphics/device.h"
#include "platform/graphics/gl_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct screen_vertex_t {
  float x, y, z, rhw;
  uint32 color;
  float u, v;
};

inline constexpr uint gl_device_test_size = 16;
inline constexpr uint screen_fvf = gfx_fvf_xyzrhw | gfx_fvf_diffuse | GfxFvfTexCount(1);

class gl_device_test : public ::testing::Test {
protected:
  static constexpr uint size = gl_device_test_size;

  static void SetUpTestSuite();
public:
  static void ReleaseDevice();
protected:
  void SetUp() override;
  void TearDown() override;

  gfx_device_c& Device() { return *device; }
  gl_adapter_c& Adapter() { return *adapter; }

  // A rectangle covering pixels [_x0, _x1) x [_y0, _y1), clockwise unless
  // _counter_clockwise, drawn from user memory as a strip.
  void Quad(int _x0, int _y0, int _x1, int _y1, uint32 _color, float _z = 0.5f, bool _counter_clockwise = false);
  // Stage 0 shows the texture's colour and alpha.
  void UseTextureStage();
  // A rectangle as above through UseTextureStage, texture coordinates 0..1.
  void TexturedQuad(int _x0, int _y0, int _x1, int _y1, uint32 _color = 0xFFFFFFFF);
  // Presents and reads the presented frame, rows top first, as A8R8G8B8 words.
  std::vector<uint32> Capture();
  // A managed texture of one level filled row by row from _texels.
  std::shared_ptr<gfx_texture_c> MakeTexture(gfx_format_e _format, uint _width, uint _height, const std::vector<uint8>& _texels);

  static std::unique_ptr<gl_adapter_c> adapter;
  static gfx_window_t window;
  static std::unique_ptr<gfx_device_c> device;
  static gfx_present_parameters_t parameters;
};

// Each channel within the tolerance.
::testing::AssertionResult ColorNear(uint32 _actual, uint32 _expected, int _tolerance = 2);
