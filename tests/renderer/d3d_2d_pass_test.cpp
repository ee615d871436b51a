/*
 * Draws through a renderer on a fake device and checks what the 2D passes leave behind. The
 * fixture makes a renderer with stencil and glow buffers and one map for the tests to draw. The
 * device gives the states as last set, while the recorder counts calls since its last Clear, so a
 * count covers just the draws after it.
 */
#include <gtest/gtest.h>

#include "renderer/d3d_texture.h"
#include "scene/map.h"
#include "scene/texture_def.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

class D3d2dPass : public fake_renderer_test_c {
protected:
  void SetUp() override
  {
    renderer = MakeRenderer(render_config_stencil_buffer | render_config_glow_buffer);
    ASSERT_NE(renderer->GetDevice(), nullptr);
    map = std::make_unique<still_map_c>(texture_def_c(flare_def_c(), 32), renderer.get());
    // Making the renderer and the map may itself call the device; without this the counts in the
    // tests could include those calls.
    Recorder().Clear();
  }
  // The map was made with the renderer, so it goes while the renderer is still there.
  void TearDown() override { map.reset(); }
  uint32 State(gfx_rs_e _state) { return Device()->GetRenderState(_state); }

  std::unique_ptr<d3d_renderer_c> renderer;
  std::unique_ptr<still_map_c> map;
};

} // namespace

TEST_F(D3d2dPass, BlendFactorsFollowOpacityAndFlags)
{
  using b = gfx_blend_e;
  struct case_t {
    float dissolve;
    bool additive, multiply;
    uint32 blending;
    b source, destination;
  };
  // Multiply decides the source factor over additive and opacity: the last row, half dissolved
  // with both flags, expects dest_color and one, with no alpha factor.
  const case_t cases[] = {
      {0.0f, false, false, 0, b::one, b::zero},
      {0.5f, false, false, 1, b::src_alpha, b::inv_src_alpha},
      {0.0f, true, false, 1, b::one, b::one},
      {0.0f, false, true, 1, b::dest_color, b::zero},
      {0.5f, true, true, 1, b::dest_color, b::one},
  };
  for (const case_t& c : cases) {
    Recorder().Clear();
    renderer->DrawMap(*map, c.dissolve, c.additive, c.multiply);
    EXPECT_EQ(Recorder().Count("DrawPrimitiveUP"), 1u) << c.dissolve << c.additive << c.multiply;
    EXPECT_EQ(State(gfx_rs_e::alpha_blend_enable), c.blending);
    // With blending off the factors have no effect, so the first row's one and zero are not
    // compared.
    if (c.blending) {
      EXPECT_EQ(State(gfx_rs_e::src_blend), uint32(c.source)) << c.dissolve << c.additive << c.multiply;
      EXPECT_EQ(State(gfx_rs_e::dest_blend), uint32(c.destination)) << c.dissolve << c.additive << c.multiply;
    }
  }
  Recorder().Clear();
  // Nothing to see means no draw at all: that is 1 for DrawMap and Blend, but 0 for BlendMap.
  renderer->DrawMap(*map, 1.0f, false, false);
  renderer->Blend(vector3_c(), 1.0f, false, false);
  renderer->BlendMap(*map, vector3_c(), 0.0f, false, false);
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP"), 0u);
}

TEST_F(D3d2dPass, DepthOnlyFillLeavesTheColourAndWritesDepth)
{
  ASSERT_TRUE(renderer->Fill(vector3_c(1, 1, 1), 3, false, true, true));
  EXPECT_EQ(State(gfx_rs_e::color_write_enable), 0xFu);  // restored after the draw
  // The mask is back at 0xF by now, so only the recorded call shows that colour was off during the
  // draw.
  EXPECT_EQ(Recorder().Count("SetRenderState", {uint64(gfx_rs_e::color_write_enable), 0}), 1u);
  EXPECT_EQ(State(gfx_rs_e::z_write_enable), 1u);
  EXPECT_EQ(State(gfx_rs_e::z_func), uint32(gfx_cmp_e::always));
  EXPECT_EQ(State(gfx_rs_e::stencil_ref), 3u);
  EXPECT_EQ(State(gfx_rs_e::stencil_pass), uint32(gfx_stencil_op_e::replace));
  // With all three flags off there is nothing to fill, and the result is false.
  EXPECT_FALSE(renderer->Fill(vector3_c(), 0, false, false, false));
}

