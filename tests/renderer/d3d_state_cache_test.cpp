/*
 * Runs a renderer on a fake device and checks which settings reach that device, with what values,
 * and which are dropped as repeated, unsupported or out of range. A test opens the renderer, calls
 * its setters, then looks at two sources: the recorder, which counts the calls made to the device,
 * and the device itself, which holds the values now in force. Tests that need other device
 * capabilities change the adapter's caps before opening, so that the renderer is created with
 * them. Where only later calls matter, the recorder is cleared halfway, which leaves the device's
 * values alone.
 */
#include <gtest/gtest.h>

#include "platform/graphics/fake_shaders.h"
#include "scene/light.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

class D3dStateCache : public fake_renderer_test_c {
protected:
  // Must run before anything that uses the renderer, which is null until then. The calls made
  // while the renderer is created are cleared from the recorder, so that a test's counts start at
  // zero. A failed ASSERT here leaves only this function, not the test that called it.
  void Open(uint32 _flags = render_config_stencil_buffer)
  {
    renderer = MakeRenderer(_flags);
    ASSERT_NE(renderer->GetDevice(), nullptr);
    Recorder().Clear();
  }
  // Counts the calls that set this one state, whatever value they carried; State below reads the
  // value instead. A dropped call shows only in the count, since the value is the same either way.
  size_t States(gfx_rs_e _state) { return Recorder().Count("SetRenderState", {uint64(_state)}); }
  uint32 State(gfx_rs_e _state) { return Device()->GetRenderState(_state); }
  std::unique_ptr<d3d_renderer_c> renderer;
};

} // namespace

TEST_F(D3dStateCache, AStateSetTwiceReachesTheDeviceOnce)
{
  Open();
  // The second round repeats the first exactly, so a count of 1 below shows two things: the first
  // call was sent, and the repeat was not.
  for (int i = 0; i < 2; ++i) {
    renderer->SetBlending(true, gfx_blend_e::src_alpha, gfx_blend_e::inv_src_alpha);
    renderer->SetCullMode(gfx_cull_e::ccw);
    renderer->SetPointSize(4.0f, false);
    renderer->SetTextureFactor(vector3_c(1, 0, 0), 0.5f);
    renderer->SetMaterial(vector3_c(0.1f, 0.1f, 0.1f), vector3_c(1, 1, 1), vector3_c(), 10.0f, 1.0f);
    d3d_fog_t fog;
    fog.mode = 1;
    fog.density = 7.0f;
    renderer->SetFog(&fog, false);
  }
  EXPECT_EQ(States(gfx_rs_e::alpha_blend_enable), 1u);
  EXPECT_EQ(States(gfx_rs_e::src_blend), 1u);
  EXPECT_EQ(States(gfx_rs_e::cull_mode), 1u);
  EXPECT_EQ(States(gfx_rs_e::point_size), 1u);
  EXPECT_EQ(States(gfx_rs_e::texture_factor), 1u);
  EXPECT_EQ(States(gfx_rs_e::fog_density), 0u);  // clamped to 1, the density the device already has
  EXPECT_EQ(Recorder().Count("SetMaterial"), 1u);
  EXPECT_EQ(State(gfx_rs_e::fog_vertex_mode), uint32(gfx_fog_e::exp));
  EXPECT_EQ(GfxBitsFloat(State(gfx_rs_e::fog_density)), 1.0f);
  // Alpha 0.5 gives 0.5 * 255 = 127.5, cut to 127 or 0x7F, in the top byte; red 1 gives 0xFF in
  // the next.
  EXPECT_EQ(State(gfx_rs_e::texture_factor), 0x7FFF0000u);
  // Black specular: neither colour nor power reach the material.
  EXPECT_EQ(Device()->GetState().material.power, 0.0f);
}

TEST_F(D3dStateCache, DepthOffTurnsWritingOffAndKeepsTheFunction)
{
  Open();
  renderer->SetDepth(true, true, gfx_cmp_e::less_equal);
  // With the test off, the write flag and the function passed here are both overruled: writing
  // goes to 0 and greater never replaces less_equal.
  renderer->SetDepth(false, true, gfx_cmp_e::greater);
  EXPECT_EQ(State(gfx_rs_e::z_write_enable), 0u);
  EXPECT_EQ(State(gfx_rs_e::z_func), uint32(gfx_cmp_e::less_equal));
  Recorder().Clear();
  renderer->SetDepth(true, false, gfx_cmp_e::less_equal);
  // The device kept less_equal through the switch-off, so turning the test on again with that
  // function needs no new z_func, only z_enable.
  EXPECT_EQ(States(gfx_rs_e::z_func), 0u);
  EXPECT_EQ(States(gfx_rs_e::z_enable), 1u);
}

