#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/device.h"
#include "gl_renderer_fixture.h"

namespace {

class D3dRenderer2dGl : public velmora_test::gl_renderer_test_c {
protected:
  uint32 Flags() const override { return render_config_glow_buffer; }

  // Presents and captures the whole display.
  image_c Capture()
  {
    renderer->SetViewport(0, 0, size, size, 1.0f);
    renderer->Swap();
    image_c image;
    renderer->CaptureFrame(image);
    return image;
  }
  // Blue, green and red of a pixel, each within 2 of the expected.
  static void ExpectPixel(const image_c& _image, int _x, int _y, int _blue, int _green, int _red)
  {
    SCOPED_TRACE(testing::Message() << "pixel " << _x << ", " << _y);
    const uint8* pixel = Pixel(_image, _x, _y);
    EXPECT_NEAR(pixel[0], _blue, 2);
    EXPECT_NEAR(pixel[1], _green, 2);
    EXPECT_NEAR(pixel[2], _red, 2);
  }
};

} // namespace

TEST_F(D3dRenderer2dGl, FillCoversOnlyTheViewport)
{
  renderer->Clear(vector3_c(0, 0, 0), 0, true, true, false, false);
  renderer->SetViewport(8, 16, 20, 10, 1.0f);
  EXPECT_TRUE(renderer->Fill(vector3_c(1.0f, 0.0f, 0.0f), 0, true, false, false));
  image_c image = Capture();
  ASSERT_EQ(image.GetWidth(), size);
  ExpectPixel(image, 8, 16, 0, 0, 255);
  ExpectPixel(image, 27, 25, 0, 0, 255);
  ExpectPixel(image, 7, 16, 0, 0, 0);
  ExpectPixel(image, 28, 25, 0, 0, 0);
  ExpectPixel(image, 8, 26, 0, 0, 0);
}

TEST_F(D3dRenderer2dGl, DepthFillLeavesTheColour)
{
  renderer->Clear(vector3_c(0.0f, 0.0f, 1.0f), 0, true, true, false, false);
  EXPECT_TRUE(renderer->Fill(vector3_c(1.0f, 0.0f, 0.0f), 0, false, true, false));
  image_c image = Capture();
  ASSERT_EQ(image.GetWidth(), size);
  ExpectPixel(image, 31, 31, 255, 0, 0);
}

TEST_F(D3dRenderer2dGl, BlendFadesAndAdds)
{
  struct case_t {
    float dissolve;
    bool additive;
    int green;  // over a green of 102 (0.4)
  };
  for (const case_t& c : {case_t{0.5f, false, 178}, case_t{0.0f, true, 255}, case_t{0.75f, true, 165}}) {
    SCOPED_TRACE(testing::Message() << c.dissolve << c.additive);
    renderer->Clear(vector3_c(0.0f, 0.4f, 0.0f), 0, true, true, false, false);
    renderer->Blend(vector3_c(0.0f, 1.0f, 0.0f), c.dissolve, c.additive, false);
    image_c image = Capture();
    ASSERT_EQ(image.GetWidth(), size);
    ExpectPixel(image, 10, 50, 0, c.green, 0);
  }
}

TEST_F(D3dRenderer2dGl, GlowAddsTheBlurredGlowBuffer)
{
  if (!renderer->GetGlowBuffer())
    GTEST_SKIP() << "no glow buffers on this device";
  // Clearing with glow leaves the glow buffer as the target: paint it
  // white as the glowing materials would.
  renderer->Clear(vector3_c(0, 0, 0), 0, true, true, false, true);
  renderer->GetDevice()->Clear(gfx_clear_target, 0xFFFFFFFFu, 1.0f, 0);
  renderer->Glow(0.5f);
  image_c image = Capture();
  ASSERT_EQ(image.GetWidth(), size);
  // A glow buffer white all over blurs to white; both passes weigh by the
  // strength, so a quarter of it is added.
  ExpectPixel(image, 32, 32, 63, 63, 63);
  ExpectPixel(image, 3, 60, 63, 63, 63);

  // No strength, no glow.
  renderer->Clear(vector3_c(0, 0, 0), 0, true, true, false, true);
  renderer->GetDevice()->Clear(gfx_clear_target, 0xFFFFFFFFu, 1.0f, 0);
  renderer->Glow(0.0f);
  ExpectPixel(Capture(), 32, 32, 0, 0, 0);
}

