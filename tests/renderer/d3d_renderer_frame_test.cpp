/*
 * Follows a renderer through its frames on a fake device: opening and closing, clearing, gamma,
 * presenting, capturing, and recovering from a lost device. Most tests create the renderer, clear
 * the recorder so that the calls made during creation do not count, act, and then compare the
 * recorded calls with the renderer's own state. Swap is the centre of the sequence, since it
 * closes an open frame, presents, notices a loss and performs the reset once the device allows it.
 * The glow buffer is checked along the way because it has to be rebuilt after each reset.
 */
#include <gtest/gtest.h>

#include "image/image.h"
#include "renderer/d3d_texture.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

class D3dRendererFrame : public fake_renderer_test_c {
protected:
  // The arguments of the device clears since the recorder was last cleared.
  std::vector<std::vector<uint64>> Clears()
  {
    std::vector<std::vector<uint64>> clears;
    for (const fake_call_t& call : Recorder().GetCalls())
      if (call.name == "Clear")
        clears.push_back(call.args);
    return clears;
  }
};

// Every entry has the same value in all three channels, so a test overwrites just the entries it
// cares about.
std::vector<vector3_c> Ramp(size_t _entries, float _value)
{
  return std::vector<vector3_c>(_entries, vector3_c(_value, _value, _value));
}

// A ramp handed to the protected operation, as the base part's gamma does.
class ramp_renderer_c : public d3d_renderer_c {
public:
  using d3d_renderer_c::d3d_renderer_c;
  using d3d_renderer_c::SetGammaRamp;
};

} // namespace

TEST_F(D3dRendererFrame, FrameOpensOnceAndClosesOnce)
{
  auto renderer = MakeRenderer();
  Recorder().Clear();
  EXPECT_TRUE(renderer->BeginFrame());
  // A second opening is refused and reaches the device no second time, as the count of one
  // BeginScene shows. Closing twice behaves the same way.
  EXPECT_FALSE(renderer->BeginFrame());
  EXPECT_TRUE(Device()->InScene());
  EXPECT_EQ(Recorder().Count("BeginScene"), 1u);
  EXPECT_TRUE(renderer->EndFrame());
  EXPECT_FALSE(renderer->EndFrame());
  EXPECT_FALSE(Device()->InScene());
  EXPECT_EQ(Recorder().Count("EndScene"), 1u);
}

TEST_F(D3dRendererFrame, EmptyViewportSuppressesFrameClearAndCapture)
{
  auto renderer = MakeRenderer();
  // One side of zero length is enough to make the viewport empty, even with a height of 100.
  renderer->SetViewport(0, 0, 0, 100, 1.0f);
  Recorder().Clear();
  EXPECT_FALSE(renderer->BeginFrame());
  renderer->Clear(vector3_c(1, 0, 0), 0, true, true, false, false);
  image_c image;
  renderer->CaptureFrame(image);
  EXPECT_EQ(Recorder().Count("BeginScene"), 0u);
  EXPECT_EQ(Recorder().Count("Clear"), 0u);
  EXPECT_EQ(Recorder().Count("GetFrontBufferData"), 0u);

  renderer->SetViewport(0, 0, 100, 100, 1.0f);
  EXPECT_TRUE(renderer->BeginFrame());
  renderer->Clear(vector3_c(1, 0, 0), 0, true, false, false, false);
  EXPECT_EQ(Recorder().Count("Clear"), 1u);
  // The frame opened above is closed again by Clear, so a caller has to begin a new one before
  // drawing.
  EXPECT_FALSE(renderer->IsInFrame());
}