TEST_F(D3dStateCache, PinnedToTheFarPlaneEverythingIsTestedAtDepthOneAndNothingWritten)
{
  Open();
  renderer->d3d_setup_c::SetViewport(10, 20, 300, 200);
  renderer->SetDepth(true, true, gfx_cmp_e::less);
  renderer->PinToFarPlane(true);
  // The viewport in use moves to the far plane at once.
  EXPECT_EQ(Device()->GetViewport(), (gfx_viewport_t{10, 20, 300, 200, 1.0f, 1.0f}));
  struct case_t {
    bool test, write;
    gfx_cmp_e function;
  };
  // Each case asks for something pinning must overrule: no test, a function that is not
  // less_equal, or writing. At depth 1 a test with less would fail against a buffer cleared to 1,
  // while less_equal passes wherever nothing nearer was drawn.
  for (const case_t& c : {case_t{false, false, gfx_cmp_e::less}, case_t{true, true, gfx_cmp_e::greater},
                          case_t{false, true, gfx_cmp_e::always}}) {
    renderer->SetDepth(c.test, c.write, c.function);
    EXPECT_NE(State(gfx_rs_e::z_enable), uint32(gfx_zbuffer_e::off));
    EXPECT_EQ(State(gfx_rs_e::z_write_enable), 0u);
    EXPECT_EQ(State(gfx_rs_e::z_func), uint32(gfx_cmp_e::less_equal));
  }
  // A viewport set while pinned takes the new rectangle but keeps both ends of its depth range at
  // 1.
  renderer->d3d_setup_c::SetViewport(0, 0, 64, 64);
  EXPECT_EQ(Device()->GetViewport(), (gfx_viewport_t{0, 0, 64, 64, 1.0f, 1.0f}));
  // Unpinned, the depth range and what drawing asks for count again.
  renderer->PinToFarPlane(false);
  EXPECT_EQ(Device()->GetViewport(), (gfx_viewport_t{0, 0, 64, 64, 0.0f, 1.0f}));
  renderer->SetDepth(true, true, gfx_cmp_e::less);
  EXPECT_EQ(State(gfx_rs_e::z_write_enable), 1u);
  EXPECT_EQ(State(gfx_rs_e::z_func), uint32(gfx_cmp_e::less));
  // The same request that pinning overruled in the loop now really turns the test off.
  renderer->SetDepth(false, true, gfx_cmp_e::less);
  EXPECT_EQ(State(gfx_rs_e::z_enable), uint32(gfx_zbuffer_e::off));
}

TEST_F(D3dStateCache, StencilNeedsAStencilBuffer)
{
  Open(0);
  ASSERT_FALSE(renderer->HasStencilBuffer());
  renderer->SetStencil(true, 0, gfx_cmp_e::less, gfx_stencil_op_e::keep, gfx_stencil_op_e::keep, gfx_stencil_op_e::keep);
  // Counts every render state, not just the stencil ones: without the buffer the whole call is
  // dropped, even though it asks for stencil to be enabled.
  EXPECT_EQ(Recorder().Count("SetRenderState"), 0u);
}

TEST_F(D3dStateCache, AlphaReferenceIsTheThresholdAsAByte)
{
  Open();
  // The threshold is held to 0 to 1, multiplied by 255 and cut, not rounded: 0.01 gives 2.55 and
  // so 2, 0.5 gives 127.5 and so 127, while 1.5 and -1 end at 255 and 0.
  const std::pair<float, uint32> cases[] = {{0.01f, 2}, {1.5f, 255}, {-1.0f, 0}, {0.5f, 127}};
  for (auto [threshold, reference] : cases) {
    renderer->SetAlphaTest(true, threshold);
    EXPECT_EQ(State(gfx_rs_e::alpha_ref), reference) << threshold;
  }
}

