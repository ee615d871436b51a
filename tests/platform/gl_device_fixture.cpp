/*
 * Keeps one adapter, hidden window and device alive for the whole test program and brings the
 * device to a known state before each test. The first suite set-up creates them, later ones return
 * at once, and a global test environment releases them at the end. SetUp resets, clears and opens
 * a scene, so the drawing helpers can run straight away. Capture ends that scene, presents, copies
 * the front buffer and opens the next scene, which lets a test draw and capture several times
 * before TearDown closes the last one.
 */
#include "gl_device_fixture.h"


#include <SDL2/SDL.h>


#include <cstdio>
#include <cstdlib>
#include <cstring>

std::unique_ptr<gl_adapter_c> gl_device_test::adapter;
gfx_window_t gl_device_test::window = nullptr;
std::unique_ptr<gfx_device_c> gl_device_test::device;
gfx_present_parameters_t gl_device_test::parameters;

namespace {

// One device for the whole program: making a context and its programs is
// the slow part of these tests.
class gl_device_environment_c : public ::testing::Environment {
public:
  void TearDown() override { gl_device_test::ReleaseDevice(); }
};

// Registered while statics are initialised, before the tests run. GoogleTest takes ownership of
// the object, so nothing here deletes it.
const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new gl_device_environment_c);

} // namespace

