// The fixed-function pixel stage: texture-stage operations and arguments on
// constant textures, bump-map perturbation of the next stage, specular add
// and the fog blend, each against values worked out from the operations.

#include "ff_pipeline_fixture.h"

namespace {

// Stage 0 holds A = 0x804080C0, stage 1 holds B = 0x40804020, the texture
// factor is 0x40102030 (all A8R8G8B8, bytes B, G, R, A in memory).
class ff_stage_test : public ff_pipeline_test {
protected:
  void SetUp() override
  {
    ff_pipeline_test::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // In memory order the bytes read blue, green, red, alpha: C0, 80, 40, 80 is 0x804080C0.
    Device().SetTexture(0, MakeTexture(gfx_format_e::a8r8g8b8, 1, 1, {0xC0, 0x80, 0x40, 0x80}));
    Device().SetTexture(1, MakeTexture(gfx_format_e::a8r8g8b8, 1, 1, {0x20, 0x40, 0x80, 0x40}));
    Device().SetRenderState(gfx_rs_e::texture_factor, 0x40102030);
    // With stage 0 showing its texture, the current colour that reaches stage 1 is A.
    UseTextureStage();
    // Stage 1 samples with the same coordinate set as stage 0, which the bump-map test relies on
    // when it predicts u for the second texture.
    Device().SetTextureStageState(1, gfx_tss_e::tex_coord_index, 0);
  }

  // Gives colour and alpha the same operation and arguments, so the alpha of an expected value
  // follows the same arithmetic as its colours. _arg0 matters only to the three-argument
  // operations, multiply_add and lerp.
  void SetStage(uint _stage, gfx_texture_op_e _op, uint32 _arg1, uint32 _arg2, uint32 _arg0 = gfx_ta_current)
  {
    const gfx_tss_e states[2][4] = {{gfx_tss_e::color_op, gfx_tss_e::color_arg0, gfx_tss_e::color_arg1, gfx_tss_e::color_arg2},
                                    {gfx_tss_e::alpha_op, gfx_tss_e::alpha_arg0, gfx_tss_e::alpha_arg1, gfx_tss_e::alpha_arg2}};
    for (const auto& s : states) {
      Device().SetTextureStageState(_stage, s[0], uint32(_op));
      Device().SetTextureStageState(_stage, s[1], _arg0);
      Device().SetTextureStageState(_stage, s[2], _arg1);
      Device().SetTextureStageState(_stage, s[3], _arg2);
    }
  }
};

TEST_F(ff_stage_test, OperationsCombineTheNextTextureWithTheCurrentColour)
{
  struct case_t {
    gfx_texture_op_e op;
    uint32 arg1;
    uint32 expected;
  };
  using op = gfx_texture_op_e;
  // Values are fractions of 255. For red, B is 0x80 and A is 0x40: modulate gives 128 x 64 / 255 =
  // 32 (0x20), modulate2x doubles that to 0x40, and add gives 0xC0. The blend by B's alpha, about
  // 0.25, gives 32 + 48 = 80 (0x50).
  const case_t cases[] = {
    {op::select_arg1, gfx_ta_texture, 0x40804020},
    {op::select_arg2, gfx_ta_texture, 0x804080C0},
    {op::modulate, gfx_ta_texture, 0x20202018},
    {op::modulate2x, gfx_ta_texture, 0x40404030},
    {op::add, gfx_ta_texture, 0xC0C0C0E0},
    {op::blend_texture_alpha, gfx_ta_texture, 0x70507098},   // B x B.alpha + A x (1 - B.alpha)
    {op::multiply_add, gfx_ta_texture, 0x60304048},          // factor + B x A
    {op::lerp, gfx_ta_texture, 0x704478A2},                  // factor x B + (1 - factor) x A
    {op::select_arg1, gfx_ta_texture | gfx_ta_complement, 0xBF7FBFDF},
    {op::disable, gfx_ta_texture, 0x804080C0},
  };
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    // Argument 2 is A and argument 0 the texture factor in every case, so only the operation and
    // argument 1 vary.
    SetStage(1, c.op, c.arg1, gfx_ta_current, gfx_ta_tfactor);
    Quad(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_TRUE(ColorNear(At(Capture(), 8, 8), c.expected)) << "operation " << uint(c.op);
  }
}

// The member order has to match the flexible vertex format set in ScreenQuad: position with rhw,
// diffuse, specular.
struct lit_screen_vertex_t {
  float x, y, z, rhw;
  uint32 diffuse, specular;
};

// Draws pretransformed vertices, which bypass the transforms and lighting, so both colours reach
// the stages as given. The corners lie half a pixel outside the pixel centres 0 to 15, so the
// strip covers the whole target.
void ScreenQuad(gfx_device_c& _device, uint32 _diffuse, uint32 _specular)
{
  const lit_screen_vertex_t vertices[4] = {
    {-0.5f, -0.5f, 0.5f, 1.0f, _diffuse, _specular},
    {15.5f, -0.5f, 0.5f, 1.0f, _diffuse, _specular},
    {-0.5f, 15.5f, 0.5f, 1.0f, _diffuse, _specular},
    {15.5f, 15.5f, 0.5f, 1.0f, _diffuse, _specular},
  };
  _device.SetFVF(gfx_fvf_xyzrhw | gfx_fvf_diffuse | gfx_fvf_specular);
  EXPECT_EQ(_device.DrawPrimitiveUP(gfx_primitive_e::triangle_strip, 2, vertices, sizeof(lit_screen_vertex_t)), gfx_result_e::ok);
}

TEST_F(ff_stage_test, ArgumentsPickTheirSources)
{
  struct case_t {
    const char* name;
    uint32 argument;
    uint32 expected;
  };
  // Complement subtracts each channel from 0xFF, so specular 0x20103040 becomes 0xDFEFCFBF. Alpha
  // replication copies the diffuse alpha 0x80 into all four channels.
  const case_t cases[] = {
    {"diffuse", gfx_ta_diffuse, 0x80402010},
    {"current on the first stage is the diffuse colour", gfx_ta_current, 0x80402010},
    {"specular", gfx_ta_specular, 0x20103040},
    {"texture factor", gfx_ta_tfactor, 0x40102030},
    {"texture", gfx_ta_texture, 0x804080C0},
    {"alpha replicated", gfx_ta_diffuse | gfx_ta_alpha_replicate, 0x80808080},
    {"complement", gfx_ta_specular | gfx_ta_complement, 0xDFEFCFBF},
  };
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    SetStage(0, gfx_texture_op_e::select_arg1, c.argument, gfx_ta_current);
    ScreenQuad(Device(), 0x80402010, 0x20103040);
    EXPECT_TRUE(ColorNear(At(Capture(), 8, 8), c.expected)) << c.name;
  }
}