TEST_F(D3dRendererFrame, ClearSelectsFlagsAndConvertsTheColour)
{
  struct case_t {
    bool target, depth, stencil;
    uint32 config;
    int clears;
    uint flags;
  };
  // Stencil is cleared only when the depth format has stencil bits; otherwise that part is dropped
  // and the rest still goes ahead. When nothing remains to be cleared, the device is not called at
  // all.
  const case_t cases[] = {
      {true, true, true, render_config_stencil_buffer, 1, gfx_clear_target | gfx_clear_zbuffer | gfx_clear_stencil},
      {false, false, true, render_config_stencil_buffer, 1, gfx_clear_stencil},
      {false, false, true, 0, 0, 0},  // a depth format without stencil bits
      {true, false, true, 0, 1, gfx_clear_target},
      {false, false, false, render_config_stencil_buffer, 0, 0},
  };
  for (const case_t& c : cases) {
    auto renderer = MakeRenderer(c.config);
    Recorder().Clear();
    renderer->Clear(vector3_c(1.5f, 0.5f, -0.25f), 7, c.target, c.depth, c.stencil, false);
    auto clears = Clears();
    ASSERT_EQ(int(clears.size()), c.clears);
    if (c.clears) {
      EXPECT_EQ(clears[0][0], c.flags);
      // The channels are clamped and then truncated: 1.5 becomes 1 and gives FF, 0.5 * 255 = 127.5
      // gives 7F, and -0.25 gives 00. The top byte stays zero.
      EXPECT_EQ(clears[0][1], 0x00FF7F00u);
      // The recorder keeps arguments as integers, so the depth of 1.0 is compared by its bit
      // pattern.
      EXPECT_EQ(clears[0][2], GfxFloatBits(1.0f));
      EXPECT_EQ(clears[0][3], 7u);
    }
  }
}

TEST_F(D3dRendererFrame, ClearSetsTheViewportAndUnscissors)
{
  auto renderer = MakeRenderer();
  renderer->SetViewport(10, 20, 300, 200, 1.0f);
  renderer->Clear(vector3_c(0, 0, 0), 0, true, false, false, false);
  const gfx_viewport_t viewport = Device()->GetViewport();
  // The viewport is read from the device after Clear has applied it. The last two values are the
  // depth range, which spans 0 to 1.
  EXPECT_EQ(viewport, (gfx_viewport_t{10, 20, 300, 200, 0.0f, 1.0f}));
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::scissor_test_enable), 0u);
}

TEST_F(D3dRendererFrame, GlowClearLeavesTheGlowBufferBoundAndBlack)
{
  auto renderer = MakeRenderer(render_config_glow_buffer);
  ASSERT_NE(renderer->GetGlowBuffer(), nullptr);
  Recorder().Clear();
  renderer->Clear(vector3_c(1, 1, 1), 0, true, true, false, true);
  auto clears = Clears();
  ASSERT_EQ(clears.size(), 2u);
  // The second clear covers colour only and is black although white was asked for; the requested
  // colour and depth belong to the first.
  EXPECT_EQ(clears[1][0], uint(gfx_clear_target));
  EXPECT_EQ(clears[1][1], 0u);
  std::shared_ptr<gfx_surface_c> target;
  ASSERT_TRUE(GfxSucceeded(Device()->GetRenderTarget(0, target)));
  EXPECT_EQ(target, renderer->GetGlowBuffer()->surface);

  // The next clear goes to the back buffer again.
  renderer->Clear(vector3_c(1, 1, 1), 0, true, false, false, false);
  ASSERT_TRUE(GfxSucceeded(Device()->GetRenderTarget(0, target)));
  EXPECT_NE(target, renderer->GetGlowBuffer()->surface);
}