void gl_device_test::SetUpTestSuite()
{
  // The adapter marks a set-up that has already been tried; a device that could not be made is not
  // tried again.
  if (adapter)
    return;
  adapter = std::make_unique<gl_adapter_c>();
  window = SDL_CreateWindow("test", 0, 0, int(size), int(size), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  parameters = {};
  parameters.back_buffer_width = size;
  parameters.back_buffer_height = size;
  parameters.back_buffer_format = gfx_format_e::a8r8g8b8;
  parameters.enable_auto_depth_stencil = true;
  parameters.auto_depth_stencil_format = gfx_format_e::d24s8;
  parameters.presentation_interval = gfx_present_interval_immediate;
  // A failure is not reported here: the device stays null, and SetUp tells a machine without
  // OpenGL, which skips, from a failed creation.
  if (window && adapter->IsAvailable())
    adapter->CreateDevice(window, gfx_create_hardware_vertex_processing, parameters, device);
}

void gl_device_test::ReleaseDevice()
{
  // The device goes before the window it presents to, and the adapter that made it goes last.
  device.reset();
  if (window)
    SDL_DestroyWindow(window);
  window = nullptr;
  adapter.reset();
}

void gl_device_test::SetUp()
{
  if (!adapter->IsAvailable())
    GTEST_SKIP() << "no OpenGL 4.5 on this machine";
  ASSERT_TRUE(device) << "OpenGL is there but the device could not be made";
  // Must come before the clear and the states below, since it restores the full viewport and the
  // default states.
  ASSERT_EQ(device->Reset(parameters), gfx_result_e::ok);
  ASSERT_EQ(device->Clear(gfx_clear_target | gfx_clear_zbuffer | gfx_clear_stencil, 0xFF000000, 1.0f, 0), gfx_result_e::ok);
  ASSERT_EQ(device->BeginScene(), gfx_result_e::ok);
  device->SetFVF(screen_fvf);
  device->SetRenderState(gfx_rs_e::lighting, 0);
  // Untextured drawing shows the vertex colour and alpha.
  device->SetTextureStageState(0, gfx_tss_e::color_op, uint32(gfx_texture_op_e::select_arg1));
  device->SetTextureStageState(0, gfx_tss_e::color_arg1, gfx_ta_diffuse);
  device->SetTextureStageState(0, gfx_tss_e::alpha_op, uint32(gfx_texture_op_e::select_arg1));
  device->SetTextureStageState(0, gfx_tss_e::alpha_arg1, gfx_ta_diffuse);
}

void gl_device_test::UseTextureStage()
{
  device->SetTextureStageState(0, gfx_tss_e::color_op, uint32(gfx_texture_op_e::select_arg1));
  device->SetTextureStageState(0, gfx_tss_e::color_arg1, gfx_ta_texture);
  device->SetTextureStageState(0, gfx_tss_e::alpha_op, uint32(gfx_texture_op_e::select_arg1));
  device->SetTextureStageState(0, gfx_tss_e::alpha_arg1, gfx_ta_texture);
}

void gl_device_test::TearDown()
{
  // GoogleTest also calls this after a SetUp that skipped or failed, when there may be no device.
  if (device)
    device->EndScene();
}

void gl_device_test::Quad(int _x0, int _y0, int _x1, int _y1, uint32 _color, float _z, bool _counter_clockwise)
{
  // Device pixel centres lie on integers: edges half a pixel before them.
  float x0 = float(_x0) - 0.5f, x1 = float(_x1) - 0.5f, y0 = float(_y0) - 0.5f, y1 = float(_y1) - 0.5f;
  float u0 = 0.0f, u1 = 1.0f;
  if (_counter_clockwise) {
    // Swapping left and right reverses the winding but covers the same pixels. The texture
    // coordinates swap along, so the image is not mirrored.
    std::swap(x0, x1);
    std::swap(u0, u1);
  }
  const screen_vertex_t vertices[4] = {
    {x0, y0, _z, 1.0f, _color, u0, 0.0f},
    {x1, y0, _z, 1.0f, _color, u1, 0.0f},
    {x0, y1, _z, 1.0f, _color, u0, 1.0f},
    {x1, y1, _z, 1.0f, _color, u1, 1.0f},
  };
  EXPECT_EQ(device->DrawPrimitiveUP(gfx_primitive_e::triangle_strip, 2, vertices, sizeof(screen_vertex_t)), gfx_result_e::ok);
}

void gl_device_test::TexturedQuad(int _x0, int _y0, int _x1, int _y1, uint32 _color)
{
  // The stage stays this way afterwards, so a later plain Quad in the same test shows the texture
  // too.
  UseTextureStage();
  Quad(_x0, _y0, _x1, _y1, _color);
}

std::vector<uint32> gl_device_test::Capture()
{
  EXPECT_EQ(device->EndScene(), gfx_result_e::ok);
  EXPECT_EQ(device->Present(), gfx_result_e::ok);
  std::shared_ptr<gfx_surface_c> surface;
  EXPECT_EQ(device->CreateOffscreenPlainSurface(size, size, gfx_format_e::a8r8g8b8, gfx_pool_e::scratch, surface), gfx_result_e::ok);
  // The filler differs from the black of the fixture's clear, so pixels that were not copied are
  // not taken for background.
  std::vector<uint32> pixels(size * size, 0xDEADBEEF);
  if (surface && device->GetFrontBufferData(*surface) == gfx_result_e::ok) {
    gfx_locked_rect_t locked;
    if (surface->LockRect(locked, nullptr, gfx_lock_read_only) == gfx_result_e::ok) {
      // Row by row, because the pitch of the surface may be larger than the 64 bytes of a row.
      for (uint y = 0; y < size; ++y)
        std::memcpy(&pixels[y * size], static_cast<uint8*>(locked.bits) + y * uint(locked.pitch), size * 4);
      surface->UnlockRect();
    }
  } else {
    ADD_FAILURE() << "no front buffer data";
  }
  EXPECT_EQ(device->BeginScene(), gfx_result_e::ok);
  return pixels;
}

std::shared_ptr<gfx_texture_c> gl_device_test::MakeTexture(gfx_format_e _format, uint _width, uint _height, const std::vector<uint8>& _texels)
{
  std::shared_ptr<gfx_texture_c> texture;
  EXPECT_EQ(device->CreateTexture(_width, _height, 1, 0, _format, gfx_pool_e::managed, texture), gfx_result_e::ok);
  if (!texture)
    return nullptr;
  gfx_locked_rect_t locked;
  EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), gfx_result_e::ok);
  const bool compressed = _format == gfx_format_e::dxt1 || _format == gfx_format_e::dxt3 || _format == gfx_format_e::dxt5;
  // Compressed formats store rows of 4 x 4 blocks, rounded up: a height of 5 gives (5 + 3) / 4 = 2
  // rows.
  const uint rows = compressed ? (_height + 3) / 4 : _height;
  // The texels must be tightly packed and divide evenly into the rows: 64 bytes in 4 rows make 16
  // each.
  const uint row_bytes = uint(_texels.size()) / rows;
  for (uint y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8*>(locked.bits) + y * uint(locked.pitch), &_texels[y * row_bytes], row_bytes);
  EXPECT_EQ(texture->UnlockRect(0), gfx_result_e::ok);
  return texture;
}

::testing::AssertionResult ColorNear(uint32 _actual, uint32 _expected, int _tolerance)
{
  for (int shift = 0; shift < 32; shift += 8) {
    // Signed values, so that the difference may fall below zero before its size is taken.
    const int a = int((_actual >> shift) & 0xFF), e = int((_expected >> shift) & 0xFF);
    if (std::abs(a - e) > _tolerance) {
      char text[64];
      std::snprintf(text, sizeof(text), "0x%08X, expected 0x%08X", _actual, _expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}