TEST_F(D3d2dPass, MapsPlacedByPixelClipOnlyWhenOutside)
{
  renderer->DrawMapAt(*map, 10, 10, 0.0f, false, false);
  EXPECT_EQ(State(gfx_rs_e::clipping), 0u);
  EXPECT_EQ(Device()->GetSamplerState(0, gfx_samp_e::mag_filter), uint32(gfx_filter_e::point));
  // At x = -5 the map crosses the left edge, so clipping must come on; at 10, 10 it was off.
  renderer->DrawMapAt(*map, -5, 10, 0.0f, false, false);
  EXPECT_EQ(State(gfx_rs_e::clipping), 1u);
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP"), 2u);
}

TEST_F(D3d2dPass, GlowBlursAtAnEighthAndAddsToTheFrame)
{
  ASSERT_NE(renderer->GetGlowBuffer(), nullptr);
  renderer->SetViewport(0, 0, 100, 80, 1.0f);
  renderer->Glow(1.0f);
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP"), 3u);
  const auto& constants = Device()->GetState().pixel_constants;
  // The blur down set the deltas last: k = (0, k / 10).
  EXPECT_FLOAT_EQ(constants[8][1], 1.0f / 10.0f);
  // Register 7 + k holds the step for k: 80 / 8 gives 10 rows, so register 14 has 7 / 10.
  EXPECT_FLOAT_EQ(constants[14][1], 7.0f / 10.0f);
  float sum = constants[0][0];
  // The centre weight counts once and the seven others twice, one for each side; a sum of 1 keeps
  // the brightness.
  for (int i = 1; i < 8; ++i)
    sum += 2.0f * constants[i][0];
  EXPECT_NEAR(sum, 1.0f, 1e-5f);
  EXPECT_EQ(State(gfx_rs_e::src_blend), uint32(gfx_blend_e::one));
  EXPECT_EQ(State(gfx_rs_e::dest_blend), uint32(gfx_blend_e::one));
  // 100 / 8 is 12.5, cut to 12 columns; 80 / 8 is 10 rows.
  EXPECT_EQ(Recorder().Count("SetViewport", {0, 0, 12, 10}), 1u);
  // A viewport shorter than the display: the blur down runs at its rows.
  EXPECT_EQ(Device()->GetState().textures[0], renderer->GetTallGlowBuffer()->GetBaseTexture());

  // A viewport of the display's height (1024 x 768): the blur down runs at
  // the small buffer's size and a row beyond each edge (128 x 98, the
  // target's own viewport), into the blurred buffer the frame adds.
  Recorder().Clear();
  renderer->SetViewport(0, 0, 1024, 768, 1.0f);
  renderer->Glow(1.0f);
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP"), 3u);
  const d3d_texture_c* blurred = renderer->GetBlurredGlowBuffer();
  ASSERT_NE(blurred, nullptr);
  EXPECT_EQ(Recorder().Count("SetRenderTarget", {0, 1, uint64(reinterpret_cast<uintptr_t>(blurred->texture.get()))}), 1u);
  EXPECT_EQ(Device()->GetState().textures[0], blurred->GetBaseTexture());

  Recorder().Clear();
  // Neither call may draw: the first has no strength, and 7 / 8 cut to a whole number is 0.
  renderer->Glow(0.0f);
  renderer->SetViewport(0, 0, 7, 7, 1.0f);
  renderer->Glow(1.0f);  // no small-buffer texel to blur over
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP"), 0u);
}
