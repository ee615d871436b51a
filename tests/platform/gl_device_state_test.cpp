// Blending, alpha test, stencil and depth tests of the OpenGL device.

#include "gl_device_fixture.h"

namespace {

// Draws flat-coloured rectangles under chosen render states and compares captured pixels with
// colours worked out beforehand. The table-driven tests clear, set states, draw and capture once
// per case. Render states persist between draws, so a loop sets again whatever it varies. Stencil
// and depth values are not read back directly: a second rectangle, whose test depends on the
// stored value, turns them into a visible colour.
uint32 Centre(const std::vector<uint32>& _pixels)
{
  return _pixels[8 * gl_device_test_size + 8];
}

// The factors apply to alpha as well as colour. In the first row the source alpha is 0x80 / 255,
// about 0.502: red gives 0x80, blue keeps 0.498 of 0xFF, which is 0x7F, and alpha is 64 + 127 =
// 191, or 0xBF. In the one/one row alpha saturates at 0xFF.
TEST_F(gl_device_test, BlendFactorsCombineSourceAndDestination)
{
  struct case_t {
    gfx_blend_e source, destination;
    uint32 expected;
  };
  // Half-transparent red over opaque blue.
  const case_t cases[] = {
    {gfx_blend_e::src_alpha, gfx_blend_e::inv_src_alpha, 0xBF80007F},
    {gfx_blend_e::one, gfx_blend_e::one, 0xFFFF00FF},
    {gfx_blend_e::zero, gfx_blend_e::one, 0xFF0000FF},
    {gfx_blend_e::one, gfx_blend_e::zero, 0x80FF0000},
    {gfx_blend_e::dest_color, gfx_blend_e::zero, 0x80000000},
    {gfx_blend_e::inv_dest_color, gfx_blend_e::zero, 0x00FF0000},
  };
  for (const case_t& c : cases) {
    // Restores the blue destination, because the previous case has blended over it.
    Device().Clear(gfx_clear_target, 0xFF0000FF, 1.0f, 0);
    Device().SetRenderState(gfx_rs_e::alpha_blend_enable, 1);
    Device().SetRenderState(gfx_rs_e::src_blend, uint32(c.source));
    Device().SetRenderState(gfx_rs_e::dest_blend, uint32(c.destination));
    Quad(0, 0, 16, 16, 0x80FF0000);
    EXPECT_TRUE(ColorNear(Centre(Capture()), c.expected)) << uint(c.source) << "/" << uint(c.destination);
  }
}

// The factors are set but blending is not enabled, so they must have no effect. If they were
// applied, the pixel would be 0xBF80007F as in the blending table.
TEST_F(gl_device_test, BlendingOffWritesTheSource)
{
  Device().Clear(gfx_clear_target, 0xFF0000FF, 1.0f, 0);
  Device().SetRenderState(gfx_rs_e::src_blend, uint32(gfx_blend_e::src_alpha));
  Device().SetRenderState(gfx_rs_e::dest_blend, uint32(gfx_blend_e::inv_src_alpha));
  Quad(0, 0, 16, 16, 0x80FF0000);
  EXPECT_TRUE(ColorNear(Centre(Capture()), 0x80FF0000));
}

// References one step to either side of 0x80 catch a comparison that is off by one or has its
// operands swapped. The never and always rows use references 0x00 and 0xFF, where a
// greater-or-equal test would give the opposite answer.
TEST_F(gl_device_test, AlphaTestComparesTheAlphaByte)
{
  struct case_t {
    gfx_cmp_e func;
    uint32 reference;
    bool drawn;
  };
  // The rectangle's alpha is 0x80.
  const case_t cases[] = {
    {gfx_cmp_e::greater_equal, 0x80, true},  {gfx_cmp_e::greater_equal, 0x81, false}, {gfx_cmp_e::greater, 0x80, false},
    {gfx_cmp_e::greater, 0x7F, true},        {gfx_cmp_e::less, 0x81, true},           {gfx_cmp_e::less, 0x80, false},
    {gfx_cmp_e::equal, 0x80, true},          {gfx_cmp_e::not_equal, 0x80, false},     {gfx_cmp_e::never, 0x00, false},
    {gfx_cmp_e::always, 0xFF, true},
  };
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    Device().SetRenderState(gfx_rs_e::alpha_test_enable, 1);
    Device().SetRenderState(gfx_rs_e::alpha_func, uint32(c.func));
    Device().SetRenderState(gfx_rs_e::alpha_ref, c.reference);
    Quad(0, 0, 16, 16, 0x80FFFFFF);
    // A rejected rectangle leaves the cleared 0xFF000000, so equality with the source colour tells
    // whether it was drawn.
    EXPECT_EQ(Centre(Capture()) == 0x80FFFFFF, c.drawn) << "func " << uint(c.func) << " reference " << c.reference;
  }
}

