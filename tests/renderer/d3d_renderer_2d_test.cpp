/*
 * Checks the renderer's 2D passes (fill, blend, maps and glow) on a fake device, by counting draws
 * and reading the states they leave. SetUp makes a renderer with a stencil buffer; a test that
 * needs other flags or capabilities calls Make again. Most tests run a table of cases and compare
 * blend factors, stages and samplers after each draw. The last two work out the glow's weights and
 * follow its passes from buffer to buffer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "renderer/d3d_texture.h"
#include "scene/camera.h"
#include "scene/map.h"
#include "scene/texture_def.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

class D3dRenderer2d : public fake_renderer_test_c {
protected:
  // Clears the recorder at the end, so that the counts start after the device has been set up.
  void Make(uint32 _flags = render_config_stencil_buffer)
  {
    renderer = MakeRenderer(_flags);
    ASSERT_NE(renderer->GetDevice(), nullptr);
    Recorder().Clear();
  }
  void SetUp() override { Make(); }

  uint32 State(gfx_rs_e _state) { return Device()->GetState().render[uint(_state)]; }
  size_t Draws() { return Recorder().Count("DrawPrimitiveUP"); }
  // The flare map: 32 x 32 with mipmaps.
  std::unique_ptr<still_map_c> FlareMap(int _size = 32)
  {
    // The map is made for the current renderer, so a test creates it after its last call of Make.
    return std::make_unique<still_map_c>(texture_def_c(flare_def_c(), _size), renderer.get());
  }
  struct blending_t {
    uint32 enable, source, destination;
    // Lets a check compare the switch and both factors in one go.
    bool operator==(const blending_t&) const = default;
  };
  // The factors count only while blending is on.
  blending_t Blending()
  {
    if (!State(gfx_rs_e::alpha_blend_enable))
      return {0, 0, 0};
    return {1, State(gfx_rs_e::src_blend), State(gfx_rs_e::dest_blend)};
  }

  std::unique_ptr<d3d_renderer_c> renderer;
};

constexpr uint32 B(gfx_blend_e _blend) { return uint32(_blend); }

} // namespace

TEST_F(D3dRenderer2d, FillWritesOnlyTheChosenBuffers)
{
  struct case_t {
    bool target, depth, stencil, write_masks;
    bool drawn;
    uint32 color_writes;
    uint32 blending, source, destination;
  };
  const uint32 all = 0xF;
  // One buffer is chosen at a time, and the last row chooses none: Fill then returns false and
  // draws nothing. A fill that leaves the colour alone turns the colour writes off for its draw,
  // if the device has write masks.
  const case_t cases[] = {
    {true, false, false, true, true, all, 0, 0, 0},
    {false, true, false, true, true, 0, 0, 0, 0},
    // Without write masks the colour is kept by blending it onto itself.
    {false, true, false, false, true, all, 1, B(gfx_blend_e::zero), B(gfx_blend_e::one)},
    {false, false, true, true, true, 0, 0, 0, 0},
    {false, false, false, true, false, all, 0, 0, 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << c.depth << c.stencil << c.write_masks);
    // Set in the adapter before Make, so that the new renderer finds the capability as the case
    // wants it.
    if (c.write_masks)
      adapter->caps.primitive_misc_caps |= gfx_pmisc_color_write_enable;
    else
      adapter->caps.primitive_misc_caps &= ~uint(gfx_pmisc_color_write_enable);
    Make();
    EXPECT_EQ(renderer->Fill(vector3_c(1.0f, 0.0f, 0.0f), 7, c.target, c.depth, c.stencil), c.drawn);
    EXPECT_EQ(Draws(), c.drawn ? 1u : 0u);
    if (!c.drawn)
      continue;
    // The mask of the fill's draw; every channel is writable again after it.
    if (c.write_masks && c.color_writes == 0) {
      EXPECT_EQ(Recorder().Count("SetRenderState", {uint64(gfx_rs_e::color_write_enable), 0}), 1u);
    }
    EXPECT_EQ(State(gfx_rs_e::color_write_enable), all);
    EXPECT_EQ(Blending(), (blending_t{c.blending, c.source, c.destination}));
    // Depth is written only while the depth test is on, so a depth fill switches it on with a
    // comparison that passes everywhere. Any other fill keeps it off and leaves the depth as it
    // was.
    EXPECT_EQ(State(gfx_rs_e::z_enable), c.depth ? uint32(gfx_zbuffer_e::on) : uint32(gfx_zbuffer_e::off));
    EXPECT_EQ(State(gfx_rs_e::z_write_enable), uint32(c.depth));
    if (c.depth) {
      EXPECT_EQ(State(gfx_rs_e::z_func), uint32(gfx_cmp_e::always));
    }
    EXPECT_EQ(State(gfx_rs_e::stencil_enable), uint32(c.stencil));
    if (c.stencil) {
      // The 7 given to Fill becomes the reference, and replace writes it wherever the fill covers.
      EXPECT_EQ(State(gfx_rs_e::stencil_ref), 7u);
      EXPECT_EQ(State(gfx_rs_e::stencil_func), uint32(gfx_cmp_e::always));
      EXPECT_EQ(State(gfx_rs_e::stencil_pass), uint32(gfx_stencil_op_e::replace));
    }
    // The vertices are already in screen space and carry their own colour, so no texture stage is
    // needed.
    EXPECT_EQ(Device()->GetState().fvf, uint(gfx_fvf_xyzrhw | gfx_fvf_diffuse));
    EXPECT_EQ(Device()->GetState().stage[0][uint(gfx_tss_e::color_op)], uint32(gfx_texture_op_e::disable));
  }
}

TEST_F(D3dRenderer2d, StencilFillNeedsAStencilBuffer)
{
  // Without a stencil buffer a fill of the stencil alone has nothing to write and returns false.
  // Asked for together with depth, the stencil is passed over and the depth is still filled.
  Make(0);
  EXPECT_FALSE(renderer->Fill(vector3_c(), 1, false, false, true));
  EXPECT_EQ(Draws(), 0u);
  EXPECT_TRUE(renderer->Fill(vector3_c(), 1, false, true, true));
  EXPECT_EQ(Draws(), 1u);
}

TEST_F(D3dRenderer2d, BlendFactorsFollowOpacityAndFlags)
{
  struct case_t {
    float dissolve;
    bool additive, multiply;
    blending_t expected;
  };
  // Opacity is one minus the dissolve, so 0.25 adds the source at 0.75 of its strength. A plain
  // opaque blend needs no blending at all. Multiplying at a dissolve of 0.5 gives destination *
  // (source + 1 - 0.5), so part of the old picture stays.
  const case_t cases[] = {
    {0.0f, false, false, {0, 0, 0}},
    {0.5f, false, false, {1, B(gfx_blend_e::src_alpha), B(gfx_blend_e::inv_src_alpha)}},
    {0.0f, true, false, {1, B(gfx_blend_e::one), B(gfx_blend_e::one)}},
    {0.25f, true, false, {1, B(gfx_blend_e::src_alpha), B(gfx_blend_e::one)}},
    {0.0f, false, true, {1, B(gfx_blend_e::dest_color), B(gfx_blend_e::zero)}},
    {0.5f, false, true, {1, B(gfx_blend_e::dest_color), B(gfx_blend_e::inv_src_alpha)}},
  };
  auto map = FlareMap();
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dissolve << c.additive << c.multiply);
    renderer->Blend(vector3_c(0.2f, 0.4f, 0.6f), c.dissolve, c.additive, c.multiply);
    EXPECT_EQ(Blending(), c.expected);
    renderer->DrawMap(*map, c.dissolve, c.additive, c.multiply);
    EXPECT_EQ(Blending(), c.expected);
  }
  // Blend and DrawMap must choose the same factors, so each of the six rows draws twice, 12 draws
  // in all.
  EXPECT_EQ(Draws(), 2 * std::size(cases));
}

TEST_F(D3dRenderer2d, InvisibleOrOutOfPassDrawsNothing)
{
  auto map = FlareMap();
  const vector3_c grey(0.5f, 0.5f, 0.5f);
  renderer->Blend(grey, 1.0f, false, false);
  renderer->DrawMap(*map, 1.0f, false, false);
  renderer->DrawMapAt(*map, 0, 0, 2.0f, false, false);
  // The amount here runs the other way from a dissolve: 0 reveals nothing and 1 the whole map.
  renderer->BlendMap(*map, grey, 0.0f, false, false);
  // Every ordered comparison with a NaN is false, so a check for a dissolve of 1 or more would not
  // catch it; it must count as invisible too.
  renderer->Blend(grey, std::numeric_limits<float>::quiet_NaN(), false, false);
  renderer->Glow(1.0f);  // no glow buffers
  EXPECT_EQ(Draws(), 0u);

  // Inside the 3D pass the 2D passes wait.
  camera_c camera("Camera");
  ASSERT_TRUE(renderer->Begin3D(d3d_scene_state_t(), camera, {}, nullptr));
  // Fill reports the refusal by returning false; the other passes return nothing, so the draw
  // count has to show it.
  EXPECT_FALSE(renderer->Fill(grey, 0, true, true, true));
  renderer->Blend(grey, 0.0f, false, false);
  renderer->DrawMapAt(*map, 0, 0, 0.0f, false, false);
  EXPECT_EQ(Draws(), 0u);
  renderer->End3D();

  Device()->InjectDeviceLoss();
  renderer->Swap();
  // Makes sure the loss has been noticed, as otherwise the checks below would not be about a lost
  // device.
  ASSERT_TRUE(renderer->IsDeviceLost());
  Recorder().Clear();
  EXPECT_FALSE(renderer->Fill(grey, 0, true, true, true));
  renderer->Blend(grey, 0.0f, false, false);
  renderer->DrawMap(*map, 0.0f, false, false);
  EXPECT_EQ(Draws(), 0u);
}

TEST_F(D3dRenderer2d, MapStagesAndSamplers)
{
  auto map = FlareMap();
  // A reference to the device's state and not a copy, so the checks after each draw read what that
  // draw has left.
  const auto& state = Device()->GetState();
  auto sampler = [&](gfx_samp_e _state) { return state.sampler[0][uint(_state)]; };

  renderer->DrawMap(*map, 0.0f, false, false);
  // Colour comes from the texture but alpha from the vertices, which is how the dissolve reaches
  // the blending.
  EXPECT_EQ(state.stage[0][uint(gfx_tss_e::color_op)], uint32(gfx_texture_op_e::select_arg1));
  EXPECT_EQ(state.stage[0][uint(gfx_tss_e::color_arg1)], uint32(gfx_ta_texture));
  EXPECT_EQ(state.stage[0][uint(gfx_tss_e::alpha_arg1)], uint32(gfx_ta_diffuse));
  EXPECT_EQ(state.stage[1][uint(gfx_tss_e::color_op)], uint32(gfx_texture_op_e::disable));
  EXPECT_EQ(sampler(gfx_samp_e::mip_filter), uint32(gfx_filter_e::linear));  // the flare has mipmaps
  EXPECT_EQ(sampler(gfx_samp_e::mag_filter), uint32(gfx_filter_e::linear));
  EXPECT_EQ(sampler(gfx_samp_e::address_u), uint32(gfx_address_e::clamp));
  EXPECT_EQ(state.fvf, uint(gfx_fvf_xyzrhw | gfx_fvf_diffuse | GfxFvfTexCount(1)));
  EXPECT_EQ(state.textures[0], dynamic_cast<d3d_texture_c*>(map->GetTexture(0))->GetBaseTexture());

  // At its own size: pixel exact.
  renderer->DrawMapAt(*map, 4, 4, 0.0f, false, false);
  // Each texel falls on one pixel, so filtering could only blur the map.
  EXPECT_EQ(sampler(gfx_samp_e::mip_filter), uint32(gfx_filter_e::none));
  EXPECT_EQ(sampler(gfx_samp_e::mag_filter), uint32(gfx_filter_e::point));

  // Revealed by alpha: the threshold 0.25 hides alpha below 0.75.
  renderer->BlendMap(*map, vector3_c(1, 1, 1), 0.25f, false, false);
  EXPECT_EQ(State(gfx_rs_e::alpha_test_enable), 1u);
  // 0.75 * 255 is 191.25, kept as 191. Alpha now comes from the texture, as it is the map's own
  // alpha that decides which pixels show.
  EXPECT_EQ(State(gfx_rs_e::alpha_ref), 191u);
  EXPECT_EQ(state.stage[0][uint(gfx_tss_e::alpha_arg1)], uint32(gfx_ta_texture));
  EXPECT_EQ(Blending(), (blending_t{0, 0, 0}));
  renderer->BlendMap(*map, vector3_c(1, 1, 1), 1.0f, true, true);
  EXPECT_EQ(State(gfx_rs_e::alpha_ref), 0u);
  // With both flags set the result is destination * (source + 1): the map brightens what is there.
  EXPECT_EQ(Blending(), (blending_t{1, B(gfx_blend_e::dest_color), B(gfx_blend_e::one)}));
  // One draw each from DrawMap and DrawMapAt, and two from BlendMap.
  EXPECT_EQ(Draws(), 3u + 1u);
}

TEST_F(D3dRenderer2d, MapAtClipsOnlyWhenItLeavesTheViewport)
{
  auto map = FlareMap(32);
  renderer->SetViewport(100, 100, 200, 100, 1.0f);
  struct case_t {
    int x, y;
    uint32 clipping;
  };
  // Positions count from the corner of the viewport, which is 200 x 100. The 32 x 32 map just fits
  // at (168, 68), as 168 + 32 = 200 and 68 + 32 = 100; one pixel further needs clipping. At the
  // largest int, x + 32 would overflow, so the edge must be tested without that sum.
  const case_t cases[] = {
    {0, 0, 0}, {168, 68, 0}, {169, 0, 1}, {0, 69, 1}, {-1, 0, 1}, {0, -1, 1}, {std::numeric_limits<int>::max(), 0, 1},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    renderer->DrawMapAt(*map, c.x, c.y, 0.0f, false, false);
    EXPECT_EQ(State(gfx_rs_e::clipping), c.clipping);
  }
  // Leaving the viewport only turns clipping on; the map is still drawn in all seven cases.
  EXPECT_EQ(Draws(), std::size(cases));
  // The 2D passes draw in the renderer's viewport.
  const gfx_viewport_t& viewport = Device()->GetState().viewport;
  EXPECT_EQ(viewport.x, 100u);
  EXPECT_EQ(viewport.width, 200u);
}

TEST_F(D3dRenderer2d, GlowWeightsSumToTheStrength)
{
  float weights[8][4];
  d3d_renderer_c::GlowWeights(0.8f, weights);
  // The middle tap counts once and the seven others twice, as they are used on both sides: 15 taps
  // in all. The weights fall off from the middle, and their sum is the strength.
  float sum = weights[0][0];
  for (int i = 1; i < 8; ++i) {
    sum += 2.0f * weights[i][0];
    EXPECT_LT(weights[i][0], weights[i - 1][0]);
    EXPECT_EQ(weights[i][1], weights[i][0]);
    EXPECT_EQ(weights[i][3], 1.0f);
  }
  EXPECT_NEAR(sum, 0.8f, 1e-5f);
  // exp(-49 / 18) against exp(0).
  EXPECT_NEAR(weights[7][0] / weights[0][0], 0.0657f, 1e-3f);
}

TEST_F(D3dRenderer2d, GlowBlursAcrossIntoTheSmallBufferDownIntoTheTallOneThenOntoTheFrame)
{
  Make(render_config_glow_buffer);
  ASSERT_NE(renderer->GetGlowBuffer(), nullptr);
  ASSERT_NE(renderer->GetTallGlowBuffer(), nullptr);
  renderer->SetViewport(16, 24, 100, 60, 1.0f);
  // Making the renderer and setting the viewport also leave calls behind, and the counts below are
  // exact.
  Recorder().Clear();
  renderer->Glow(0.5f);
  ASSERT_EQ(Draws(), 3u);

  // The first pass: into the small buffer, an eighth of the viewport
  // (100 x 60 gives 12 x 7 at (2, 3)), with blending off.
  EXPECT_EQ(Recorder().Count("SetViewport", {2, 3, 12, 7}), 1u);
  // The recorder keeps pointers as plain numbers, so the texture's address is compared in that
  // form; the back buffer is recorded as 0.
  const uint64 small = uint64(reinterpret_cast<uintptr_t>(renderer->GetSmallGlowBuffer()->texture.get()));
  const uint64 back_buffer = 0;
  EXPECT_EQ(Recorder().Count("SetRenderTarget", {0, 1, small}), 1u);
  EXPECT_EQ(Recorder().Count("SetRenderTarget", {0, 1, back_buffer}), 1u);
  // The eight weights serve both directions and are sent once. The seven offsets in registers 8 to
  // 14 are sent twice, first for the blur across and then for the blur down.
  EXPECT_EQ(Recorder().Count("SetPixelShaderConstantF", {0, 8}), 1u);
  EXPECT_EQ(Recorder().Count("SetPixelShaderConstantF", {8, 7}), 2u);
  // The second pass: a viewport shorter than the display, so into the tall
  // buffer, the small one's width at the viewport's rows.
  const uint64 tall = uint64(reinterpret_cast<uintptr_t>(renderer->GetTallGlowBuffer()->texture.get()));
  EXPECT_EQ(Recorder().Count("SetRenderTarget", {0, 1, tall}), 1u);
  const uint64 tall_width = uint64(renderer->GetSmallGlowBuffer()->definition.width);
  // The rows stay where they are in the frame, from 24 on and 60 high; only the width is that of
  // the small buffer.
  EXPECT_EQ(Recorder().Count("SetViewport", {0, 24, tall_width, 60}), 1u);

  // What the last pass leaves: the frame, added to from the tall buffer,
  // vertical deltas of k / 7 in registers 8 .. 14.
  const auto& state = Device()->GetState();
  EXPECT_NE(state.render_targets[0], renderer->GetSmallGlowBuffer()->surface);
  EXPECT_NE(state.render_targets[0], renderer->GetTallGlowBuffer()->surface);
  // The blur ran in the glow shader, which is put away afterwards.
  EXPECT_EQ(Recorder().Count("SetPixelShader"), 2u);
  EXPECT_EQ(state.pixel_shader, nullptr);
  EXPECT_EQ(Blending(), (blending_t{1, B(gfx_blend_e::one), B(gfx_blend_e::one)}));
  EXPECT_EQ(state.viewport.x, 16u);
  EXPECT_EQ(state.viewport.width, 100u);
  EXPECT_FLOAT_EQ(state.pixel_constants[8][0], 0.0f);
  // The 7 is the height of the small picture, 60 / 8 in whole numbers, so one step down is one of
  // its rows and the seventh offset reaches 1.
  EXPECT_FLOAT_EQ(state.pixel_constants[8][1], 1.0f / 7.0f);
  EXPECT_FLOAT_EQ(state.pixel_constants[14][1], 1.0f);
  float weights[8][4];
  d3d_renderer_c::GlowWeights(0.5f, weights);
  for (int i = 0; i < 8; ++i)
    EXPECT_FLOAT_EQ(state.pixel_constants[i][0], weights[i][0]);
  EXPECT_EQ(state.textures[0], renderer->GetTallGlowBuffer()->GetBaseTexture());
  // Linear, as the narrow tall buffer is stretched to the width of the viewport.
  EXPECT_EQ(state.sampler[0][uint(gfx_samp_e::mag_filter)], uint32(gfx_filter_e::linear));
  EXPECT_EQ(state.fvf, uint(gfx_fvf_xyzrhw | GfxFvfTexCount(1)));
  EXPECT_EQ(State(gfx_rs_e::color_vertex), 0u);

  // A viewport under eight pixels has nothing to blur.
  renderer->SetViewport(0, 0, 7, 60, 1.0f);
  Recorder().Clear();
  renderer->Glow(1.0f);
  EXPECT_EQ(Draws(), 0u);
}