// The specular add changes colour but not alpha: 0x40 + 0x30 = 0x70 while alpha stays 0x80, and
// 0xC0 + 0x80 stops at 0xFF. Fog mixes factor x colour + (1 - factor) x fog colour, so white at
// 0.25 towards blue gives 0x40 in red and green and 0xFF in blue.
TEST_F(ff_stage_test, SpecularAddAndFogFollowTheStages)
{
  struct case_t {
    const char* name;
    bool specular, fog;
    uint32 diffuse, specular_color;
    uint32 expected;
  };
  // Transformed vertices carry their fog factor in the specular alpha.
  const case_t cases[] = {
    {"specular off", false, false, 0x80404040, 0xFF303030, 0x80404040},
    {"specular added to the colour", true, false, 0x80404040, 0xFF303030, 0x80707070},
    {"specular add saturates", true, false, 0x80C0C0C0, 0xFF808080, 0x80FFFFFF},
    {"fog factor 0.25 towards blue", false, true, 0xFFFFFFFF, 0x40000000, 0xFF4040FF},
    {"fog factor 1 keeps the colour", false, true, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF},
  };
  Device().SetRenderState(gfx_rs_e::fog_color, 0xFF0000FF);
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    SetStage(0, gfx_texture_op_e::select_arg1, gfx_ta_diffuse, gfx_ta_current);
    // Both switches are written for every case, since the states would otherwise carry over from
    // the row before.
    Device().SetRenderState(gfx_rs_e::specular_enable, c.specular);
    Device().SetRenderState(gfx_rs_e::fog_enable, c.fog);
    ScreenQuad(Device(), c.diffuse, c.specular_color);
    EXPECT_TRUE(ColorNear(At(Capture(), 8, 8), c.expected)) << c.name;
  }
}

TEST_F(ff_stage_test, BumpMapMovesTheNextStagesCoordinates)
{
  // Stage 0 reads (du, dv) = (64 / 127, 0) through its bump matrix; stage 1
  // shows one of four texels: red, green, blue, white from the left.
  Device().SetTexture(0, MakeTexture(gfx_format_e::v8u8, 1, 1, {64, 0}));
  Device().SetTexture(1, MakeTexture(gfx_format_e::a8r8g8b8, 4, 1,
                                     {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The bump operation yields coordinates for stage 1 rather than a colour, so stage 1 selects its
  // own texture and the result shows only where it was sampled.
  Device().SetTextureStageState(0, gfx_tss_e::color_op, uint32(gfx_texture_op_e::bump_env_map));
  Device().SetTextureStageState(0, gfx_tss_e::alpha_op, uint32(gfx_texture_op_e::select_arg1));
  Device().SetTextureStageState(0, gfx_tss_e::alpha_arg1, gfx_ta_current);
  SetStage(1, gfx_texture_op_e::select_arg1, gfx_ta_texture, gfx_ta_current);
  struct case_t {
    float m00;
    uint32 left, right;  // pixels 1 and 9: u = 0.09 and 0.59 before the move
  };
  // The new u is u + m00 x du, with du about 0.504. For m00 = 0.5, pixel 1 moves from 0.09 to
  // 0.34, the green texel, and pixel 9 from 0.59 to 0.84, the white one. For -0.5, pixel 1 reaches
  // -0.16, which wraps to 0.84. dv is 0 and the texture is one row high, so the other matrix
  // entries cannot change the colour.
  const case_t cases[] = {
    {0.0f, 0xFFFF0000, 0xFF0000FF},
    {0.5f, 0xFF00FF00, 0xFFFFFFFF},   // u + 0.25
    {-0.5f, 0xFFFFFFFF, 0xFF00FF00},  // u - 0.25, wrapping on the left
  };
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    Device().SetTextureStageState(0, gfx_tss_e::bump_env_mat00, GfxFloatBits(c.m00));
    Quad(0, 0, 16, 16, 0xFFFFFFFF);
    const std::vector<uint32> pixels = Capture();
    EXPECT_TRUE(ColorNear(At(pixels, 1, 8), c.left)) << "m00 " << c.m00;
    EXPECT_TRUE(ColorNear(At(pixels, 9, 8), c.right)) << "m00 " << c.m00;
  }
}

} // namespace