// With the test enabled, the never function would reject the rectangle. Its zero alpha must still
// reach the buffer unchanged.
TEST_F(gl_device_test, AlphaTestOffDrawsEveryAlpha)
{
  Device().SetRenderState(gfx_rs_e::alpha_func, uint32(gfx_cmp_e::never));
  Quad(0, 0, 16, 16, 0x00FFFFFF);
  EXPECT_EQ(Centre(Capture()), 0x00FFFFFFu);
}


TEST_F(gl_device_test, StencilIncrementAndDecrementWrapOrSaturate)
{
  struct case_t {
    gfx_stencil_op_e op;
    uint start;
    uint expected;
  };
  // The plain operations wrap (255 + 1 gives 0, 0 - 1 gives 255), while the saturating ones stay
  // at the limit. Replace stores the reference value 9 set in the loop.
  const case_t cases[] = {
    {gfx_stencil_op_e::incr, 5, 6},       {gfx_stencil_op_e::incr, 255, 0},    {gfx_stencil_op_e::decr, 0, 255},
    {gfx_stencil_op_e::decr, 5, 4},       {gfx_stencil_op_e::incr_sat, 255, 255}, {gfx_stencil_op_e::decr_sat, 0, 0},
    {gfx_stencil_op_e::replace, 0, 9},    {gfx_stencil_op_e::zero, 7, 0},      {gfx_stencil_op_e::invert, 0x0F, 0xF0},
    {gfx_stencil_op_e::keep, 3, 3},
  };
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target | gfx_clear_stencil, 0xFF000000, 1.0f, c.start);
    Device().SetRenderState(gfx_rs_e::stencil_enable, 1);
    Device().SetRenderState(gfx_rs_e::stencil_func, uint32(gfx_cmp_e::always));
    Device().SetRenderState(gfx_rs_e::stencil_ref, 9);
    Device().SetRenderState(gfx_rs_e::stencil_pass, uint32(c.op));
    // The first pass changes just the stencil. With colour writes on, its white rectangle would
    // hide the result of the second pass.
    Device().SetRenderState(gfx_rs_e::color_write_enable, 0);
    Quad(0, 0, 8, 16, 0xFFFFFFFF);
    // Show where the stencil holds the expected value.
    Device().SetRenderState(gfx_rs_e::color_write_enable, 0xF);
    Device().SetRenderState(gfx_rs_e::stencil_func, uint32(gfx_cmp_e::equal));
    Device().SetRenderState(gfx_rs_e::stencil_ref, c.expected);
    // Keep stops the showing pass from changing the values it compares.
    Device().SetRenderState(gfx_rs_e::stencil_pass, uint32(gfx_stencil_op_e::keep));
    Quad(0, 0, 16, 16, 0xFFFFFFFF);
    const std::vector<uint32> pixels = Capture();
    EXPECT_EQ(pixels[8 * size + 4], 0xFFFFFFFFu) << "op " << uint(c.op) << " from " << c.start;
    // Untouched on the right unless the start value is the expected one.
    EXPECT_EQ(pixels[8 * size + 12] == 0xFFFFFFFFu, c.start == c.expected) << "op " << uint(c.op);
  }
}