// The glow of a patterned glow buffer, pixel by pixel, against the blur
// worked out here: across at every eighth texel into an eighth of the
// frame, then down from that small picture, filtered, onto the frame. Where
// the passes run and at what size is the device's affair; the picture is
// not.
TEST_F(D3dRenderer2dGl, GlowMatchesTheBlurWorkedOut)
{
  if (!renderer->GetGlowBuffer())
    GTEST_SKIP() << "no glow buffers on this device";
  struct block_t {
    int left, top, right, bottom;
    uint32 color;
    float blue, green, red;
  };
  // The across pass reads columns 8 m - 4 and rows 8 j + 4 (rows 32 and 60
  // too for the shorter viewport) at the edges of their texels: the blocks
  // hold both texels of such an edge alike.
  const block_t blocks[] = {{10, 18, 23, 39, 0xFFFFFFFFu, 1.0f, 1.0f, 1.0f}, {34, 2, 47, 15, 0xFF800000u, 0.0f, 0.0f, 128.0f / 255.0f}};
  renderer->Clear(vector3_c(0, 0, 0), 0, true, true, false, true);
  gfx_device_c* device = renderer->GetDevice();
  for (const block_t& b : blocks) {
    device->SetViewport({uint(b.left), uint(b.top), uint(b.right - b.left), uint(b.bottom - b.top), 0.0f, 1.0f});
    device->Clear(gfx_clear_target, b.color, 1.0f, 0);
  }
  auto glow = [&](int _x, int _y, int _channel) {
    for (const block_t& b : blocks)
      if (_x >= b.left && _x < b.right && _y >= b.top && _y < b.bottom)
        return _channel == 0 ? b.blue : _channel == 1 ? b.green : b.red;
    return 0.0f;
  };
  float weights[8][4];
  d3d_renderer_c::GlowWeights(1.0f, weights);
  constexpr int small = size / 8;
  auto clamp_index = [](int _i, int _n) { return std::clamp(_i, 0, _n - 1); };
  auto byte = [](float _value) { return std::round(std::clamp(_value, 0.0f, 1.0f) * 255.0f) / 255.0f; };
  // The small buffer as the across pass leaves it for a viewport of the
  // display's width and of _height: rows it does not reach keep what an
  // earlier pass left.
  float across[small][small][3] = {};
  auto blur_across = [&](int _height) {
    const int h8 = _height / 8;
    for (int j = 0; j < h8; ++j)
      for (int i = 0; i < small; ++i)
        for (int c = 0; c < 3; ++c) {
          float sum = 0.0f;
          const int row = int(std::floor((float(j) + 0.5f) / float(h8) * float(size)));
          for (int k = -7; k <= 7; ++k)
            sum += weights[std::abs(k)][0] * glow(clamp_index(8 * (i + k) - 4, size), row, c);
          across[j][i][c] = byte(sum);
        }
  };
  // The whole frame against the blur down, filtered, from the small buffer
  // over a viewport of _height: the largest difference and where.
  auto compare = [&](const image_c& _image, int _height, int& _worst, int& _worst_x, int& _worst_y) {
    const int h8 = _height / 8;
    _worst = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        for (int c = 0; c < 3; ++c) {
          float sum = 0.0f;
          const float s = (float(x) + 0.5f) / 8.0f - 1.5f;
          const int i = int(std::floor(s));
          const float f = s - float(i);
          for (int k = -7; k <= 7 && y < _height; ++k) {
            const float t = ((float(y) + 0.5f) / float(_height) + float(k) / float(h8)) * float(small) - 0.5f;
            const int j = int(std::floor(t));
            const float g = t - float(j);
            auto texel = [&](int _i, int _j) { return across[clamp_index(_j, small)][clamp_index(_i, small)][c]; };
            const float top = texel(i, j) * (1.0f - f) + texel(i + 1, j) * f;
            const float bottom = texel(i, j + 1) * (1.0f - f) + texel(i + 1, j + 1) * f;
            sum += weights[std::abs(k)][0] * (top * (1.0f - g) + bottom * g);
          }
          const int expected = int(std::round(std::clamp(sum, 0.0f, 1.0f) * 255.0f));
          const int delta = std::abs(int(Pixel(_image, x, y)[c]) - expected);
          if (delta > _worst) {
            _worst = delta;
            _worst_x = x;
            _worst_y = y;
          }
        }
  };
  // The display's height, where the taps down move by whole texels, then a
  // shorter viewport, where they do not; the small buffer's last row is the
  // first glow's.
  for (const int height : {size, size - 8}) {
    SCOPED_TRACE(testing::Message() << "viewport height " << height);
    renderer->SetViewport(0, 0, size, size, 1.0f);
    renderer->Clear(vector3_c(0, 0, 0), 0, true, true, false, false);
    renderer->SetViewport(0, 0, size, height, 1.0f);
    renderer->Glow(1.0f);
    blur_across(height);
    const image_c image = Capture();
    ASSERT_EQ(image.GetWidth(), size);
    int worst = 0, worst_x = 0, worst_y = 0;
    compare(image, height, worst, worst_x, worst_y);
    // Filtering in the rasteriser works to a few bits less than floats.
    EXPECT_LE(worst, 2) << "at " << worst_x << ", " << worst_y;
  }
}
