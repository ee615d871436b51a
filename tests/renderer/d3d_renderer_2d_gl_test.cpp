#include <gtest/gtest.h>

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