TEST_F(gl_device_test, TwoSidedStencilTreatsCounterClockwiseFacesApart)
{
  Device().Clear(gfx_clear_target | gfx_clear_stencil, 0xFF000000, 1.0f, 0);
  // The two rectangles have opposite windings, so culling either one would lose its stencil
  // update.
  Device().SetRenderState(gfx_rs_e::cull_mode, uint32(gfx_cull_e::none));
  Device().SetRenderState(gfx_rs_e::stencil_enable, 1);
  Device().SetRenderState(gfx_rs_e::two_sided_stencil_mode, 1);
  Device().SetRenderState(gfx_rs_e::stencil_pass, uint32(gfx_stencil_op_e::incr));
  Device().SetRenderState(gfx_rs_e::ccw_stencil_pass, uint32(gfx_stencil_op_e::decr));
  Device().SetRenderState(gfx_rs_e::color_write_enable, 0);
  Quad(0, 0, 10, 16, 0xFFFFFFFF);        // clockwise: +1 on columns 0-9
  Quad(6, 0, 16, 16, 0xFFFFFFFF, 0.5f, true);  // counter-clockwise: -1 on columns 6-15
  Device().SetRenderState(gfx_rs_e::color_write_enable, 0xF);
  // The showing rectangles need a single set of stencil states, so the separate counter-clockwise
  // operation is switched off first.
  Device().SetRenderState(gfx_rs_e::two_sided_stencil_mode, 0);
  Device().SetRenderState(gfx_rs_e::stencil_pass, uint32(gfx_stencil_op_e::keep));
  Device().SetRenderState(gfx_rs_e::stencil_func, uint32(gfx_cmp_e::equal));
  const uint32 colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  const uint values[3] = {1, 0, 255};
  // Three full-size passes colour the pixels whose stencil equals 1, 0 and 255 in turn. The last
  // value comes from decrementing 0 with wrap-around.
  for (int i = 0; i < 3; ++i) {
    Device().SetRenderState(gfx_rs_e::stencil_ref, values[i]);
    Quad(0, 0, 16, 16, colors[i]);
  }
  const std::vector<uint32> pixels = Capture();
  EXPECT_EQ(pixels[8 * size + 2], 0xFFFF0000u);   // clockwise only: 1
  EXPECT_EQ(pixels[8 * size + 8], 0xFF00FF00u);   // both: 0
  EXPECT_EQ(pixels[8 * size + 13], 0xFF0000FFu);  // counter-clockwise only: 255
}

// The counter-clockwise operation is set to decrement but two-sided mode is not enabled. The
// counter-clockwise rectangle must therefore use the ordinary increment and store 1; a decrement
// would store 255 and leave the centre black.
TEST_F(gl_device_test, OneSidedStencilAppliesToBothWindings)
{
  Device().Clear(gfx_clear_target | gfx_clear_stencil, 0xFF000000, 1.0f, 0);
  Device().SetRenderState(gfx_rs_e::cull_mode, uint32(gfx_cull_e::none));
  Device().SetRenderState(gfx_rs_e::stencil_enable, 1);
  Device().SetRenderState(gfx_rs_e::ccw_stencil_pass, uint32(gfx_stencil_op_e::decr));
  Device().SetRenderState(gfx_rs_e::stencil_pass, uint32(gfx_stencil_op_e::incr));
  Device().SetRenderState(gfx_rs_e::color_write_enable, 0);
  Quad(0, 0, 16, 16, 0xFFFFFFFF, 0.5f, true);
  Device().SetRenderState(gfx_rs_e::color_write_enable, 0xF);
  Device().SetRenderState(gfx_rs_e::stencil_pass, uint32(gfx_stencil_op_e::keep));
  Device().SetRenderState(gfx_rs_e::stencil_func, uint32(gfx_cmp_e::equal));
  Device().SetRenderState(gfx_rs_e::stencil_ref, 1);
  Quad(0, 0, 16, 16, 0xFFFFFFFF);
  EXPECT_EQ(Centre(Capture()), 0xFFFFFFFFu);
}