TEST_F(D3dRendererFrame, GammaRampNeedsExactly256EntriesAndClamps)
{
  d3d_render_config_c config;
  ramp_renderer_c renderer(config);
  ASSERT_TRUE(renderer.CreateDevice(nullptr, false));
  // Covers an empty ramp and one entry on either side of 256. A ramp of the wrong length is
  // ignored without reaching the device.
  for (size_t entries : {0, 255, 257}) {
    renderer.SetGammaRamp(Ramp(entries, 0.5f));
    EXPECT_EQ(Recorder().Count("SetGammaRamp"), 0u) << entries;
  }
  std::vector<vector3_c> ramp = Ramp(256, 0.5f);
  ramp[0] = vector3_c(-1.0f, 0.0f, 2.0f);
  ramp[1] = vector3_c(1.0f, 0.25f, 0.999999f);
  renderer.SetGammaRamp(ramp);
  ASSERT_EQ(Recorder().Count("SetGammaRamp"), 1u);
  const gfx_gamma_ramp_t& stored = Device()->GetGammaRamp();
  EXPECT_EQ(stored.red[0], 0);
  EXPECT_EQ(stored.green[0], 0);
  EXPECT_EQ(stored.blue[0], 65535);
  EXPECT_EQ(stored.red[1], 65535);
  // Scaled by 65535 and truncated, not rounded: 0.25 gives 16383.75, stored as 16383, and 0.999999
  // gives 65534.9, stored as 65534. Entry 0 above shows values outside 0 to 1 being clamped first.
  EXPECT_EQ(stored.green[1], 16383);
  EXPECT_EQ(stored.blue[1], 65534);
  EXPECT_EQ(stored.red[2], 32767);
}

TEST_F(D3dRendererFrame, GammaThroughTheBasePartReachesTheDevice)
{
  auto renderer = MakeRenderer();
  renderer->SetGamma(2.0f, true);
  EXPECT_EQ(Recorder().Count("SetGammaRamp"), 1u);
}

TEST_F(D3dRendererFrame, LostDeviceSkipsFramesUntilItCanBeReset)
{
  auto renderer = MakeRenderer(render_config_glow_buffer);
  const d3d_texture_c* old_glow = renderer->GetGlowBuffer();
  ASSERT_NE(old_glow, nullptr);
  Device()->InjectDeviceLoss();
  renderer->BeginFrame();
  // The renderer learns of the loss here, on presenting, and not at the moment the device is lost.
  renderer->Swap();
  EXPECT_TRUE(renderer->IsDeviceLost());

  Recorder().Clear();
  EXPECT_FALSE(renderer->BeginFrame());
  renderer->Clear(vector3_c(0, 0, 0), 0, true, true, true, true);
  renderer->Swap();  // still lost: presents and asks again, no reset yet
  EXPECT_EQ(Recorder().Count("BeginScene"), 0u);
  EXPECT_EQ(Recorder().Count("Clear"), 0u);
  EXPECT_EQ(Recorder().Count("Reset"), 0u);
  EXPECT_TRUE(renderer->IsDeviceLost());

  Device()->AllowReset();
  // The device may now be reset, and this same call does it and recreates the glow buffers and
  // lighting maps. The small buffer is again 1024 / 8 = 128 wide.
  renderer->Swap();
  EXPECT_EQ(Recorder().Count("Reset"), 1u);
  EXPECT_FALSE(renderer->IsDeviceLost());
  EXPECT_FALSE(Device()->IsLost());
  ASSERT_NE(renderer->GetGlowBuffer(), nullptr);
  EXPECT_EQ(renderer->GetSmallGlowBuffer()->definition.width, 128);
  EXPECT_NE(renderer->GetDiffuseMap(), nullptr);

  Recorder().Clear();
  EXPECT_TRUE(renderer->BeginFrame());
  renderer->Clear(vector3_c(0, 0, 0), 0, true, false, false, true);
  // One clear for the back buffer and one for the glow buffer, so the rebuilt glow buffer is in
  // use and does not merely exist.
  EXPECT_EQ(Recorder().Count("Clear"), 2u);
}

TEST_F(D3dRendererFrame, FailedResetKeepsTheDeviceLostAndRetries)
{
  auto renderer = MakeRenderer(render_config_glow_buffer);
  Device()->InjectDeviceLoss();
  // The device itself permits a reset here, so that Swap attempts one and the recorder's failure
  // is what stops it.
  Device()->AllowReset();
  Recorder().Fail("Reset");
  renderer->Swap();
  EXPECT_TRUE(renderer->IsDeviceLost());
  // The glow buffer was released for the reset and is not recreated when that fails, so callers
  // must expect null until a later Swap succeeds.
  EXPECT_EQ(renderer->GetGlowBuffer(), nullptr);
  Recorder().Succeed("Reset");
  renderer->Swap();
  EXPECT_FALSE(renderer->IsDeviceLost());
  EXPECT_NE(renderer->GetGlowBuffer(), nullptr);
}