TEST_F(D3dStateCache, VertexFormatsSelectScreenSpaceOrADeclaration)
{
  Open();
  renderer->SetVertexFormat(0, render_op_t(false, 0, 0, false, true, 2));
  EXPECT_EQ(Device()->GetState().fvf, uint32(gfx_fvf_xyzrhw | gfx_fvf_diffuse | GfxFvfTexCount(2)));
  // The first stream gives five elements and the second adds its own position and normal, which
  // makes the seven expected below.
  renderer->SetVertexFormat(0, render_op_t(true, 2, 3, true, false, 1), render_op_t(true, 0, 0, true, false, 0), true, 2);
  const auto& declaration = Device()->GetState().declaration;
  ASSERT_NE(declaration, nullptr);
  EXPECT_EQ(declaration->GetElements().size(), 7u);  // position, weights, indices, normal, texcoord, second stream
  // Tweening wins over blending.
  EXPECT_EQ(State(gfx_rs_e::vertex_blend), uint32(gfx_vertex_blend_e::tweening));
  EXPECT_EQ(State(gfx_rs_e::indexed_vertex_blend_enable), 0u);
  // Without a second stream there is no tweening, so blending counts again: one matrix index and
  // no stored weights select weights0, with indexed blending on.
  renderer->SetVertexFormat(0, render_op_t(true, 0, 1, true, false, 1), render_op_t(), true, 1);
  EXPECT_EQ(State(gfx_rs_e::vertex_blend), uint32(gfx_vertex_blend_e::weights0));
  EXPECT_EQ(State(gfx_rs_e::indexed_vertex_blend_enable), 1u);
}

TEST_F(D3dStateCache, StagesBeyondTheDeviceAreIgnoredAndBumpScalesTheMatrix)
{
  adapter->caps.max_texture_blend_stages = 2;
  Open();
  // With two stages the valid numbers are 0 and 1, so stage 2 is the first one past the end.
  renderer->SetStage(2, {gfx_texture_op_e::select_arg1, gfx_ta_current, gfx_ta_texture, gfx_ta_current}, {}, nullptr);
  EXPECT_EQ(Recorder().Count("SetTextureStageState"), 0u);
  d3d_setup_c::stage_op_t bump{gfx_texture_op_e::bump_env_map};
  renderer->SetStage(1, bump, {gfx_texture_op_e::select_arg1, gfx_ta_current, gfx_ta_current, gfx_ta_current}, nullptr, -1, nullptr, 0.25f);
  EXPECT_EQ(GfxBitsFloat(Device()->GetTextureStageState(1, gfx_tss_e::bump_env_mat00)), 0.25f);
  EXPECT_EQ(GfxBitsFloat(Device()->GetTextureStageState(1, gfx_tss_e::bump_env_mat11)), 0.25f);
  // A bump stage takes no arguments.
  EXPECT_EQ(Recorder().Count("SetTextureStageState", {1, uint64(gfx_tss_e::color_arg1)}), 0u);
}

TEST_F(D3dStateCache, LightsTakeTypeFalloffAndAreSetOnlyWhenChanged)
{
  Open();
  ASSERT_GE(renderer->GetLightSlotCount(), 1u);
  light_c light("Lamp");
  light.SetType(light_point);
  light.ClearFlags(light_affect_specular);
  light.SetFalloff(true, false);
  light.SetFalloffDistance(10.0f);
  renderer->SetLight(0, light);
  renderer->SetLight(0, light);
  EXPECT_EQ(Recorder().Count("SetLight"), 1u);
  const gfx_light_t& set = Device()->GetState().lights[0].light;
  EXPECT_EQ(set.type, gfx_light_type_e::point);
  // The falloff distance of 10 becomes a linear attenuation of 1 / 10 = 0.1 and a range of 250, 25
  // times the distance.
  EXPECT_FLOAT_EQ(set.range, 250.0f);
  EXPECT_FLOAT_EQ(set.attenuation1, 0.1f);
  EXPECT_EQ(set.specular, gfx_color_value_t{});
  // Slots count from 0, so the slot count itself is the first invalid slot; the call is ignored
  // and the count stays at 1.
  renderer->SetLight(renderer->GetLightSlotCount(), light);
  EXPECT_EQ(Recorder().Count("SetLight"), 1u);
}

TEST_F(D3dStateCache, ShaderConstantsGoToTheRegisterOfTheirName)
{
  Open();
  renderer->SetVertexConstantByName(9, "depth", 5.0f);
  EXPECT_EQ(Device()->GetState().vertex_constants[5][0], 5.0f);
  matrix44_c matrix;
  matrix.m[0][3] = 7.0f;  // row 0, column 3 lands in register 3, x
  renderer->SetVertexConstantMatrixByName(12, "transform", matrix);
  EXPECT_EQ(Device()->GetState().vertex_constants[3][0], 7.0f);
  Recorder().Clear();
  // Neither an unknown name nor entry 0 leads to a register, so both values are dropped rather
  // than written to some default place.
  renderer->SetVertexConstantByName(9, "no such name", 1.0f);
  renderer->SetVertexConstantByName(0, "depth", 1.0f);
  EXPECT_EQ(Recorder().Count("SetVertexShaderConstantF"), 0u);
  const float weights[4] = {1, 2, 3, 4};
  // The last argument counts registers of four floats, not floats: one register takes all of
  // weights, and its fourth component is 4.
  renderer->SetPixelConstantByName(1, "weight", weights, 1);
  EXPECT_EQ(Device()->GetState().pixel_constants[0][3], 4.0f);
}