// Sets the function but not the depth enable, so it relies on depth testing being on at the start.
// The cases at 0.5 also need the cleared depth and the drawn depth to be stored as the same value.
TEST_F(gl_device_test, DepthFunctionsCompareWithTheStoredDepth)
{
  struct case_t {
    gfx_cmp_e func;
    float z;
    bool drawn;
  };
  // The buffer holds 0.5.
  const case_t cases[] = {
    {gfx_cmp_e::less, 0.25f, true},       {gfx_cmp_e::less, 0.5f, false},      {gfx_cmp_e::less_equal, 0.5f, true},
    {gfx_cmp_e::less_equal, 0.75f, false}, {gfx_cmp_e::greater, 0.75f, true},  {gfx_cmp_e::greater, 0.5f, false},
    {gfx_cmp_e::greater_equal, 0.5f, true}, {gfx_cmp_e::equal, 0.5f, true},    {gfx_cmp_e::equal, 0.25f, false},
    {gfx_cmp_e::not_equal, 0.25f, true},  {gfx_cmp_e::never, 0.25f, false},   {gfx_cmp_e::always, 0.75f, true},
  };
  for (const case_t& c : cases) {
    // Resets depth to 0.5, since a rectangle drawn by the previous case may have replaced it.
    Device().Clear(gfx_clear_target | gfx_clear_zbuffer, 0xFF000000, 0.5f, 0);
    Device().SetRenderState(gfx_rs_e::z_func, uint32(c.func));
    Quad(0, 0, 16, 16, 0xFFFFFFFF, c.z);
    EXPECT_EQ(Centre(Capture()) == 0xFFFFFFFFu, c.drawn) << "func " << uint(c.func) << " z " << c.z;
  }
}

// The second rectangle, at 0.6, fails against a stored 0.4 but passes against the cleared 1.0. Its
// visibility therefore shows whether the first rectangle wrote depth.
TEST_F(gl_device_test, DepthWritesFollowTheWriteFlagAndTheTest)
{
  struct case_t {
    gfx_zbuffer_e test;
    bool write;
    bool second_drawn;  // a rectangle at 0.6 after one at 0.4
  };
  const case_t cases[] = {
    {gfx_zbuffer_e::on, true, false},
    {gfx_zbuffer_e::on, false, true},
    {gfx_zbuffer_e::off, true, true},  // without the test nothing is written
  };
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target | gfx_clear_zbuffer, 0xFF000000, 1.0f, 0);
    Device().SetRenderState(gfx_rs_e::z_enable, uint32(c.test));
    Device().SetRenderState(gfx_rs_e::z_write_enable, c.write);
    Quad(0, 0, 16, 16, 0xFFFF0000, 0.4f);
    // Both states go back on before the second draw, so that the cases differ just in how the
    // first rectangle was drawn.
    Device().SetRenderState(gfx_rs_e::z_enable, uint32(gfx_zbuffer_e::on));
    Device().SetRenderState(gfx_rs_e::z_write_enable, 1);
    Quad(0, 0, 16, 16, 0xFF00FF00, 0.6f);
    EXPECT_EQ(Centre(Capture()) == 0xFF00FF00u, c.second_drawn) << uint(c.test) << " " << c.write;
  }
}

// Red and blue take 0xFF from the source, while green keeps 0x00 and alpha keeps 0xFF. The source
// alpha of 0x80 differs from the cleared one, so a stray alpha write would show.
TEST_F(gl_device_test, ColourWriteMaskKeepsMaskedChannels)
{
  Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
  Device().SetRenderState(gfx_rs_e::color_write_enable, gfx_color_write_red | gfx_color_write_blue);
  Quad(0, 0, 16, 16, 0x80FFFFFF);
  EXPECT_EQ(Centre(Capture()), 0xFFFF00FFu);
}

} // namespace