TEST_F(D3dRendererFrame, SwapClosesTheFrameBeforePresenting)
{
  auto renderer = MakeRenderer();
  renderer->BeginFrame();
  renderer->Swap();
  EXPECT_FALSE(renderer->IsInFrame());
  EXPECT_EQ(Device()->GetPresentCount(), 1u);
}

TEST_F(D3dRendererFrame, CaptureCopiesTheViewportOfThePresentedFrame)
{
  // With 16 by 8 pixels the highest index is 127, so each pixel's index fits in its lowest byte
  // and identifies it uniquely.
  adapter->desktop_mode = {16, 8, 60, gfx_format_e::x8r8g8b8};
  auto renderer = MakeRenderer();
  std::vector<uint32> front(16 * 8);
  for (uint i = 0; i < front.size(); ++i)
    front[i] = 0xFF000000u | i;
  Device()->SetFrontBuffer(front);
  renderer->SetViewport(3, 2, 5, 4, 1.0f);
  renderer->BeginFrame();
  image_c image;
  renderer->CaptureFrame(image);
  EXPECT_FALSE(renderer->IsInFrame());
  ASSERT_EQ(image.GetWidth(), 5);
  ASSERT_EQ(image.GetHeight(), 4);
  EXPECT_EQ(image.GetFormat(), format_e::bgr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint8* pixel = image.GetData() + y * image.GetPitch() + x * 4;
      // Adds the viewport's origin of 3 and 2 back on: the first captured pixel is 2 * 16 + 3 =
      // 35, and the last, at 4 and 3, is 5 * 16 + 7 = 87.
      EXPECT_EQ(pixel[0], uint8((y + 2) * 16 + x + 3)) << x << "," << y;
    }
}

TEST_F(D3dRendererFrame, FailedCaptureLeavesTheImage)
{
  auto renderer = MakeRenderer();
  // Given a size and format that a capture would not produce, so any change to the image on
  // failure would be noticed.
  image_c image(2, 2, format_e::grayscale);
  Recorder().Fail("GetFrontBufferData");
  renderer->CaptureFrame(image);
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(image.GetFormat(), format_e::grayscale);
}

TEST_F(D3dRendererFrame, DisplaySizeResetsTheDeviceWithTheNewBackBuffer)
{
  auto renderer = MakeRenderer(render_config_glow_buffer);
  renderer->ChangeDisplaySize(800, 600);
  // The reset happens within the call and does not wait for the next Swap. The glow buffer is
  // already rebuilt at the new width when it returns.
  EXPECT_EQ(Recorder().Count("Reset", {800, 600}), 1u);
  EXPECT_EQ(Device()->GetPresentParameters().back_buffer_width, 800u);
  ASSERT_NE(renderer->GetGlowBuffer(), nullptr);
  EXPECT_EQ(renderer->GetGlowBuffer()->definition.width, 800);
}

TEST_F(D3dRendererFrame, WithoutADeviceEverythingIsQuiet)
{
  // CreateDevice is never called, so each operation has to return early. The empty call list at
  // the end shows that neither the adapter nor a device was touched.
  d3d_renderer_c renderer{d3d_render_config_c()};
  renderer.ChangeDisplaySize(640, 480);
  renderer.SetViewport(0, 0, 640, 480, 1.0f);
  EXPECT_FALSE(renderer.BeginFrame());
  renderer.Clear(vector3_c(0, 0, 0), 0, true, true, true, true);
  renderer.Swap();
  image_c image;
  renderer.CaptureFrame(image);
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(Recorder().GetCalls().size(), 0u);
}