TEST_F(D3dStateCache, VertexShadersFallBackToVersionOneOnOlderDevices)
{
  adapter->caps.vertex_shader_version = GfxShaderVersion(1, 1);
  adapter->caps.pixel_shader_version = GfxShaderVersion(1, 4);
  Open();
  for (int entry : {4, 5, 6, 8}) {
    // The query says no for these entries, yet selecting a vertex format with them still binds a
    // shader, one of version 1.1.
    EXPECT_FALSE(renderer->HasVertexShader(entry, true)) << entry;
    renderer->SetVertexFormat(entry, render_op_t(true, 0, 0, true, false, 1));
    auto* shader = dynamic_cast<fake_vertex_shader_c*>(Device()->GetState().vertex_shader.get());
    ASSERT_NE(shader, nullptr) << entry;
    EXPECT_EQ(shader->GetVersion(), GfxShaderVersion(1, 1));
  }
  // Pixel shaders get no such substitute: selecting one that the device cannot run leaves none
  // bound.
  EXPECT_FALSE(renderer->HasPixelShader(1));
  renderer->SetPixelShader(1);
  EXPECT_EQ(Device()->GetState().pixel_shader, nullptr);
}

TEST_F(D3dStateCache, ResetBringsBackTheDefaults)
{
  Open();
  renderer->SetBlending(true, gfx_blend_e::one, gfx_blend_e::one);
  renderer->SetCullMode(gfx_cull_e::cw);
  Device()->InjectDeviceLoss();
  // The order matters: this Swap meets the lost device, and the next one can reset it only once
  // AllowReset has been called.
  renderer->Swap();
  Device()->AllowReset();
  renderer->Swap();
  ASSERT_FALSE(renderer->IsDeviceLost());
  EXPECT_EQ(State(gfx_rs_e::alpha_blend_enable), 0u);
  EXPECT_EQ(State(gfx_rs_e::cull_mode), uint32(gfx_cull_e::none));
  Recorder().Clear();
  // The same blending as before the loss. It has to be sent again, because the reset put the
  // device back to defaults; a cache that still remembered the old values would drop the call and
  // leave blending off.
  renderer->SetBlending(true, gfx_blend_e::one, gfx_blend_e::one);
  EXPECT_EQ(States(gfx_rs_e::dest_blend), 1u);
}

TEST_F(D3dStateCache, FilteringIsLinearByDefaultOnAnAnisotropicDevice)
{
  adapter->caps.max_anisotropy = 16;
  Open();
  ASSERT_EQ(renderer->GetMaxAnisotropy(), 16u);
  renderer->SetSampler(0, true, true, false, 0);
  EXPECT_EQ(Device()->GetSamplerState(0, gfx_samp_e::min_filter), uint32(gfx_filter_e::linear));
  EXPECT_EQ(Device()->GetSamplerState(0, gfx_samp_e::mag_filter), uint32(gfx_filter_e::linear));
  EXPECT_EQ(Device()->GetSamplerState(0, gfx_samp_e::mip_filter), uint32(gfx_filter_e::linear));
  EXPECT_EQ(Recorder().Count("SetSamplerState", {0, uint64(gfx_samp_e::max_anisotropy)}), 0u);

  // Asked for explicitly, anisotropy is used up to what the device offers.
  ASSERT_TRUE(renderer->Setup(renderer->GetDevice(), d3d_info_c::hardware_processing, false, true, 4, 64));
  // The same sampler call as before now gives anisotropic filtering, and the 64 passed to Setup is
  // cut to the 16 the device offers.
  renderer->SetSampler(0, true, true, false, 0);
  EXPECT_EQ(Device()->GetSamplerState(0, gfx_samp_e::min_filter), uint32(gfx_filter_e::anisotropic));
  EXPECT_EQ(Device()->GetSamplerState(0, gfx_samp_e::max_anisotropy), 16u);
}
